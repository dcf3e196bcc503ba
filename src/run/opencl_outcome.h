#pragma once

#include "model/records.h"
#include "native/tallyforge_native.h"

namespace tallyforge {

// The store's reading of the OpenCL entry's record: any non-zero status means there was no
// usable device (or it broke), which this machine reports as skipped.
BenchmarkOutcome openCLOutcome(const TallyforgeOpenCLResult& result);

}  // namespace tallyforge
