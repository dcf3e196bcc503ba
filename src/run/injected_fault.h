#pragma once

// A test seam of the runner, never of a user's run: in one stability loop one benchmark's output
// is made wrong on purpose, so that a test can watch the whole chain from the check to the
// verdict "Unstable: computation error" in the real program.

#include <filesystem>
#include <optional>

#include "model/benchmark_id.h"

namespace tallyforge {

struct InjectedFault {
    BenchmarkID id = BenchmarkID::cpuInteger;
    int loop = 1;  // the stability loop (from 1) whose pass is made wrong
    friend bool operator==(const InjectedFault&, const InjectedFault&) = default;
};

// Whether `id` can be made wrong: the CPU, GPU and OpenCL benchmarks flip one bit of their first
// checked unit's output; SSD Sequential and SSD Real Speed change one byte of their file. SSD
// Random's own writes could overwrite that byte, and GPU Visual Tour checks nothing.
bool canInjectFault(BenchmarkID id);

// The storage half of the seam: one byte in the middle of `file` changed through a second
// descriptor, made durable. False when the file could not be changed.
bool changeOneByteOfFile(const std::filesystem::path& file);

}  // namespace tallyforge
