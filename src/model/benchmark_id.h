#pragma once

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "model/benchmark_category.h"

namespace tallyforge {

// The closed catalog; declaration order is catalog order (run order, sidebar order).
enum class BenchmarkID {
    cpuInteger,
    cpuFloating,
    cpuCrypto,
    memoryStream,
    cineTile,
    metalVisual,
    metalCompute,
    openCLCompute,
    rawCPUDecode,
    rawMetalDecode,
    ssdSequential,
    ssdRealSpeed,
    ssdRandom,
};

inline constexpr std::size_t benchmarkCount = 13;

inline constexpr std::array<BenchmarkID, benchmarkCount> allBenchmarkIDs{
    BenchmarkID::cpuInteger,     BenchmarkID::cpuFloating,   BenchmarkID::cpuCrypto,
    BenchmarkID::memoryStream,   BenchmarkID::cineTile,      BenchmarkID::metalVisual,
    BenchmarkID::metalCompute,   BenchmarkID::openCLCompute, BenchmarkID::rawCPUDecode,
    BenchmarkID::rawMetalDecode, BenchmarkID::ssdSequential, BenchmarkID::ssdRealSpeed,
    BenchmarkID::ssdRandom,
};

// The case name, also the id used in files and on the command line.
std::string_view rawValue(BenchmarkID id);
// Inverse of rawValue; no value for any other text.
std::optional<BenchmarkID> benchmarkIDFromRawValue(std::string_view text);

std::string_view title(BenchmarkID id);
std::string_view subtitle(BenchmarkID id);
// Name of a symbol image; the icon layer maps it to a glyph.
std::string_view icon(BenchmarkID id);
std::string_view runningExplanation(BenchmarkID id);
BenchmarkCategory category(BenchmarkID id);

// Expected seconds of one pass; drives progress and themed-window length only.
int targetSecondsPerPass(BenchmarkID id);
// Benchmarks that run beside a decorative benchmark window.
bool opensThemedWindow(BenchmarkID id);

// Rotating status line for `elapsed` seconds (>= 0) into the current pass.
std::string_view liveStatusLine(BenchmarkID id, double elapsed);

// Members of each category in catalog order, built once.
const std::map<BenchmarkCategory, std::vector<BenchmarkID>>& byCategory();
// The members of one category, empty when it has none.
const std::vector<BenchmarkID>& members(BenchmarkCategory category);

}  // namespace tallyforge
