#include "app/gpu_name_query.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/child_output.h"
#include "run/system_snapshot_rows.h"

namespace tallyforge::app {

namespace {

// A driver that takes longer than this to name its device leaves the row "Unavailable" rather
// than keep the window from opening.
constexpr std::chrono::milliseconds kAnswerLimit{5000};

// The first line of the child's output, if it is a plausible device name.
std::optional<std::string> nameFrom(std::optional<std::string> output) {
    if (!output) return std::nullopt;
    std::string name = output->substr(0, output->find('\n'));
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace

int printGPUName() {
    const std::optional<std::string> name = SystemSnapshot::defaultGPUName();
    if (name) std::printf("%s\n", name->c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

void nameGPUFromChildProcess() {
    auto child = std::make_shared<ChildOutput>(
        std::vector<std::string>{"/proc/self/exe", std::string(kGPUNameArgument)});
    SystemSnapshot::setGPUNameSource([child] { return nameFrom(child->take(kAnswerLimit)); });
}

}  // namespace tallyforge::app
