#pragma once

// The frame loop of the GPU Visual Tour: one call of draw() per display frame renders the scene
// several times over, waits for the device, counts the frame, reports live statistics at most
// four times a second and, once the requested seconds have passed, delivers one outcome. The
// same loop serves the benchmark window (a swapchain) and the headless runner (an image).
//
// The figures: a frame's rate is one over its whole period (its start to the next frame's
// start); the pixel term adds up what each frame drew, so a resize late in the run counts only
// for the frames drawn at the new size; a display frame that draws nothing (a hidden window, no
// image) counts nothing while the clock runs on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/records.h"
#include "platform/latency_histogram.h"
#include "platform/solo_span.h"

namespace tallyforge::gpu {

// The scene's 16-byte uniform block, passed inline with every draw.
struct SceneUniforms {
    float time = 0;
    float aspect = 1;
    float detail = 0;
    float mode = 0;
};
static_assert(sizeof(SceneUniforms) == 16);

struct SceneExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Where the frames go.
class SceneTarget {
public:
    virtual ~SceneTarget() = default;
    // The size of the image the next frame draws into, or none when no image can be had now
    // (a minimised window, an out-of-date swapchain being recreated): that frame is skipped.
    virtual std::optional<SceneExtent> acquire() = 0;
    // Draws one four-vertex strip per uniform block into the acquired image, presents it where
    // there is a screen, submits and returns once the device has completed the work. An error
    // message when the frame could not be recorded or submitted (it is not counted).
    virtual std::optional<std::string> render(std::span<const SceneUniforms> draws) = 0;
};

// What the frames are, for the outcome's detail.
enum class SceneFrames { visible, offScreen };

class MetalBenchmarkSceneCoordinator {
public:
    using LiveUpdate = std::function<void(const VisualBenchmarkLiveStats&)>;
    using Completion = std::function<void(const BenchmarkOutcome&)>;
    using WallClock = std::function<double()>;  // wall-clock seconds, any fixed epoch

    MetalBenchmarkSceneCoordinator(VisualBenchmarkRequest request, LiveUpdate liveUpdate,
                                   Completion completion, WallClock clock = systemWallSeconds,
                                   SceneFrames kind = SceneFrames::visible);

    // The target frames are drawn into; none leaves the scene idle (nothing drawn, nothing
    // reported). The target must outlive its attachment.
    void attach(SceneTarget* target) { target_ = target; }
    // Where the frames are told from the next one on: each counted frame on `board` (slot 0, the
    // span from the first frame's start to the finish) and each frame period that the slowest and
    // fastest rates count into `frameTimes`; either may be null. A request's own counters and
    // timings (VisualBenchmarkRequest) are observed this way when it is adopted.
    void observe(CountersBoard* board, LatencyHistogram* frameTimes);
    // Adopts a request with a different id and returns the counters to their start values;
    // the same id changes nothing, and a paused scene stays paused.
    void update(const VisualBenchmarkRequest& request);
    // Renders one display frame; see the class comment. Does nothing once finished.
    void draw();
    // A display frame that draws nothing (the window is not exposed): nothing is counted and the
    // next frame starts a new period, but the clock runs on and the run ends when its time is up.
    // Before the first frame, and with no frame counted, it does nothing.
    void idle();

    const VisualBenchmarkRequest& request() const { return request_; }
    bool finished() const { return finished_; }
    // Set at the finish; the view then stops asking for frames.
    bool paused() const { return paused_; }
    std::int64_t frames() const { return frames_; }
    // The last frame's render error, if any (the headless runner ends its pass on it).
    const std::optional<std::string>& lastError() const { return lastError_; }
    // Draws per frame: workload x 3, at least 1.
    static int passesFor(int workload);

    static double systemWallSeconds();

private:
    void observeRequest();
    VisualBenchmarkLiveStats liveStats(double average) const;
    // Reports and, when the time is up, finishes, as of wall-clock time `now`.
    void advance(double now, int passes);

    VisualBenchmarkRequest request_;
    LiveUpdate liveUpdate_;
    Completion completion_;
    WallClock clock_;
    SceneFrames kind_;
    SceneTarget* target_ = nullptr;
    std::optional<double> startTime_;
    std::optional<double> lastFrameStart_;  // none after a frame that drew nothing
    std::int64_t frames_ = 0;
    double pixelsDrawn_ = 0;  // width x height x draws, over the counted frames
    double minFPS_;
    double maxFPS_ = 0;
    bool finished_ = false;
    double lastLiveUpdate_ = 0;
    bool paused_ = false;
    std::optional<std::string> lastError_;
    std::vector<SceneUniforms> draws_;  // reused frame after frame
    CountersBoard* board_ = nullptr;
    LatencyHistogram* frameTimes_ = nullptr;
    std::unique_ptr<SoloSpan> span_;  // from the first frame to the finish
};

// The outcome of a finished scene, from its counters (open to tests). `pixels` is the sum over
// the frames of width x height x draws.
BenchmarkOutcome sceneOutcome(std::int64_t frames, int passes, double pixels, double duration, double average,
                              double minShown, double maxShown, SceneFrames kind = SceneFrames::visible);

}  // namespace tallyforge::gpu
