#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "model/benchmark_id.h"

namespace tallyforge::windows {

// Draws a themed window's frames on a thread of its own in the idle scheduling class, so the
// decoration takes processor time only where the benchmark beside it leaves some (a frame of RAW
// CPU Decode waits for its slowest row: a worker preempted by the drawing holds all of them).
// Every frame is drawn whole from its time; the interface thread only copies to the window what
// changed since the frame before.
class ThemedFramePainter {
public:
    // Called on the painting thread after each frame with the points where it differs from the
    // frame before (the whole canvas for the first of its size); not called for an equal frame.
    using Drawn = std::function<void(const QRegion& changed)>;
    ThemedFramePainter(BenchmarkID id, Drawn drawn);
    ~ThemedFramePainter();  // stops the thread after the frame it draws, if any
    ThemedFramePainter(const ThemedFramePainter&) = delete;
    ThemedFramePainter& operator=(const ThemedFramePainter&) = delete;

    // Asks for the frame at time `t` (seconds) of a canvas of `size` points at `pixelRatio`; a
    // request not yet begun is replaced by a newer one.
    void request(QSize size, double pixelRatio, double t);
    // The newest finished frame if it has that size and ratio.
    std::optional<QImage> newest(QSize size, double pixelRatio) const;

private:
    struct Request {
        QSize size;
        double pixelRatio = 1;
        double t = 0;
    };
    void run(const std::stop_token& stop);

    const BenchmarkID id_;
    const Drawn drawn_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Request> pending_;
    QImage newest_;
    Request newestRequest_;
    std::jthread thread_;  // last: starts after everything it uses
};

}  // namespace tallyforge::windows
