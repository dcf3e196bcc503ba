#pragma once

// How the store opens its benchmark windows without knowing any window system: the desktop app
// hands it a presenter built on Qt (windows/), the headless runner one of its own or none.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/benchmark_id.h"
#include "model/records.h"

namespace tallyforge {

using LiveStatsCallback = std::function<void(const VisualBenchmarkLiveStats&)>;
using OutcomeCallback = std::function<void(const BenchmarkOutcome&)>;

// What one benchmark window is opened with. The callbacks may be called from any thread: they
// only schedule a step onto the store's thread.
struct BenchmarkWindowRequest {
    BenchmarkID benchmarkID = BenchmarkID::metalVisual;
    VisualBenchmarkRequest request;
    std::string title;                          // "Tallyforge - " + the benchmark's title
    LiveStatsCallback liveUpdate;               // never empty; does nothing for the themed windows
    std::optional<OutcomeCallback> completion;  // only for the measured scene
};

// An open benchmark window, as its owner sees its controller.
class BenchmarkWindow {
public:
    virtual ~BenchmarkWindow() = default;
    // Set by the first close notification, or by the owner before it closes the window itself.
    virtual bool completed() const = 0;
    virtual void setCompleted(bool completed) = 0;
    // Closes the window now; with `completed` set first, nothing is reported.
    virtual void close() = 0;
};

class BenchmarkWindowPresenter {
public:
    virtual ~BenchmarkWindowPresenter() = default;
    // Whether the machine has a default GPU device; asked before the measured window opens.
    virtual bool hasGPUDevice() = 0;
    // Builds the window and shows it (floating, activated, key and in front). Never null.
    virtual std::unique_ptr<BenchmarkWindow> present(BenchmarkWindowRequest request) = 0;
};

// The failed outcome of a measured window that its user closed before the scene completed.
BenchmarkOutcome visualWindowClosedOutcome();
// The failed outcome that resumes a run waiting for the measured scene when Stop is pressed.
BenchmarkOutcome visualRunStoppedOutcome();
// The skipped outcome of the measured scene on a machine without a GPU device.
BenchmarkOutcome visualNoDeviceOutcome();

}  // namespace tallyforge
