#pragma once

#include <cstdint>
#include <stop_token>

#include "model/records.h"
#include "native/tallyforge_native.h"

namespace tallyforge {

// The store's reading of the OpenCL entry's record: any non-zero status means there was no
// usable device (or it broke), which this machine reports as skipped.
BenchmarkOutcome openCLOutcome(const TallyforgeOpenCLResult& result);

// One OpenCL pass through the stoppable entry, its stop flag raised when `stop` is requested, so
// a stopped pass returns after the launch in flight (its outcome is for the store to drop).
BenchmarkOutcome runOpenCLCompute(std::stop_token stop, std::int32_t count, std::int32_t iterations,
                                  double seconds);

}  // namespace tallyforge
