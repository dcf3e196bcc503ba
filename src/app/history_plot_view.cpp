#include "app/history_plot_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/plot_painting.h"

namespace tallyforge::app {
namespace {

namespace plot = look::plot;
using look::AppTheme;

// A point's dot, smaller when the plot is crowded; the rings go around it.
double dotRadius(std::size_t count) {
    return count > 400 ? 2.0 : 3.5;
}

}  // namespace

HistoryPlotView::HistoryPlotView(QWidget* parent) : ChosenPointView(parent) {
    setMinimumSize(480, 220);
    setObjectName(QStringLiteral("historyPlot"));
    setAccessibleName(QStringLiteral("Trend plot"));
}

void HistoryPlotView::setTrend(std::vector<TrendPoint> points, BenchmarkID benchmark, QString message) {
    points_ = std::move(points);
    benchmark_ = benchmark;
    message_ = std::move(message);
    loopsOf_.reset();
    failedLoops_ = 0;
    replot();
    forgetChosen();
    setAccessibleName(name());
    describe();
    update();
}

void HistoryPlotView::setLoops(std::vector<TrendPoint> points, BenchmarkID benchmark, std::int64_t runID,
                               int failedLoops) {
    points_ = std::move(points);
    benchmark_ = benchmark;
    message_ = QStringLiteral("No loop of this test scored.");
    loopsOf_ = runID;
    failedLoops_ = failedLoops;
    replot();
    forgetChosen();
    setAccessibleName(name());
    describe();
    update();
}

QString HistoryPlotView::name() const {
    return loopsOf_ ? loopsPlotName(benchmark_, *loopsOf_) : plotName(benchmark_);
}

QString HistoryPlotView::pointText(std::size_t index) const {
    return loopsOf_ ? loopDescription(points_[index]) : pointDescription(points_[index]);
}

const PlotGeometry& HistoryPlotView::geometry() const {
    if (!geometry_) geometry_ = plotGeometry(points_, QSizeF(width(), height() - titleHeight));
    return *geometry_;
}

void HistoryPlotView::replot() {
    geometry_.reset();
    picture_ = QPixmap();
}

void HistoryPlotView::resizeEvent(QResizeEvent* event) {
    replot();
    QWidget::resizeEvent(event);
}

std::optional<std::size_t> HistoryPlotView::indexAt(QPointF position) const {
    return pointAt(geometry(), position);
}

QRect HistoryPlotView::marksArea(std::size_t index) const {
    if (index >= geometry().points.size()) return {};
    // The ring's radius (at most 8.5) and its pen, with a pixel to spare for antialiasing.
    constexpr double reach = 11;
    const QPointF centre = geometry().points[index].centre + QPointF(0, titleHeight);
    return QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();
}

QPointF HistoryPlotView::tipAt(std::size_t index) const {
    return geometry().points[index].centre + QPointF(0, titleHeight + dotRadius(points_.size()) + 6);
}

QString HistoryPlotView::summary() const {
    if (points_.empty() && !message_.isEmpty() && !loopsOf_) return message_;
    return loopsOf_ ? loopsPlotSummary(benchmark_, *loopsOf_, points_, failedLoops_)
                    : plotSummary(benchmark_, points_);
}

void HistoryPlotView::paintEvent(QPaintEvent*) {
    // Thousands of runs take a while to draw, and the pointer repaints around its ring at every
    // move: the plot is drawn once per change of the points, the size or the screen's scale, and
    // only the ring and the focus frame per paint.
    const double ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
        picture_ = QPixmap((QSizeF(size()) * ratio).toSize());
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(AppTheme::background());
        QPainter painter(&picture_);
        paint(painter, size(), geometry());
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
    if (hasFocus()) plot::drawFocusFrame(painter, size());
    if (const auto chosen = this->chosen(); chosen && *chosen < geometry().points.size()) {
        painter.translate(0, titleHeight);
        plot::drawHoverRing(painter, geometry().points[*chosen].centre,
                            dotRadius(geometry().points.size()) + 5);
    }
}

QImage HistoryPlotView::image(QSize size) const {
    if (size.isEmpty()) size = this->size();
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(AppTheme::background());
    QPainter painter(&picture);
    paint(painter, size, plotGeometry(points_, QSizeF(size.width(), size.height() - titleHeight)));
    return picture;
}

void HistoryPlotView::paint(QPainter& painter, QSizeF size, const PlotGeometry& geometry) const {
    plot::drawPanel(painter, size);
    const QColor accent =
        plot::seriesColour(plot::Series::score, look::paint::categoryColor(category(benchmark_)));
    plot::drawTitleStrip(painter, size, kPlotRightMargin, icon(benchmark_), name(), accent,
                         loopsOf_ ? QStringLiteral("one point per loop, at the time it started")
                                  : QStringLiteral("bar: spread of the passes    ring: settings changed"));
    painter.translate(0, titleHeight);
    const QRectF area = geometry.area;
    if (points_.empty()) {
        plot::drawMessage(painter, area,
                          message_.isEmpty() ? QStringLiteral("No runs of this benchmark yet.") : message_);
        return;
    }
    plot::drawValueAxis(painter, area, geometry.scoreTicks);
    plot::drawTimeAxis(painter, area, size.width(), geometry.timeTicks);

    // The trend line, then each run's spread, its point and, where its settings changed, a ring.
    // Thousands of runs share the plot's few hundred pixel columns: the line goes without
    // smoothing then, and the points are stamped from one picture each instead of drawn one by one.
    const bool crowded = plot::crowded(geometry.points.size(), area.width());
    painter.setRenderHint(QPainter::Antialiasing, !crowded);
    if (geometry.points.size() > 1)
        plot::drawCurve(painter, geometry.points, look::paint::withOpacity(accent, 0.4), crowded ? 1 : 1.5);
    plot::drawSpreads(painter, geometry.points, look::paint::withOpacity(accent, 0.6));

    const double radius = dotRadius(geometry.points.size());
    const double ratio = painter.device()->devicePixelRatioF();
    const QPixmap dot = plot::pointStamp(radius, accent, Qt::NoPen, ratio);
    const QPixmap ring = plot::pointStamp(radius + 3, Qt::NoBrush,
                                          QPen(plot::seriesColour(plot::Series::marked, accent), 1.5), ratio);
    for (const auto& point : geometry.points) plot::stamp(painter, dot, point.centre);
    for (std::size_t i = 0; i < geometry.points.size(); ++i) {
        if (geometry.marked[i]) plot::stamp(painter, ring, geometry.points[i].centre);
    }
}

}  // namespace tallyforge::app
