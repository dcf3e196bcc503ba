/*
 * Reads a fault given as "<id>:<loop>" into a benchmark and a loop number, and words the notice
 * that announces it. Text that cannot be used comes back as an error naming the variable.
 */
#include "cli/injected_fault_option.h"

#include <string_view>

#include "cli/printable.h"
#include "cli/whole_number.h"
#include "run/stability_loop.h"

namespace tallyforge::cli {

Expected<std::optional<InjectedFault>, std::string> parseInjectedFault(const char* value) {
    // Success holding no fault, which callers must tell apart from the error results below.
    if (value == nullptr || *value == '\0') return std::optional<InjectedFault>();
    const std::string_view text(value);
    const auto fail = [&] {
        return unexpected(std::string(injectedFaultVariable) + " must be <benchmark id>:<loop>, not '" +
                          printable(std::string(text)) + "'");
    };
    // The first colon splits the text; everything after it has to pass as the loop number.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return fail();
    const auto id = benchmarkIDFromRawValue(text.substr(0, colon));
    const std::optional<int> loop = wholeNumber(text.substr(colon + 1), 1, maximumStabilityLoops);
    if (!id || !loop) return fail();
    // A known id can still be refused here, so this error gives the benchmark's title instead of
    // the expected form.
    if (!canInjectFault(*id)) {
        return unexpected(std::string(injectedFaultVariable) + ": " + std::string(title(*id)) +
                          " cannot be made wrong");
    }
    return std::optional<InjectedFault>(InjectedFault{*id, *loop});
}

std::string injectedFaultNotice(const InjectedFault& fault) {
    return "Test fault (" + std::string(injectedFaultVariable) + "): " + std::string(title(fault.id)) +
           " is made wrong in loop " + std::to_string(fault.loop);
}

}  // namespace tallyforge::cli
