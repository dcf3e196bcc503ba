#pragma once

// The clock of the processors this process may run on, from cpufreq's scaling_cur_freq: one
// reading per timeline sample. The pass builds one CPUClock before its timed span (the files are
// listed once) and the timeline sampler's thread calls read() on every sample; nothing else
// touches it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallyforge {

struct CPUClockReading {
    double meanMHz = 0;
    double minMHz = 0;
    double maxMHz = 0;
    friend bool operator==(const CPUClockReading&, const CPUClockReading&) = default;
};

// The processor numbers of this process's affinity mask (taskset, cpusets), in increasing order;
// empty when the mask cannot be read.
std::vector<int> affinityProcessors();

class CPUClock {
public:
    // `sysRoot` stands for /sys; `processors` are the numbers to read (affinityProcessors()).
    CPUClock(const std::filesystem::path& sysRoot, const std::vector<int>& processors);

    // Mean, lowest and highest over the processors whose file reads as a positive number of kHz
    // now; absent when none does (no cpufreq, as on many virtual machines). A processor that
    // stops reading is left out of that reading, not counted as zero.
    std::optional<CPUClockReading> read() const;

private:
    std::vector<std::string> files_;
};

}  // namespace tallyforge
