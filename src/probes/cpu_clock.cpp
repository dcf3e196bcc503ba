/*
 * Finds the processors this process may run on and samples their current clock. affinityProcessors
 * supplies the numbers, the CPUClock constructor turns them into file paths once, and each read()
 * opens those files afresh and condenses the values into mean, lowest and highest. No reading is
 * carried over from one sample to the next.
 */
#include "probes/cpu_clock.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <memory>

#include "platform/file_descriptor.h"
#include "probes/root_path.h"

namespace tallyforge {
namespace {

// CPU_FREE is a macro, so unique_ptr needs this wrapper to release a set made by CPU_ALLOC.
struct CPUSetFree {
    void operator()(cpu_set_t* set) const noexcept { CPU_FREE(set); }
};

// A sysfs attribute of one number, read with one open, read and close into a buffer on the
// stack: a sample allocates nothing.
std::optional<std::uint64_t> readKilohertz(const std::string& file) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::array<char, 32> text{};
    ssize_t length = -1;
    do {
        length = ::read(fd.get(), text.data(), text.size());
    } while (length < 0 && errno == EINTR);
    if (length <= 0) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + length;
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest == text.data()) return std::nullopt;
    // The number must end at the end of the text or at a line feed: "2400000\n" passes, "2400000x"
    // does not.
    if (rest != end && *rest != '\n') return std::nullopt;
    return value;
}

}  // namespace

std::vector<int> affinityProcessors() {
    // Masks larger than the default cpu_set_t exist on big machines; grow until it fits.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        const std::unique_ptr<cpu_set_t, CPUSetFree> set(CPU_ALLOC(cpus));
        if (!set) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set.get());
        if (sched_getaffinity(0, size, set.get()) != 0) {
            // EINVAL means the mask is too small for this kernel, so the size doubles, up to 65536
            // processors. Any other error ends the search with an empty list.
            if (errno == EINVAL) continue;
            break;
        }
        std::vector<int> processors;
        for (int cpu = 0; cpu < cpus; ++cpu) {
            if (CPU_ISSET_S(cpu, size, set.get())) processors.push_back(cpu);
        }
        return processors;
    }
    return {};
}

CPUClock::CPUClock(const std::filesystem::path& sysRoot, const std::vector<int>& processors) {
    files_.reserve(processors.size());
    for (const int cpu : processors) {
        if (cpu < 0) continue;
        files_.push_back(SystemSnapshot::rootPath(
            sysRoot.string(), "devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_cur_freq"));
    }
}

std::optional<CPUClockReading> CPUClock::read() const {
    double sum = 0;
    int count = 0;
    CPUClockReading reading;
    for (const std::string& file : files_) {
        const auto kHz = readKilohertz(file);
        if (!kHz || *kHz == 0) continue;
        const double mhz = static_cast<double>(*kHz) / 1000.0;
        // The first value seeds the minimum, which would otherwise stay at its initial 0.
        reading.minMHz = count == 0 ? mhz : std::min(reading.minMHz, mhz);
        reading.maxMHz = count == 0 ? mhz : std::max(reading.maxMHz, mhz);
        sum += mhz;
        ++count;
    }
    // Also guards the division: 2000 and 3000 MHz with a third file unreadable give 5000 / 2 =
    // 2500.
    if (count == 0) return std::nullopt;
    reading.meanMHz = sum / count;
    return reading;
}

}  // namespace tallyforge
