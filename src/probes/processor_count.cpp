// The machine's logical processor count, from the kernel's list of online processors.

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <string>

#include "probes/root_path.h"
#include "probes/system_snapshot.h"

namespace tallyforge::SystemSnapshot {
namespace {

// The whole text must be one number: from_chars skips no leading blanks, and the `end` test
// refuses trailing characters, so "3x" and "" both give nothing.
std::optional<long> parseNumber(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

// "0-3,8,10-11" is taken range by range: 4, then 1, then 2 processors, 7 in all. One malformed
// range voids the whole list.
std::optional<int> cpuListCount(std::string_view list) {
    while (!list.empty() && (list.back() == '\n' || list.back() == ' ')) list.remove_suffix(1);
    if (list.empty()) return std::nullopt;
    long count = 0;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view range = list.substr(0, comma);
        const std::size_t dash = range.find('-');
        const auto first = parseNumber(range.substr(0, dash));
        // A single number is a range whose ends are equal, so "8" adds 8 - 8 + 1 = 1.
        const auto last = dash == std::string_view::npos ? first : parseNumber(range.substr(dash + 1));
        if (!first || !last || *first < 0 || *last < *first) return std::nullopt;
        count += *last - *first + 1;
        if (count > (1 << 20)) return std::nullopt;  // no machine has this many; not a CPU list
        if (comma == std::string_view::npos) break;
        // After a trailing comma the list is empty here; the next pass then fails to parse a
        // number and returns nothing.
        list.remove_prefix(comma + 1);
    }
    return static_cast<int>(count);
}

int logicalProcessorCount(const std::string& root) {
    std::ifstream file(rootPath(root, "sys/devices/system/cpu/online"));
    std::string line;
    if (std::getline(file, line)) {
        // A missing, empty or malformed file falls through to the C library's count, and a failure
        // there gives 1.
        if (const auto count = cpuListCount(line)) return *count;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace tallyforge::SystemSnapshot
