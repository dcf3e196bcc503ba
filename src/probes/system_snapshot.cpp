/*
 * Turns raw machine facts into the labelled text rows shown beside results. makeRows() draws on
 * one Sources value: its root directs the file reads, and its callbacks supply memory size,
 * processor count and GPU name. The vendor field of cpuinfo is mapped to a maker's name, which
 * goes into the architecture text; cpuName() searches that same text when the processor reports no
 * brand. No facts are cached, so each call reads its sources again, and the overloads without
 * arguments use machineSources().
 */
#include "probes/system_snapshot.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "model/text_rules.h"
#include "probes/utf8_text.h"

namespace tallyforge::SystemSnapshot {
namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    // tolower() is undefined for negative values other than EOF, and char may be signed, hence the
    // casts.
    const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

}  // namespace

std::string_view instructionSetText(Architecture architecture) {
    return architecture == Architecture::arm64 ? "arm64" : "x86_64";
}

std::string cpuVendorName(Architecture architecture, std::string_view field) {
    // The table ids carry no padding, so blanks around the field must go before the comparison.
    // The owning copy also gives strtoul() below its terminating NUL.
    std::string trimmed(trimWhitespace(field));
    if (architecture == Architecture::x86_64) {
        static const std::pair<std::string_view, std::string_view> known[] = {
            {"GenuineIntel", "Intel"},   {"AuthenticAMD", "AMD"}, {"HygonGenuine", "Hygon"},
            {"CentaurHauls", "Centaur"}, {"Shanghai", "Zhaoxin"}, {"VIA VIA VIA", "VIA"},
        };
        for (const auto& [id, name] : known) {
            if (trimmed == id) return std::string(name);
        }
        return trimmed;
    }
    // The implementer codes of the Arm architecture's main ID register, as the kernel lists them.
    static const std::pair<unsigned, std::string_view> implementers[] = {
        {0x41, "Arm"},       {0x42, "Broadcom"}, {0x43, "Cavium"},        {0x46, "Fujitsu"},
        {0x48, "HiSilicon"}, {0x4e, "NVIDIA"},   {0x50, "Applied Micro"}, {0x51, "Qualcomm"},
        {0x53, "Samsung"},   {0x56, "Marvell"},  {0x61, "Apple"},         {0x69, "Intel"},
        {0x6d, "Microsoft"}, {0xc0, "Ampere"},
    };
    if (trimmed.empty()) return {};
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x41" parses as 65 and finds "Arm".
    const unsigned long code = std::strtoul(trimmed.c_str(), &end, 0);
    // Refuses a field without digits and one with text after the number, instead of naming a maker
    // from a partial parse.
    if (end == trimmed.c_str() || *end != '\0') return {};
    for (const auto& [id, name] : implementers) {
        if (code == id) return std::string(name);
    }
    return {};
}

std::string cpuVendor(const Sources& sources) {
    return cpuVendorName(
        sources.architecture,
        cpuinfoField(sources.root,
                     sources.architecture == Architecture::x86_64 ? "vendor_id" : "CPU implementer"));
}

// The wording matters beyond display: cpuName() looks for "Apple Silicon" in this result, so
// changing it here changes that fallback as well.
std::string architectureText(Architecture architecture, std::string_view vendor) {
    const std::string_view set = instructionSetText(architecture);
    if (vendor.empty()) return std::string(set);
    const std::string_view maker = vendor == "Apple" ? std::string_view("Apple Silicon") : vendor;
    return std::string(maker) + " (" + std::string(set) + ")";
}

std::string architectureText(const Sources& sources) {
    return architectureText(sources.architecture, cpuVendor(sources));
}

// The divisor is 2^30, so 17179869184 bytes give "16.0 GB".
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
    // Trimming only decides whether the brand is blank; the returned text keeps its own spacing.
    if (!trimWhitespace(brand).empty()) return brand;
    if (containsIgnoringCase(architectureText(sources), "Apple Silicon")) return "Apple Silicon SoC";
    std::string model = sysctlString("hw.model", sources);
    if (!trimWhitespace(model).empty()) return model;
    return "Unknown CPU";
}

std::string cpuName() {
    return cpuName(machineSources());
}

std::vector<Row> makeRows(const Sources& sources) {
    // Calling an empty std::function throws, so each provider is tested first. Without them the
    // rows read "0.0 GB", "0 logical cores" and "Unavailable".
    const std::uint64_t memory = sources.physicalMemoryBytes ? sources.physicalMemoryBytes() : 0;
    const int processors = sources.processorCount ? sources.processorCount() : 0;
    const std::optional<std::string> gpu = sources.gpuName ? sources.gpuName() : std::nullopt;
    const auto row = [](std::string_view label, std::string value) {
        return Row{std::string(label), std::move(value)};
    };
    return {
        row(Labels::architecture, architectureText(sources)), row(Labels::cpu, cpuName(sources)),
        row(Labels::cores, coreCountText(processors)),        row(Labels::memory, memoryText(memory)),
        row(Labels::gpu, gpu.value_or("Unavailable")),        row(Labels::os, osVersionText(sources.root)),
    };
}

}  // namespace tallyforge::SystemSnapshot
