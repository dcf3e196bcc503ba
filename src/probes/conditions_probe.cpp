/*
 * Reads the state of the machine from small procfs and sysfs text files and parses it into plain
 * structs. The helpers stack up: readFile fetches text, readValue cuts it to one trimmed
 * attribute, and readUnsigned and readFlag turn that into a number or a yes or no. The
 * ConditionsProbe methods apply them to paths below the two roots fixed at construction and keep
 * no readings, so CPU use over a span is the difference of two calls. A missing file travels up as
 * an empty optional. The two free functions at the end work on paths handed in by the caller.
 */
#include "probes/conditions_probe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <system_error>

#include "probes/root_path.h"

namespace tallyforge {
namespace {

namespace fs = std::filesystem;

// procfs and sysfs files read here are small; the mount table of a busy container host is the
// largest, and a file beyond this is not one we understand.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// The file's text, or absent when it cannot be opened or read.
std::optional<std::string> readFile(const fs::path& path, std::size_t limit = kMaxFileBytes) {
    // O_NONBLOCK keeps the open from hanging on a special file such as a FIFO with no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text;
    std::array<char, 4096> chunk{};
    bool ok = true;
    while (text.size() < limit) {
        // The request shrinks to what is left of the limit, so text never grows past it: with a
        // limit of 4096 and 4000 bytes held, at most 96 more are asked for.
        const ssize_t got = ::read(fd, chunk.data(), std::min(chunk.size(), limit - text.size()));
        // A signal can interrupt the read before any byte arrives; that is no failure, so the same
        // read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    // An error part way through discards what was already read, so callers never parse text cut
    // short by a failed read. An empty file is not an error and gives an empty string.
    if (!ok) return std::nullopt;
    return text;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made up of blanks alone has no first character to keep and gives an empty string, which
    // readValue then reports as absent.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\0");
    return std::string(text.substr(first, last - first + 1));
}

// A one-value attribute, trimmed; absent when missing or empty.
std::optional<std::string> readValue(const fs::path& path) {
    auto text = readFile(path, 4096);
    if (!text) return std::nullopt;
    // Device tree properties end their strings with a NUL and may hold several in a row. Cutting
    // at the first NUL keeps the first string, and it has to happen before trimming so that blanks
    // in front of the NUL go too.
    if (const auto nul = text->find('\0'); nul != std::string::npos) text->resize(nul);
    std::string value = trimmed(*text);
    if (value.empty()) return std::nullopt;
    return value;
}

// Decimal digits must come first: from_chars skips no blanks and takes no sign. Parsing stops at
// the first other character, so "12 kB" gives 12, while a number beyond 64 bits gives absent
// instead of wrapping.
std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> readUnsigned(const fs::path& path) {
    const auto value = readValue(path);
    return value ? parseUnsigned(*value) : std::nullopt;
}

// Any number other than zero counts as true; a file that is missing or holds no number stays
// absent, so "off" and "unknown" remain distinct.
std::optional<bool> readFlag(const fs::path& path) {
    const auto value = readUnsigned(path);
    if (!value) return std::nullopt;
    return *value != 0;
}

// Splits at runs of blanks and tabs, so padding yields no empty words. The results are views into
// the caller's text, which must outlive them and stay unchanged. A line feed is not a separator
// and would stay attached to its word.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) result.push_back(line.substr(start, i - start));
    }
    return result;
}

// Entries of `directory` whose name is `prefix` followed by a decimal number, by that number.
std::vector<std::pair<std::uint64_t, fs::path>> numberedEntries(const fs::path& directory,
                                                                std::string_view prefix) {
    std::vector<std::pair<std::uint64_t, fs::path>> found;
    std::error_code error;
    // The error_code forms are used so that a missing directory, or one that fails while being
    // listed, ends the loop instead of throwing; entries found up to then are kept.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the prefix, since all_of accepts an empty string and a bare
        // "cpu" would otherwise pass the digit test.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        // Weeds out neighbours that merely share the prefix: below the cpu directory "cpu12" is
        // kept with number 12, while "cpufreq" and "cpuidle" are dropped.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        if (const auto number = parseUnsigned(digits)) found.emplace_back(*number, it->path());
    }
    // Directory order is unspecified. Sorting on the number puts policy2 before policy10, which
    // sorting by name would not.
    std::sort(found.begin(), found.end());
    return found;
}

// "/a/b/c" starts with the mount point "/a/b", component by component.
bool contains(const std::string& mountPoint, const std::string& path) {
    // The root needs its own case: for "/home" the character after the one-character prefix is
    // 'h', not '/', so the test below would turn it down.
    if (mountPoint == "/") return true;
    if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
    // A shared prefix must end at a component boundary: mount point "/a/b" contains "/a/b" and
    // "/a/b/c" but not "/a/bc".
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

// The mount table escapes blanks, tabs, line feeds and backslashes as three octal digits.
std::string unescapeMountField(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash counts as an escape only with three octal digits behind it; the size test
        // comes first so that the range handed to all_of stays inside the field. Any other
        // backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            // Skips the three digits; the loop's own increment steps over the backslash.
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// Who runs this machine, from what the firmware calls it. Matched as prefixes of the DMI
// system vendor or product name.
struct HypervisorName {
    std::string_view marker;
    std::string_view name;
};
// Searched from the top, and the first match wins. Several markers may lead to the same name, as
// the two for VirtualBox do. The comparison is case-sensitive.
constexpr std::array kHypervisorNames{
    HypervisorName{"QEMU", "QEMU"},
    HypervisorName{"KVM", "KVM"},
    HypervisorName{"VMware", "VMware"},
    HypervisorName{"VirtualBox", "VirtualBox"},
    HypervisorName{"innotek", "VirtualBox"},
    HypervisorName{"Xen", "Xen"},
    HypervisorName{"Parallels", "Parallels"},
    HypervisorName{"Bochs", "Bochs"},
    HypervisorName{"Amazon EC2", "Amazon EC2"},
    HypervisorName{"Google Compute Engine", "Google Compute Engine"},
    HypervisorName{"Virtual Machine", "Hyper-V"},  // Microsoft's product name for its guests
    HypervisorName{"OpenStack", "OpenStack"},
    HypervisorName{"BHYVE", "bhyve"},
};

std::optional<std::string> dmiHypervisor(const fs::path& sys) {
    // The vendor is tried against the whole table before the product name is read, so a vendor
    // that matches decides. A vendor that matches nothing falls through to the product name, which
    // is how "Virtual Machine" gets its turn.
    for (const char* attribute : {"sys_vendor", "product_name"}) {
        const auto value = readValue(sys / "class/dmi/id" / attribute);
        if (!value) continue;
        for (const auto& known : kHypervisorNames) {
            if (value->compare(0, known.marker.size(), known.marker) == 0) return std::string(known.name);
        }
    }
    return std::nullopt;
}

// Whether the first "flags" line of cpuinfo has "hypervisor"; absent without a flags line
// (ARM kernels list "Features" instead and have no such flag).
std::optional<bool> cpuinfoHypervisorFlag(const fs::path& proc) {
    const auto text = readFile(proc / "cpuinfo");
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The words are views into line, which stays untouched until the search below is done.
        // Comparing whole words keeps a longer flag that merely contains "hypervisor" from
        // matching.
        const auto flags = words(std::string_view(line).substr(colon + 1));
        return std::find(flags.begin(), flags.end(), "hypervisor") != flags.end();
    }
    return std::nullopt;
}

// The value of a "Key:   1234 kB" line of meminfo, in bytes.
std::optional<std::int64_t> meminfoBytes(const std::string& meminfo, std::string_view key) {
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        // The colon must follow the key directly, so a key that is the beginning of a longer one
        // does not pick up the wrong line. The size test guards the index.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ':')
            continue;
        const auto fields = words(std::string_view(line).substr(key.size() + 1));
        if (fields.empty()) return std::nullopt;
        const auto value = parseUnsigned(fields[0]);
        // Keeps the product below within a signed 64-bit number: 2^52 * 1024 is 2^62.
        if (!value || *value > (std::uint64_t{1} << 52)) return std::nullopt;
        // "MemAvailable: 2048 kB" gives 2048 * 1024 = 2097152; a value without the kB unit is
        // taken as it stands.
        const std::int64_t scale = fields.size() > 1 && fields[1] == "kB" ? 1024 : 1;
        return static_cast<std::int64_t>(*value) * scale;
    }
    return std::nullopt;
}

// The whole disk a block device belongs to: the device itself, or its parent for a partition.
std::optional<fs::path> diskDirectory(const fs::path& device) {
    std::error_code error;
    // Entries under dev/block and class/block are symbolic links into the device tree. They must
    // be resolved first, because the parent of the link itself is just the listing directory, not
    // the disk.
    fs::path resolved = fs::canonical(device, error);
    if (error) return std::nullopt;
    // sysfs gives a partition a "partition" attribute and nests its directory in that of its disk,
    // so .../nvme0n1/nvme0n1p2 becomes .../nvme0n1.
    if (fs::exists(resolved / "partition", error)) resolved = resolved.parent_path();
    return resolved;
}

// Expects a whole disk as returned by diskDirectory, since the queue directory read here belongs
// to the disk and not to its partitions.
void describeDisk(const fs::path& disk, StorageFacts& facts) {
    facts.blockDevice = disk.filename().string();
    facts.model = readValue(disk / "device/model");
    if (!facts.model) facts.model = readValue(disk / "dm/name");  // device mapper: its volume name
    facts.rotational = readFlag(disk / "queue/rotational");
}

}  // namespace

ConditionsProbe::ConditionsProbe(const std::string& root)
    : proc_(SystemSnapshot::rootPath(root, "proc")), sys_(SystemSnapshot::rootPath(root, "sys")) {}

CPUSettings ConditionsProbe::cpuSettings() const {
    CPUSettings settings;
    const fs::path cpufreq = sys_ / "devices/system/cpu/cpufreq";
    for (const auto& [number, path] : numberedEntries(cpufreq, "policy")) {
        // A policy is listed even if both of its attributes are absent, so the list still shows
        // which policies exist.
        settings.policies.push_back({path.filename().string(), readValue(path / "scaling_governor"),
                                     readValue(path / "energy_performance_preference")});
    }
    settings.boost = readFlag(cpufreq / "boost");
    if (!settings.boost) {
        if (const auto noTurbo = readFlag(sys_ / "devices/system/cpu/intel_pstate/no_turbo")) {
            // no_turbo has the opposite sense: 1 there means boost is off, so the flag is
            // inverted. It is consulted only when the general boost file gave no answer.
            settings.boost = !*noTurbo;
        }
    }
    return settings;
}

PowerSource ConditionsProbe::powerSource() const {
    PowerSource power;
    std::error_code error;
    const fs::path supplies = sys_ / "class/power_supply";
    for (fs::directory_iterator it(supplies, error), end; !error && it != end; it.increment(error)) {
        const auto type = readValue(it->path() / "type");
        if (!type) continue;
        if (*type == "Mains") {
            if (const auto online = readFlag(it->path() / "online")) {
                // Adds this supply to an "any online" result. The first readable one turns absent
                // into a definite value, and from then on a true sticks whatever order the
                // supplies are listed in.
                power.acOnline = power.acOnline.value_or(false) || *online;
            }
        } else if (*type == "Battery") {
            // A peripheral's battery (a mouse) says so in "scope"; it does not power the machine.
            if (readValue(it->path() / "scope") == std::optional<std::string>("Device")) continue;
            if (const auto status = readValue(it->path() / "status")) {
                power.batteryDischarging =
                    power.batteryDischarging.value_or(false) || *status == "Discharging";
            }
        }
    }
    return power;
}

std::optional<MachineCPUTimes> ConditionsProbe::machineCPUTimes() const {
    // Only the first line is used, so a limit that cuts off the later lines of a large machine
    // does no harm.
    const auto text = readFile(proc_ / "stat", std::size_t{64} * 1024);
    if (!text) return std::nullopt;
    const std::string_view first = std::string_view(*text).substr(0, text->find('\n'));
    const auto fields = words(first);
    // cpu user nice system idle iowait irq softirq steal [guest guest_nice]; guest time is
    // already inside user and nice.
    if (fields.size() < 9 || fields[0] != "cpu") return std::nullopt;
    // Each counter must parse, because a partial sum would look like a valid but smaller reading.
    // fields[0] is the label, hence the offset of one.
    std::array<std::uint64_t, 8> ticks{};
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const auto value = parseUnsigned(fields[i + 1]);
        if (!value) return std::nullopt;
        ticks[i] = *value;
    }
    const auto [user, nice, system, idle, iowait, irq, softirq, steal] = ticks;
    MachineCPUTimes times;
    // For "cpu 100 0 50 800 40 5 5 0" busy is 100 + 0 + 50 + 5 + 5 = 160 and total is 160 + 800 +
    // 40 + 0 = 1000.
    times.busy = user + nice + system + irq + softirq;
    times.steal = steal;
    times.total = times.busy + idle + iowait + steal;
    return times;
}

std::optional<std::uint64_t> ConditionsProbe::processCPUTicks() const {
    const auto text = readFile(proc_ / "self/stat", 4096);
    if (!text) return std::nullopt;
    // The command name in parentheses may hold anything, so fields are counted after the last ')'.
    const auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    const auto fields = words(std::string_view(*text).substr(close + 1));
    // fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    if (fields.size() < 13) return std::nullopt;
    // Counting starts at field 3, so field n sits at index n - 3: 14 becomes 11 and 15 becomes 12,
    // and 13 words are the least that hold both.
    const auto user = parseUnsigned(fields[11]);
    const auto system = parseUnsigned(fields[12]);
    if (!user || !system) return std::nullopt;
    return *user + *system;
}

ThrottleCounts ConditionsProbe::throttleCounts() const {
    ThrottleCounts counts;
    for (const auto& [number, cpu] : numberedEntries(sys_ / "devices/system/cpu", "cpu")) {
        if (const auto core = readUnsigned(cpu / "thermal_throttle/core_throttle_count")) {
            // value_or(0) starts the sum at the first CPU that has the counter. Without any, the
            // result stays absent, which differs from a count of zero.
            counts.core = counts.core.value_or(0) + *core;
        }
        if (const auto package = readUnsigned(cpu / "thermal_throttle/package_throttle_count")) {
            counts.package = counts.package.value_or(0) + *package;
        }
    }
    return counts;
}

MachineFacts ConditionsProbe::machine() const {
    MachineFacts facts;
    // The sources are tried in turn and the first that answers is kept: the kernel's own entry,
    // then the firmware names, then the device tree.
    facts.hypervisor = readValue(sys_ / "hypervisor/type");
    if (!facts.hypervisor) facts.hypervisor = dmiHypervisor(sys_);
    if (!facts.hypervisor) {
        // ARM guests: the device tree names the hypervisor.
        if (const auto compatible = readValue(proc_ / "device-tree/hypervisor/compatible")) {
            facts.hypervisor = *compatible;
        }
    }
    facts.virtualised = cpuinfoHypervisorFlag(proc_);
    // A named hypervisor outweighs the CPU flag, which may be absent or false. Without a name the
    // flag alone decides, so virtualised can be true while hypervisor is absent.
    if (facts.hypervisor) facts.virtualised = true;
    facts.kernelRelease = readValue(proc_ / "sys/kernel/osrelease");
    if (const auto meminfo = readFile(proc_ / "meminfo", std::size_t{64} * 1024)) {
        facts.memoryAvailableBytes = meminfoBytes(*meminfo, "MemAvailable");
        const auto swapTotal = meminfoBytes(*meminfo, "SwapTotal");
        const auto swapFree = meminfoBytes(*meminfo, "SwapFree");
        // Both values are needed for a difference, and the result is held at zero or above.
        if (swapTotal && swapFree) facts.swapUsedBytes = std::max<std::int64_t>(*swapTotal - *swapFree, 0);
    }
    if (const auto loadavg = readValue(proc_ / "loadavg")) {
        const auto fields = words(*loadavg);
        if (!fields.empty()) {
            // strtod needs a terminated string, which a view into the line is not, so the word is
            // copied.
            const std::string first(fields[0]);
            char* end = nullptr;
            const double value = std::strtod(first.c_str(), &end);
            // The whole word must be a number. The range test also drops NaN, which fails every
            // comparison, and infinity.
            if (end != first.c_str() && *end == '\0' && value >= 0 && value < 1e9) facts.loadAverage1 = value;
        }
    }
    return facts;
}

StorageFacts ConditionsProbe::storage(const fs::path& directory) const {
    StorageFacts facts;
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists and accepts a tail that
    // does not, so the directory need not have been created yet. Links must be resolved because
    // the mount table lists real paths.
    fs::path absolute = fs::weakly_canonical(directory, error);
    if (error) absolute = directory.lexically_normal();
    facts.directory = absolute.string();

    const auto table = readFile(proc_ / "self/mountinfo");
    if (!table) return facts;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::string bestMountPoint;
    std::string deviceNumber;
    std::string source;
    bool found = false;
    std::istringstream lines(*table);
    std::string line;
    while (std::getline(lines, line)) {
        const auto fields = words(line);
        // The number of optional fields varies from line to line, so type and source can only be
        // found relative to the lone "-". Three entries from there on are needed: the dash, the
        // type and the source.
        const auto separator = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 6 || separator == fields.end() || fields.end() - separator < 3) continue;
        // Unescaped before comparing, since the directory is held in plain form: "/mnt/my\040disk"
        // must match "/mnt/my disk".
        const std::string mountPoint = unescapeMountField(fields[4]);
        if (!contains(mountPoint, facts.directory)) continue;
        // The longest mount point wins; of equal ones the later, which is mounted over the other.
        if (found && mountPoint.size() < bestMountPoint.size()) continue;
        found = true;
        bestMountPoint = mountPoint;
        deviceNumber = std::string(fields[2]);
        facts.filesystemType = std::string(*(separator + 1));
        source = unescapeMountField(*(separator + 2));
    }
    if (!found) return facts;

    // Block-backed file systems name their device by number; btrfs and the like carry an
    // anonymous number (major 0) and name the device only as the source.
    std::optional<fs::path> disk;
    // A number such as "259:2" leads straight to its sysfs entry, while "0:45" has none and skips
    // to the source name below.
    if (deviceNumber.rfind("0:", 0) != 0) disk = diskDirectory(sys_ / "dev/block" / deviceNumber);
    if (!disk && source.rfind("/dev/", 0) == 0) {
        disk = diskDirectory(sys_ / "class/block" / fs::path(source).filename());
    }
    // With no disk found, as for tmpfs, the directory and file system type are still returned.
    if (disk) describeDisk(*disk, facts);
    return facts;
}

std::vector<fs::path> ConditionsProbe::frequencyFiles() const {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& [number, cpu] : numberedEntries(sys_ / "devices/system/cpu", "cpu")) {
        // CPUs without the file are left out here, and numberedEntries puts the rest in CPU number
        // order.
        const fs::path file = cpu / "cpufreq/scaling_cur_freq";
        if (fs::exists(file, error)) files.push_back(file);
    }
    return files;
}

std::optional<FrequencyRange> readFrequencyRange(const std::vector<fs::path>& files) {
    std::optional<FrequencyRange> range;
    for (const auto& file : files) {
        const auto kHz = readUnsigned(file);
        // Skips a file that cannot be read now or reads zero, so one silent CPU does not drag the
        // low end to 0.
        if (!kHz || *kHz == 0) continue;
        const double mhz = static_cast<double>(*kHz) / 1000.0;
        if (!range) {
            // The first usable value sets both ends: 2400000 kHz alone gives 2400 to 2400 MHz.
            range = FrequencyRange{mhz, mhz};
        } else {
            range->lowMHz = std::min(range->lowMHz, mhz);
            range->highMHz = std::max(range->highMHz, mhz);
        }
    }
    return range;
}

std::optional<double> pageCacheResidency(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<double> share;
    // Only a regular file with content goes on: mmap refuses a length of zero, and the share would
    // have no pages to divide by.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto length = static_cast<std::size_t>(info.st_size);
        // Mapping a file reads none of it; mincore only looks at the cache.
        void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            const long pageSize = ::sysconf(_SC_PAGESIZE);
            const std::size_t page = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096;
            // Rounds up so that a partly filled last page counts: 10000 bytes at 4096 a page give
            // 14095 / 4096 = 3. mincore writes one byte per page, so the vector must have exactly
            // this many.
            const std::size_t pages = (length + page - 1) / page;
            std::vector<unsigned char> resident(pages);
            if (::mincore(mapped, length, resident.data()) == 0) {
                // Only the lowest bit of each byte says whether the page is resident; the others
                // are masked off. Two of three pages in the cache give a share of about 0.67.
                const auto inCache = std::count_if(resident.begin(), resident.end(),
                                                   [](unsigned char flags) { return (flags & 1U) != 0; });
                share = static_cast<double>(inCache) / static_cast<double>(pages);
            }
            ::munmap(mapped, length);
        }
    }
    ::close(fd);
    return share;
}

}  // namespace tallyforge
