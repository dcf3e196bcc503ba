#include "windows/themed_benchmark_animation_view.h"

#include <QDateTime>
#include <QPainter>

#include "windows/themed_motifs.h"

namespace tallyforge::windows {

ThemedBenchmarkAnimationView::ThemedBenchmarkAnimationView(BenchmarkID id, QWidget* parent)
    : QWidget(parent), id_(id), clock_(wallSeconds) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    timeline_.setInterval(50);
    timeline_.setTimerType(Qt::PreciseTimer);
    connect(&timeline_, &QTimer::timeout, this, [this] { update(); });
    timeline_.start();
}

double ThemedBenchmarkAnimationView::wallSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void ThemedBenchmarkAnimationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawThemedAnimation(painter, id_, QSizeF(size()), clock_());
}

}  // namespace tallyforge::windows
