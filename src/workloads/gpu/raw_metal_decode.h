#pragma once

#include <cstdint>
#include <stop_token>

#include "model/answer_checking.h"
#include "model/records.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr double rawMetalDecodeTargetSeconds = 18.0;
inline constexpr std::uint32_t rawMetalDecodeWidth = 7680;
inline constexpr std::uint32_t rawMetalDecodeHeight = 4320;

// The "RAW Metal Decode" benchmark: one synthetic width x height 16-bit Bayer frame decoded on the
// GPU again and again (demosaic, colour transform, gamma, packing into GPU-private memory) until
// `targetSeconds` have passed or `stop` is requested. Each frame is submitted in slices of about
// 50 ms with the stop looked at before every slice; a frame cut short is not counted, and a run
// stopped before any frame completed is failed ("RAW Metal decode was stopped before a frame
// completed."). Otherwise at least one frame runs. Skipped without a GPU device; never throws.
// The processor's decode of a sample of pixels is the known answer: the last frame is copied back
// after the span and compared with it, or every timed frame when `check` asks; a pixel beyond the
// tolerance is a failed outcome.
BenchmarkOutcome runRawMetalDecode(std::stop_token stop, double targetSeconds = rawMetalDecodeTargetSeconds,
                                   std::uint32_t width = rawMetalDecodeWidth,
                                   std::uint32_t height = rawMetalDecodeHeight, const WorkCheck& check = {});

}  // namespace tallyforge::BenchmarkRunner
