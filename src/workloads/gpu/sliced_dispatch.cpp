/*
 * Repeats one GPU dispatch inside the counted timed loop, cut into command buffers that are each
 * waited for before the next is made. The slice size is kept outside the loop body, so what one
 * dispatch learns carries into the next. A stop, a missing command buffer, a failed commit or the
 * caller's check ends the run by returning false.
 */
#include "workloads/gpu/sliced_dispatch.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/timed_loop.h"
#include "workloads/gpu/benchmark_kernel.h"

namespace tallyforge::gpu {

SlicedRun runSlicedDispatches(std::stop_token stop, double targetSeconds, const SlicedDispatch& dispatch) {
    const std::uint32_t total = dispatch.invocations;
    const std::uint32_t width = std::max<std::uint32_t>(dispatch.groupWidth, 1);
    // Starts at 64 groups, or the whole dispatch if that is smaller: width 64 with 1,000,000
    // invocations gives 4096.
    std::uint32_t slice = std::min(total, width * 64);
    std::int64_t slices = 0;
    SlicedRun run;
    run.duration = runCountedTimedLoop(
        stop, targetSeconds,
        [&](CounterPen& pen) {
            for (std::uint32_t first = 0; first < total;) {
                if (stop.stop_requested()) {
                    run.stopped = true;
                    return false;
                }
                const std::uint32_t threads = std::min(slice, total - first);
                const std::uint64_t started = monotonicNanoseconds();
                auto commands = dispatch.device->makeCommandBuffer();
                if (!commands) return false;
                auto encoder = commands->computeEncoder();
                dispatch.encode(encoder, first, threads);
                if (auto done = commands->commitAndWait(); !done) {
                    run.failure = done.error().text();
                    return false;
                }
                // Only a full slice sets the next size; a shorter remainder at the end leaves it
                // as it is.
                if (threads == slice) {
                    slice = nextDispatchSlice(threads, timedSeconds(started, monotonicNanoseconds()), width,
                                              total);
                }
                // Advances by what was submitted, since slice may already hold the next size.
                first += threads;
                pen.itemsCounted(threads);
                ++slices;
                if (dispatch.afterSlice) dispatch.afterSlice(slices);
            }
            ++run.dispatches;
            return !dispatch.afterDispatch || dispatch.afterDispatch(run.dispatches);
        },
        dispatch.dispatchTimes);
    return run;
}

}  // namespace tallyforge::gpu
