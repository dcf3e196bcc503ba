#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/latency_histogram.h"
#include "workloads/gpu/command_buffer.h"
#include "workloads/gpu/device.h"

namespace tallyforge::gpu {

// One whole dispatch of a GPU benchmark (a compute pass, a decoded frame), submitted in slices.
struct SlicedDispatch {
    const GpuDevice* device = nullptr;
    std::uint32_t invocations = 0;  // of one whole dispatch
    std::uint32_t groupWidth = 1;   // the pipeline's; every slice but the last is whole groups
    // Records the invocations `first` to first + threads - 1 into `encoder`.
    std::function<void(ComputeEncoder& encoder, std::uint32_t first, std::uint32_t threads)> encode;
    // When given, hears the slices submitted so far after each one, before the stop is looked at
    // again (a test's hook).
    std::function<void(std::int64_t slices)> afterSlice = {};
    // When given, hears every whole dispatch with the dispatches done so far (this one counted);
    // false ends the run there, as a known-answer check does on a mismatch.
    std::function<bool(std::int64_t dispatches)> afterDispatch = {};
    // When given, gets the time of every whole dispatch, as the host saw it.
    LatencyHistogram* dispatchTimes = nullptr;
};

// How a sliced run ended.
struct SlicedRun {
    double duration = 0;                                // seconds, as runTimedLoop measures them
    std::int64_t dispatches = 0;                        // whole dispatches done
    bool stopped = false;                               // a stop came before a slice
    std::optional<std::string> failure = std::nullopt;  // the device's text for work it failed to do
};

// Whole dispatches again and again until `targetSeconds` have passed or `stop` is requested
// (runTimedLoop). A dispatch over a large buffer takes seconds on a processor-backed device and a
// submission cannot be interrupted, so each one goes as consecutive slices of about
// dispatchSliceSeconds, each its own command buffer committed and waited for, with the stop
// looked at before every slice. A dispatch counts once its last slice is done, so the credited
// work is unchanged; a stop inside one leaves it uncounted. No command buffer ends the run too
// (what finished counts); a failed commit ends it with `failure`.
// On the thread's counters board every finished slice counts its invocations as items (when the
// host learns of them, after the wait the slice needs anyway) and every whole dispatch a unit.
SlicedRun runSlicedDispatches(std::stop_token stop, double targetSeconds, const SlicedDispatch& dispatch);

}  // namespace tallyforge::gpu
