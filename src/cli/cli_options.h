#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/benchmark_id.h"
#include "platform/expected.h"

namespace tallyforge::cli {

struct ListCommand {};
struct HelpCommand {};
struct RunCommand {
    bool all = false;
    std::vector<BenchmarkID> ids;  // catalog order is not imposed: the user's order runs
    bool accuracy = false;
    bool offscreen = false;               // GPU Visual Tour renders off screen even where there is a display
    std::optional<std::string> jsonPath;  // "-" is standard output
    std::optional<std::string> cardsDirectory;
    int repeat = 1;                      // runs of the selection in one process (a soak)
    bool noHistory = false;              // the finished run is not kept in the history
    std::optional<std::string> history;  // --history: a PostgreSQL URL or a SQLite file
};

inline constexpr int maxRepeat = 1000;
// `card FILE.png`: print the JSON a result card carries.
struct CardCommand {
    std::string path;
};
using Command = std::variant<ListCommand, HelpCommand, RunCommand, CardCommand>;

// The command, or the one line that explains what is wrong with the arguments.
Expected<Command, std::string> parseArguments(const std::vector<std::string>& arguments);
std::string usageText();
// "cpuInteger, cpuFloating, ..." in catalog order.
std::string validIDsText();

}  // namespace tallyforge::cli
