#pragma once

// The conditions a benchmark ran under, as the kernel exposes them: CPU frequency policy, power
// source, contention, throttling, the machine and the scratch directory's storage. Everything is
// read from procfs and sysfs below one filesystem root, so tests point it at a fixture tree. A
// fact the machine does not expose is absent, never an error, and no call throws.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallyforge {

struct CPUPolicy {
    std::string name;                                        // "policy0"
    std::optional<std::string> governor;                     // scaling_governor
    std::optional<std::string> energyPerformancePreference;  // energy_performance_preference
    friend bool operator==(const CPUPolicy&, const CPUPolicy&) = default;
};

struct CPUSettings {
    std::vector<CPUPolicy> policies;  // in policy number order
    std::optional<bool> boost;        // cpufreq/boost, or the inverse of intel_pstate/no_turbo
    friend bool operator==(const CPUSettings&, const CPUSettings&) = default;
};

struct PowerSource {
    std::optional<bool> acOnline;            // any "Mains" supply online; absent without one
    std::optional<bool> batteryDischarging;  // any battery "Discharging"; absent without one
    friend bool operator==(const PowerSource&, const PowerSource&) = default;
};

// The first line of /proc/stat, in clock ticks. `busy` excludes idle, iowait and steal.
struct MachineCPUTimes {
    std::uint64_t total = 0;
    std::uint64_t busy = 0;
    std::uint64_t steal = 0;
    friend bool operator==(const MachineCPUTimes&, const MachineCPUTimes&) = default;
};

// Summed over every CPU that has the counter.
struct ThrottleCounts {
    std::optional<std::uint64_t> core;
    std::optional<std::uint64_t> package;
    friend bool operator==(const ThrottleCounts&, const ThrottleCounts&) = default;
};

struct MachineFacts {
    std::optional<bool> virtualised;
    std::optional<std::string> hypervisor;  // "KVM", "QEMU", "xen", ... where the kernel says
    std::optional<std::string> kernelRelease;
    std::optional<std::int64_t> memoryAvailableBytes;
    std::optional<std::int64_t> swapUsedBytes;
    std::optional<double> loadAverage1;  // 1-minute load average
    friend bool operator==(const MachineFacts&, const MachineFacts&) = default;
};

struct StorageFacts {
    std::string directory;
    std::optional<std::string> filesystemType;  // "ext4", "tmpfs", ...
    std::optional<std::string> blockDevice;     // the whole disk, "nvme0n1"
    std::optional<std::string> model;
    std::optional<bool> rotational;
    friend bool operator==(const StorageFacts&, const StorageFacts&) = default;
};

class ConditionsProbe {
public:
    // Reads <root>/proc and <root>/sys: `root` is "/" live, a fixture tree in tests.
    explicit ConditionsProbe(const std::string& root = "/");

    CPUSettings cpuSettings() const;
    PowerSource powerSource() const;
    std::optional<MachineCPUTimes> machineCPUTimes() const;
    // utime + stime of this process (all its threads), in clock ticks.
    std::optional<std::uint64_t> processCPUTicks() const;
    ThrottleCounts throttleCounts() const;
    MachineFacts machine() const;
    // The mount holding `directory` (found in the mount table by the longest mount point that
    // contains it) and the disk under it.
    StorageFacts storage(const std::filesystem::path& directory) const;

    // The scaling_cur_freq files of every CPU, listed once so a sampler only reads them.
    std::vector<std::filesystem::path> frequencyFiles() const;
    // Where <root>/sys is, for readers of their own (probes/cpu_clock.h).
    const std::filesystem::path& sysRoot() const { return sys_; }

private:
    std::filesystem::path proc_;
    std::filesystem::path sys_;
};

// The lowest and highest of the given scaling_cur_freq files, in MHz; absent when none reads.
struct FrequencyRange {
    double lowMHz = 0;
    double highMHz = 0;
    friend bool operator==(const FrequencyRange&, const FrequencyRange&) = default;
};
std::optional<FrequencyRange> readFrequencyRange(const std::vector<std::filesystem::path>& files);

// The share of `file`'s pages resident in the page cache (0 to 1), by mincore over a read-only
// mapping; absent for a file that cannot be opened or mapped, or is empty.
std::optional<double> pageCacheResidency(const std::filesystem::path& file);

}  // namespace tallyforge
