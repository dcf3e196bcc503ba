#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "model/answer_checking.h"
#include "model/records.h"
#include "native/tallyforge_native.h"

namespace tallyforge {

// The OpenCL benchmark's sizes, as every run uses them.
inline constexpr std::int32_t openCLElementCount = 2'097'152;
inline constexpr std::int32_t openCLIterations = 256;
inline constexpr double openCLTargetSeconds = 15.0;

// The store's reading of the OpenCL entry's record: a result that differs from the known answer
// is a failed outcome naming the computation error (in `loop`, when one is given); any other
// non-zero status means there was no usable device (or it broke), reported as skipped.
BenchmarkOutcome openCLOutcome(const TallyforgeOpenCLResult& result, std::optional<int> loop = std::nullopt);

// One OpenCL pass through the stoppable entry, its stop flag raised when `stop` is requested, so
// a stopped pass returns after the launch in flight (its outcome is for the store to drop).
// Its work is checked as `check` says.
BenchmarkOutcome runOpenCLCompute(std::stop_token stop, std::int32_t count, std::int32_t iterations,
                                  double seconds, const WorkCheck& check = {});

}  // namespace tallyforge
