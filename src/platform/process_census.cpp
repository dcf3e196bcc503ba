#include "platform/process_census.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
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

ProcessCensus takeProcessCensus() {
    ProcessCensus census;
    census.fileDescriptors = countEntries("/proc/self/fd", 1);
    census.threads = countEntries("/proc/self/task");
    census.residentBytes = residentBytes();
    census.residentAnonymousBytes = residentAnonymousBytes();
    census.vulkanObjects = liveObjects(LiveObjectKind::vulkan);
    census.openCLObjects = liveObjects(LiveObjectKind::openCL);
    return census;
}

}  // namespace tallyforge
