#include "probes/system_snapshot.h"

#include <algorithm>
#include <cctype>

#include "model/text_rules.h"
#include "probes/utf8_text.h"

namespace tallyforge::SystemSnapshot {
namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

}  // namespace

std::string_view architectureText(Architecture architecture) {
    return architecture == Architecture::arm64 ? "Apple Silicon (arm64)" : "Intel (x86_64)";
}

std::string memoryText(std::uint64_t bytes) {
    return BenchmarkRunner::format(static_cast<double>(bytes) / 1073741824.0, 1) + " GB";
}

std::string coreCountText(int processors) {
    return std::to_string(processors) + " logical cores";
}

std::string coreCountText() {
    return coreCountText(machineSources().processorCount());
}

std::string cpuName(const Sources& sources) {
    std::string brand = sysctlString("machdep.cpu.brand_string", sources);
    if (!trimWhitespace(brand).empty()) return brand;
    if (containsIgnoringCase(architectureText(sources.architecture), "Apple Silicon"))
        return "Apple Silicon SoC";
    std::string model = sysctlString("hw.model", sources);
    if (!trimWhitespace(model).empty()) return model;
    return "Unknown CPU";
}

std::string cpuName() {
    return cpuName(machineSources());
}

std::vector<Row> makeRows(const Sources& sources) {
    const std::uint64_t memory = sources.physicalMemoryBytes ? sources.physicalMemoryBytes() : 0;
    const int processors = sources.processorCount ? sources.processorCount() : 0;
    const std::optional<std::string> gpu = sources.gpuName ? sources.gpuName() : std::nullopt;
    return {
        {"Architecture", std::string(architectureText(sources.architecture))},
        {"CPU", cpuName(sources)},
        {"Cores", coreCountText(processors)},
        {"Memory", memoryText(memory)},
        {"Metal GPU", gpu.value_or("Unavailable")},
        {"macOS", osVersionText(sources.root)},
    };
}

}  // namespace tallyforge::SystemSnapshot
