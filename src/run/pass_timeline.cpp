/*
 * Runs one TimelineSampler from spanBegan to spanEnded and keeps its result; a standard exception
 * from the sampler costs the pass its timeline, not the pass itself.
 */
#include "run/pass_timeline.h"

#include <exception>

namespace tallyforge {

PassTimeline::PassTimeline(TimelineSources sources, std::function<TimelineTiming()> timing)
    : sources_(std::move(sources)), timing_(std::move(timing)) {}

PassTimeline::~PassTimeline() = default;

void PassTimeline::spanBegan() noexcept {
    if (began_) return;
    began_ = true;
    try {
        sampler_ = std::make_unique<TimelineSampler>(sources_, timing_ ? timing_() : realTimelineTiming());
    } catch (const std::exception&) {
        sampler_.reset();  // no thread to spare: the pass runs without a timeline
    }
}

void PassTimeline::spanEnded() noexcept {
    // Also true once the span has ended, so a later call leaves the stored timeline alone.
    if (!sampler_) return;
    try {
        timeline_ = sampler_->finish();
    } catch (const std::exception&) {
        timeline_.reset();
    }
    sampler_.reset();
}

}  // namespace tallyforge
