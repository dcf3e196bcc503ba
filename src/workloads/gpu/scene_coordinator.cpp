/*
 * Drives one timed visual scene: it draws frames until the requested seconds have passed, reports
 * live statistics on the way and hands over a scored outcome at the end. A window or loop calls
 * draw; each drawn, failed or idle frame leads to advance, which decides on live updates and on
 * the end of the run. Time starts with the first frame that has a usable extent, not at
 * construction. A request with a new id resets the counters and starts another run on the same
 * object.
 */
#include "workloads/gpu/scene_coordinator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <utility>

#include "model/text_rules.h"
#include "platform/clock.h"
#include "platform/unit_timings.h"

namespace tallyforge::gpu {
namespace {

constexpr double liveUpdatePeriod = 0.25;
// The floor for a time span in seconds, matched to the rate cap below: 1 / 0.000001 is 1,000,000,
// so the rate does not jump at the limit.
constexpr double shortestSpan = 0.000001;
constexpr double fastestRate = 1'000'000;

std::string formatted(const char* format, double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

double MetalBenchmarkSceneCoordinator::systemWallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int MetalBenchmarkSceneCoordinator::passesFor(int workload) {
    // A workload of 2 draws 6 passes; zero or a negative one still draws 1.
    return std::max(1, workload * 3);
}

// The largest double in minFPS_ marks that no rate has been recorded yet; liveStats tests for it
// and update puts it back.
MetalBenchmarkSceneCoordinator::MetalBenchmarkSceneCoordinator(VisualBenchmarkRequest request,
                                                               LiveUpdate liveUpdate, Completion completion,
                                                               WallClock clock, SceneFrames kind)
    : request_(std::move(request)),
      liveUpdate_(std::move(liveUpdate)),
      completion_(std::move(completion)),
      clock_(std::move(clock)),
      kind_(kind),
      minFPS_(std::numeric_limits<double>::max()) {
    observeRequest();
}

void MetalBenchmarkSceneCoordinator::observeRequest() {
    LatencyHistogram* frameTimes =
        request_.timings ? request_.timings->open("frame", UnitTimingKind::shownFrame, 1).data() : nullptr;
    observe(request_.counters.get(), frameTimes);
}

void MetalBenchmarkSceneCoordinator::observe(CountersBoard* board, LatencyHistogram* frameTimes) {
    // The open span was built on the previous board, so it is dropped before the board changes.
    // The next draw then opens a new one.
    span_.reset();
    board_ = board;
    frameTimes_ = frameTimes;
}

void MetalBenchmarkSceneCoordinator::update(const VisualBenchmarkRequest& request) {
    // Requests are told apart by id alone, so a repeated update with the same id leaves a run in
    // progress untouched.
    if (request.id == request_.id) return;
    request_ = request;
    startTime_.reset();
    lastFrameStart_.reset();
    frames_ = 0;
    pixelsDrawn_ = 0;
    minFPS_ = std::numeric_limits<double>::max();
    maxFPS_ = 0;
    finished_ = false;
    lastLiveUpdate_ = 0;
    observeRequest();
}

VisualBenchmarkLiveStats MetalBenchmarkSceneCoordinator::liveStats(double average) const {
    // The average spans frames the per-frame rates leave out (the first two, the last one's
    // unfinished period), so it bounds the range shown: some frame was at least as slow as the
    // average and some at least as fast.
    const bool rateRecorded = minFPS_ < std::numeric_limits<double>::max();
    // With recorded rates of 50 to 70 and an average of 45, the range shown is 45 to 70. Before
    // any rate exists, both ends equal the average.
    const double slowest = rateRecorded ? std::min(minFPS_, average) : average;
    const double fastest = maxFPS_ > 0 ? std::max(maxFPS_, average) : average;
    return {static_cast<int>(frames_), average, slowest, fastest};
}

void MetalBenchmarkSceneCoordinator::draw() {
    if (finished_ || target_ == nullptr) return;
    // Without a drawable area the frame goes to idle, which keeps the run's time moving but counts
    // nothing.
    const std::optional<SceneExtent> extent = target_->acquire();
    if (!extent || extent->width == 0 || extent->height == 0) return idle();

    // The board hears of the span before its start is read, so a sampler it starts costs nothing.
    const bool opening = !span_;
    if (opening) span_ = std::make_unique<SoloSpan>(board_);
    const double now = clock_();
    if (!startTime_) startTime_ = now;
    // The span is stamped by the monotonic clock, while elapsed time and frame rates come from
    // clock_. Their values must not be mixed.
    if (opening) span_->began(monotonicSeconds());
    const double elapsed = now - *startTime_;
    const int passes = passesFor(request_.workload);
    const float aspect =
        static_cast<float>(extent->width) / static_cast<float>(extent->height <= 1 ? 1 : extent->height);
    draws_.resize(static_cast<std::size_t>(passes));
    for (int k = 0; k < passes; ++k) {
        // Passes sit 0.021 apart on top of the elapsed seconds: pass 10 at 2 seconds gets 2.21.
        draws_[static_cast<std::size_t>(k)] = {static_cast<float>(k) * 0.021f + static_cast<float>(elapsed),
                                               aspect, static_cast<float>(request_.workload),
                                               static_cast<float>(k)};
    }
    lastError_ = target_->render(draws_);
    if (lastError_) {  // not counted
        // The next good frame then has no predecessor, so the gap left by the failed one is not
        // taken for a frame period. Time still advances, and a run with earlier counted frames can
        // end here.
        lastFrameStart_.reset();
        advance(clock_(), passes);
        return;
    }

    frames_ += 1;
    span_->pen().unitDone();
    span_->pen().itemCounted();
    // Every pass counts the full area: 1920 x 1080 with 6 passes adds 12,441,600.
    pixelsDrawn_ += static_cast<double>(extent->width) * static_cast<double>(extent->height) * passes;
    // The period of the frame before this one: its start to this frame's start.
    if (lastFrameStart_ && frames_ >= 3) {
        // The current frame is already counted, so the first period recorded runs from the start
        // of frame 2 to the start of frame 3.
        const double dt = now - *lastFrameStart_;
        // A period of zero, or a negative one from a clock set back, gets the cap instead of a
        // division by zero or a negative rate.
        const double rate = dt <= shortestSpan ? fastestRate : 1.0 / dt;
        if (rate < minFPS_) minFPS_ = rate;
        if (maxFPS_ <= rate) maxFPS_ = rate;
        if (frameTimes_ != nullptr) frameTimes_->record(elapsedNanoseconds(*lastFrameStart_, now));
    }
    lastFrameStart_ = now;
    advance(clock_(), passes);
}

void MetalBenchmarkSceneCoordinator::idle() {
    // Before the first frame there is no start time for advance to subtract, so idling does
    // nothing yet.
    if (finished_ || !startTime_) return;
    lastFrameStart_.reset();  // a period across frames not drawn is no frame's rate
    advance(clock_(), passesFor(request_.workload));
}

void MetalBenchmarkSceneCoordinator::advance(double now, int passes) {
    // Without a counted frame there is nothing to report; a scene that cannot draw is ended by
    // its window instead.
    if (frames_ == 0) return;
    // The clock is read again after rendering, so the duration includes the latest frame's own
    // work. The floor keeps the average finite when the clock has not moved.
    double duration = now - *startTime_;
    if (duration <= shortestSpan) duration = shortestSpan;
    const double average = static_cast<double>(frames_) / duration;

    if (duration - lastLiveUpdate_ >= liveUpdatePeriod) {
        // Holds the run's duration at the last update, not a clock reading. The next one is due
        // 0.25 seconds after this one, however late this one was.
        lastLiveUpdate_ = duration;
        if (liveUpdate_) liveUpdate_(liveStats(average));
    }
    if (request_.seconds <= duration) {
        // Set before the completion is called, so a draw made from inside it returns at once.
        finished_ = true;
        paused_ = true;
        if (span_) span_->ended(monotonicSeconds());
        const VisualBenchmarkLiveStats shown = liveStats(average);
        const BenchmarkOutcome outcome =
            sceneOutcome(frames_, passes, pixelsDrawn_, duration, average, shown.minFPS, shown.maxFPS, kind_);
        if (completion_) completion_(outcome);
    }
}

BenchmarkOutcome sceneOutcome(std::int64_t frames, int passes, double pixels, double duration, double average,
                              double minShown, double maxShown, SceneFrames kind) {
    // Millions of pixels per second over all passes. The caller must pass a duration above zero,
    // which advance ensures with its floor. At 60 FPS and 500 million pixels per second the score
    // is 9300 + 4000 = 13300.
    const double pixelRate = pixels / duration / 1'000'000;
    BenchmarkOutcome outcome;
    outcome.status = OutcomeStatus::ok;
    outcome.score = average * 155.0 + pixelRate * 8.0;
    outcome.primary = {"Scene", BenchmarkRunner::format(average, 1), "FPS"};
    outcome.secondary = MeasurementLine{"Min/Max", formatted("%.1f / %.1f", minShown, maxShown), "FPS"};
    outcome.duration = duration;
    outcome.detail = "Vulkan fly-through with " + std::to_string(frames) +
                     (kind == SceneFrames::visible ? " visible frames and " : " off-screen frames and ") +
                     std::to_string(passes) + "x workload per frame.";
    return outcome;
}

}  // namespace tallyforge::gpu
