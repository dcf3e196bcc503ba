/*
 * Prefixes a message with its local wall-clock time, and trims a queue of lines from the front so
 * that the oldest go first.
 */
#include "run/run_log.h"

#include <ctime>

namespace tallyforge {

std::string stampedLogLine(WallTime when, const std::string& message) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    return std::string("[") + stamp + "] " + message;
}

void appendBounded(std::deque<std::string>& lines, std::string line) {
    lines.push_back(std::move(line));
    while (lines.size() > logLineLimit) lines.pop_front();
}

}  // namespace tallyforge
