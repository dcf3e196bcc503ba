/*
 * Reads small kernel attribute files and lists numbered directories for the power sources.
 * AttributeMeter::read() goes through readInteger(), which parses what readText() returns, so a
 * failure to open keeps its reason all the way up to the reading. entries() sorts its names with
 * numberedLess(). Nothing is kept between calls: each read opens the file afresh.
 */
#include "probes/power_sysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <memory>

#include "platform/file_descriptor.h"

namespace tallyforge::PowerSysfs {

namespace {

bool isSpace(char c) {
    // The cast matters because std::isspace is undefined for negative values, which a plain char
    // may hold for bytes above 127.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

Expected<std::string, PowerUnavailable> readText(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return unexpected(errno == EACCES || errno == EPERM ? PowerUnavailable::needsPermission
                                                            : PowerUnavailable::absent);
    }
    const FileDescriptor file(fd);
    // A sysfs attribute is one page at most; these hold a number or a short word.
    std::array<char, 256> buffer{};
    std::size_t size = 0;
    // One read may return fewer bytes than asked for, so it repeats until end of file or a full
    // buffer; text beyond 256 bytes is cut off.
    while (size < buffer.size()) {
        const ssize_t got = ::read(file.get(), buffer.data() + size, buffer.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return unexpected(PowerUnavailable::absent);
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    std::string_view text(buffer.data(), size);
    if (const auto newline = text.find('\n'); newline != std::string_view::npos)
        text = text.substr(0, newline);
    return std::string(trimmed(text));
}

Expected<std::int64_t, PowerUnavailable> readInteger(const std::string& path) {
    const auto text = readText(path);
    if (!text) return unexpected(text.error());
    std::int64_t value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto [last, error] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it can't use, so "12abc" parses as 12 with `last`
    // short of `end`. That check refuses it, and a number too large for 64 bits sets `error`.
    if (text->empty() || error != std::errc() || last != end) return unexpected(PowerUnavailable::absent);
    return value;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::vector<std::string> entries(const std::string& directory, std::string_view prefix) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (name.starts_with(prefix)) names.emplace_back(name);
    }
    // readdir gives no useful order, so the sort is what makes the meters' order repeatable.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return numberedLess(a, b); });
    return names;
}

PowerReading AttributeMeter::read() const {
    const auto value = readInteger(info().path);
    if (!value) return unexpected(value.error());
    // Without this check the cast below would turn -1 into the largest unsigned value.
    if (*value < 0) return unexpected(PowerUnavailable::absent);
    return static_cast<std::uint64_t>(*value);
}

bool numberedLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Without leading zeros, the longer run is the larger number.
            std::string_view runA = a.substr(i, endA - i);
            std::string_view runB = b.substr(j, endB - j);
            while (runA.size() > 1 && runA.front() == '0') runA.remove_prefix(1);
            while (runB.size() > 1 && runB.front() == '0') runB.remove_prefix(1);
            // "hwmon2" against "hwmon10" compares "2" with "10": one digit against two, so 2 comes
            // first. Comparing the digits as text means no run is too long for an integer type.
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (runA != runB) return runA < runB;
            // Equal numbers may differ in length ("02" and "2"), so each side skips its own run.
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name is used up, and the one with nothing left comes first: "intel-rapl:0" before
    // "intel-rapl:0:0".
    return a.size() - i < b.size() - j;
}

}  // namespace tallyforge::PowerSysfs
