/*
 * Keeps one thread that turns the latest request into a finished image. A request overwrites the
 * single pending slot under the mutex and wakes the thread, which draws without the lock, compares
 * the result with the frame before, publishes it by a swap and then reports the changed region. A
 * caller fetches the image by size and ratio, so a frame drawn for an outdated size is not handed
 * out.
 */
#include "windows/themed_frame_painter.h"

#include <QPainter>
#include <utility>

#include "platform/thread_priority.h"
#include "windows/frame_difference.h"
#include "windows/themed_motifs.h"

namespace tallyforge::windows {

ThemedFramePainter::ThemedFramePainter(BenchmarkID id, Drawn drawn)
    : id_(id), drawn_(std::move(drawn)), thread_([this](const std::stop_token& stop) { run(stop); }) {}

ThemedFramePainter::~ThemedFramePainter() {
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
}

void ThemedFramePainter::request(QSize size, double pixelRatio, double t) {
    {
        std::lock_guard lock(mutex_);
        pending_ = Request{size, pixelRatio, t};
    }
    wake_.notify_one();
}

std::optional<QImage> ThemedFramePainter::newest(QSize size, double pixelRatio) const {
    std::lock_guard lock(mutex_);
    if (newest_.isNull() || newestRequest_.size != size || newestRequest_.pixelRatio != pixelRatio)
        return std::nullopt;
    return newest_;
}

void ThemedFramePainter::run(const std::stop_token& stop) {
    runCurrentThreadOnlyWhenIdle();
    QImage canvas;
    while (true) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            // On a stop the wait returns whether a request is pending, so one that is still
            // waiting gets drawn before the thread ends.
            if (!wake_.wait(lock, stop, [this] { return pending_.has_value(); })) return;
            request = *pending_;
            pending_.reset();
        }
        if (request.size.isEmpty()) continue;
        const QSize pixels = (QSizeF(request.size) * request.pixelRatio).toSize();
        // Opaque, in the format of a window on a 24-bit display, so handing it over is a copy.
        if (canvas.size() != pixels) canvas = QImage(pixels, QImage::Format_RGB32);
        canvas.setDevicePixelRatio(request.pixelRatio);
        {
            QPainter painter(&canvas);  // a canvas the window still shows is copied first
            drawThemedAnimation(painter, id_, QSizeF(request.size), request.t);
        }
        // Only this thread writes newest_, so it reads it unlocked.
        const QRegion changed = changedRegion(newest_, canvas);
        {
            std::lock_guard lock(mutex_);
            std::swap(newest_, canvas);
            newestRequest_ = request;
        }
        // Called after the lock is released, since a callback that calls newest() would otherwise
        // block on the mutex this thread holds.
        if (!changed.isEmpty()) drawn_(changed);
    }
}

}  // namespace tallyforge::windows
