#include "platform/process_census.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/live_objects.h"

namespace tallyforge {
namespace {

// Entries of a /proc directory; `less` discounts the iterator's own descriptor.
int countEntries(const char* directory, int less = 0) {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return std::max(count - less, 0);
}

// A thread that has begun to exit is still listed in /proc/self/task until the kernel reaps it,
// and that can be a moment after pthread_join has returned (the join wakes early in the exit).
// The kernel marks it exiting before that wake, so such a thread is not counted.
int countLiveThreads() {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream stat(it->path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // gone since the listing
        if (!taskStatShowsExiting(line)) ++count;
    }
    return count;
}

std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

// "RssAnon:   29540 kB" of /proc/self/status.
std::int64_t residentAnonymousBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            std::int64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

}  // namespace

bool taskStatShowsExiting(std::string_view stat) {
    // "tid (name) state ppid pgrp session tty_nr tpgid flags ...": the name may hold spaces and
    // parentheses, so the fields are read after its last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return false;
    std::istringstream fields{std::string(stat.substr(close + 1))};
    std::string state;
    long long skipped = 0;
    unsigned long long flags = 0;
    fields >> state;
    for (int field = 4; field <= 8; ++field) fields >> skipped;
    if (!(fields >> flags)) return false;
    constexpr unsigned long long exiting = 0x4;  // PF_EXITING
    return (flags & exiting) != 0 || state == "X" || state == "Z";
}

ProcessCensus takeProcessCensus() {
    ProcessCensus census;
    census.fileDescriptors = countEntries("/proc/self/fd", 1);
    census.threads = countLiveThreads();
    census.residentBytes = residentBytes();
    census.residentAnonymousBytes = residentAnonymousBytes();
    census.vulkanObjects = liveObjects(LiveObjectKind::vulkan);
    census.openCLObjects = liveObjects(LiveObjectKind::openCL);
    return census;
}

}  // namespace tallyforge
