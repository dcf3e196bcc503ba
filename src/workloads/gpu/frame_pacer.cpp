#include "workloads/gpu/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace tallyforge::gpu {

FramePacer::FramePacer(double framesPerSecond)
    : period_(framesPerSecond > 0 ? std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(1.0 / framesPerSecond))
                                  : Clock::duration::zero()) {}

FramePacer::Clock::duration FramePacer::wait(Clock::time_point now) const {
    if (!next_ || *next_ <= now) return Clock::duration::zero();
    return *next_ - now;
}

int FramePacer::waitMilliseconds(Clock::time_point now) const {
    return static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(wait(now)).count()));
}

void FramePacer::started(Clock::time_point now) {
    if (period_ == Clock::duration::zero()) return;
    // Half a period at least between two frames: the grid absorbs a timer's lateness, and a frame
    // after a stall is not followed at once by one more.
    next_ = next_ ? std::max(*next_ + period_, now + period_ / 2) : now + period_;
}

}  // namespace tallyforge::gpu
