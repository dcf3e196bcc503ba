#pragma once

// Read-only machine facts shown beside results: architecture, processor, cores, memory, GPU,
// operating system.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyforge::SystemSnapshot {

struct Row {
    std::string label;
    std::string value;
    bool operator==(const Row&) const = default;
};

enum class Architecture { arm64, x86_64 };

// The architecture this program was built for.
#if defined(__aarch64__)
inline constexpr Architecture kBuildArchitecture = Architecture::arm64;
#elif defined(__x86_64__)
inline constexpr Architecture kBuildArchitecture = Architecture::x86_64;
#else
#error "Tallyforge builds for 64-bit ARM and x86-64 only"
#endif

// Where the facts come from. machineSources() reads this machine; tests point `root` at a
// fixture tree and inject the rest. An empty provider counts as "not available".
// The GPU layer sits above the probes, so its name comes from whoever wires the program: the run
// layer's SystemSnapshot::rows() (run/system_snapshot_rows.h) gives the default device's.
struct Sources {
    std::string root = "/";  // prefix of /proc, /sys and /etc
    Architecture architecture = kBuildArchitecture;
    std::function<std::uint64_t()> physicalMemoryBytes;
    std::function<int()> processorCount;                  // the machine's logical processors, all online ones
    std::function<std::optional<std::string>()> gpuName;  // the default GPU device's name
};

// This machine's facts, all but the GPU name (left empty).
Sources machineSources();

// The rows' labels, in order. The GPU row names the Vulkan device the GPU benchmarks run on.
namespace Labels {
inline constexpr std::string_view architecture = "Architecture";
inline constexpr std::string_view cpu = "CPU";
inline constexpr std::string_view cores = "Cores";
inline constexpr std::string_view memory = "Memory";
inline constexpr std::string_view gpu = "Vulkan GPU";
inline constexpr std::string_view os = "OS";
}  // namespace Labels

// The six rows, in order.
std::vector<Row> makeRows(const Sources& sources);

// The processor brand, else "Apple Silicon SoC" on ARM, else the machine model, else "Unknown CPU".
std::string cpuName();
std::string cpuName(const Sources& sources);

// The number of processors in a kernel CPU list such as "0-3,8,10-11", or none when the text is
// not one.
std::optional<int> cpuListCount(std::string_view list);
// The machine's logical processors: every online one, from <root>/sys/devices/system/cpu/online,
// else the C library's count of online processors; at least 1. Not this process's affinity mask,
// which activeProcessorCount() counts for the workloads' threads.
int logicalProcessorCount(const std::string& root = "/");

// "<n> logical cores".
std::string coreCountText();
std::string coreCountText(int processors);

// The value of a kernel parameter by its name, or "" when it cannot be read. This platform has
// no such parameters; the two names the snapshot asks for map to their Linux sources:
// "machdep.cpu.brand_string" to /proc/cpuinfo "model name" (x86-64) or the device-tree / DMI
// model (ARM), "hw.model" to the DMI product name or the device-tree model. Every other name
// is "".
std::string sysctlString(std::string_view name);
std::string sysctlString(std::string_view name, const Sources& sources);

// The instruction set: "x86_64" or "arm64".
std::string_view instructionSetText(Architecture architecture);
// The processor's maker, from <root>/proc/cpuinfo: "vendor_id" on x86-64, the first "CPU
// implementer" on ARM, named (GenuineIntel is "Intel", 0x41 is "Arm"); an x86 vendor id we do
// not know is shown as it is, an ARM implementer we do not know is "". "" when there is none.
std::string cpuVendor(const Sources& sources);
std::string cpuVendorName(Architecture architecture, std::string_view field);
// The architecture row: the maker and the instruction set, "AMD (x86_64)", "Arm (arm64)";
// Apple's own processors are "Apple Silicon (arm64)"; the instruction set alone without a maker.
std::string architectureText(Architecture architecture, std::string_view vendor);
std::string architectureText(const Sources& sources);
// The value of the first `field` line of <root>/proc/cpuinfo, "" when there is none.
std::string cpuinfoField(const std::string& root, std::string_view field);
// Bytes / 2^30 as "%.1f GB".
std::string memoryText(std::uint64_t bytes);
// PRETTY_NAME of <root>/etc/os-release (else <root>/usr/lib/os-release), else "Linux".
std::string osVersionText(const std::string& root);

}  // namespace tallyforge::SystemSnapshot
