#include "windows/themed_benchmark_animation_view.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>

#include "windows/themed_frame_painter.h"
#include "windows/themed_motifs.h"

namespace tallyforge::windows {

ThemedBenchmarkAnimationView::ThemedBenchmarkAnimationView(BenchmarkID id, QWidget* parent)
    : QWidget(parent), id_(id), clock_(wallSeconds) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Called on the painting thread; the queued call is dropped if this view is gone by then.
    // Repainting only what moved keeps the copy here and the window system's share small.
    painter_ = std::make_unique<ThemedFramePainter>(id, [this](const QRegion& changed) {
        QMetaObject::invokeMethod(
            this, [this, changed] { update(changed); }, Qt::QueuedConnection);
    });
    timeline_.setInterval(50);
    timeline_.setTimerType(Qt::PreciseTimer);
    connect(&timeline_, &QTimer::timeout, this,
            [this] { painter_->request(size(), devicePixelRatioF(), clock_()); });
    timeline_.start();
}

// The painting thread ends (after the frame it draws) while the view it posts to is whole.
ThemedBenchmarkAnimationView::~ThemedBenchmarkAnimationView() {
    painter_.reset();
}

double ThemedBenchmarkAnimationView::wallSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void ThemedBenchmarkAnimationView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (const auto frame = painter_->newest(size(), devicePixelRatioF())) {
        // The changes of frames this view did not paint are still pending updates, so every
        // rectangle asked for gets the newest frame's pixels.
        const double ratio = frame->devicePixelRatio();
        for (const QRect& rect : event->region())
            painter.drawImage(QRectF(rect), *frame,
                              QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio));
        return;
    }
    drawThemedAnimation(painter, id_, QSizeF(size()), clock_());
}

}  // namespace tallyforge::windows
