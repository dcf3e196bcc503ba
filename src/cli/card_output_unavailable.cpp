// The headless runner of a build without the desktop layers (TALLYFORGE_GUI=OFF) has no card
// renderer; --cards says so before anything runs.
#include "cli/card_output.h"

namespace tallyforge::cli {

struct CardOutput::State {};

CardOutput::CardOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
CardOutput::~CardOutput() = default;

Expected<std::unique_ptr<CardOutput>, std::string> CardOutput::prepare(const std::string&) {
    return unexpected(std::string("--cards needs a build with the desktop layers (TALLYFORGE_GUI=ON)"));
}

Expected<std::vector<std::string>, std::string> CardOutput::write(const RunResults&) {
    return unexpected(std::string("--cards needs a build with the desktop layers (TALLYFORGE_GUI=ON)"));
}

}  // namespace tallyforge::cli
