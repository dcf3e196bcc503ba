/*
 * Draws one timeline and tells the base class where its samples lie and how they read.
 * setTimeline() and resizing only drop the cached layout; geometry() works it out again when
 * painting, hit testing or tooltip placing next asks. The layout's y starts below the title strip,
 * so painting shifts the painter down by titleHeight and tipAt() adds it.
 */
#include "app/timeline_plot_view.h"

#include <QPainter>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/plot_painting.h"
#include "look/text_styles.h"

namespace tallyforge::app {
namespace {

namespace plot = look::plot;
namespace paint = look::paint;

// Shared by the painting and marksArea(), so the area stays wide enough for the rings when this
// changes.
constexpr double kRingRadius = 4;

// Samples at 0.5 s and 10.5 s read "2 samples over 10.0 s": the span runs from first to last
// sample, not from the pass's start. One sample gives "1 sample over 0.0 s", none an empty text.
QString stripLegend(const Timeline& timeline) {
    if (timeline.samples.empty()) return {};
    const double span = timeline.samples.back().seconds - timeline.samples.front().seconds;
    const QString count = timeline.samples.size() == 1
                              ? QStringLiteral("1 sample")
                              : QStringLiteral("%1 samples").arg(timeline.samples.size());
    return QStringLiteral("%1 over %2 s").arg(count, QString::number(span, 'f', 1));
}

}  // namespace

TimelinePlotView::TimelinePlotView(QWidget* parent) : ChosenPointView(parent) {
    setMinimumSize(480, 300);
    setObjectName(QStringLiteral("timelinePlot"));
    setAccessibleName(QStringLiteral("Timeline plot"));
}

void TimelinePlotView::setTimeline(BenchmarkID benchmark, Timeline timeline) {
    benchmark_ = benchmark;
    timeline_ = std::move(timeline);
    geometry_.reset();
    // The chosen index counts into the old samples and could lie past the end of the new ones.
    forgetChosen();
    setAccessibleName(timelineName(benchmark_));
    describe();
    update();
}

// The reference holds only until the next setTimeline() or resize, which empty the cache.
const TimelineGeometry& TimelinePlotView::geometry() const {
    if (!geometry_) geometry_ = timelineGeometry(timeline_, QSizeF(width(), height() - titleHeight));
    return *geometry_;
}

void TimelinePlotView::resizeEvent(QResizeEvent* event) {
    geometry_.reset();
    QWidget::resizeEvent(event);
}

std::optional<std::size_t> TimelinePlotView::indexAt(QPointF position) const {
    return sampleAt(geometry(), position);
}

QString TimelinePlotView::pointText(std::size_t index) const {
    return sampleDescription(timeline_, index);
}

// With the reach of 7, a sample at x = 100.5 spans 93.5 to 107.5, which toAlignedRect() widens to
// 93 to 108. An index past the samples gives an empty rectangle.
QRect TimelinePlotView::marksArea(std::size_t index) const {
    if (index >= geometry().sampleX.size()) return {};
    const double x = geometry().sampleX[index];
    constexpr double reach = kRingRadius + 3;
    return QRectF(x - reach, 0, 2 * reach, height()).toAlignedRect();
}

// Unlike marksArea() this does not check the index, which must be below the sample count.
QPointF TimelinePlotView::tipAt(std::size_t index) const {
    return {geometry().sampleX[index] + 10, geometry().area.top() + titleHeight + 8};
}

QString TimelinePlotView::summary() const {
    return timelineSummary(benchmark_, timeline_);
}

void TimelinePlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF size = this->size();
    const TimelineGeometry& g = geometry();
    plot::drawPanel(painter, size);
    const QColor accent = paint::categoryColor(category(benchmark_));
    plot::drawTitleStrip(painter, size, kTimelineMargins.right, icon(benchmark_), timelineName(benchmark_),
                         accent, stripLegend(timeline_));
    if (hasFocus()) plot::drawFocusFrame(painter, size);
    const std::optional<std::size_t> chosen = this->chosen();

    painter.translate(0, titleHeight);
    // Returning here also guarantees that front() and back() of the lanes exist further down.
    if (g.lanes.empty()) {
        plot::drawMessage(painter, g.area,
                          QStringLiteral("No readings were kept over time for this result."));
        return;
    }
    const QFont laneFont = look::captionSemibold();
    for (const TimelineLane& lane : g.lanes) {
        const QPointF titleAt(lane.area.left(), lane.area.top() - kLaneTitleHeight + 2);
        const double titleWidth = paint::textWidth(laneFont, lane.title);
        paint::drawLine(painter, titleAt, titleWidth + 1, laneFont, look::TextColor::primary(), lane.title);
        plot::drawLegend(painter, titleAt + QPointF(titleWidth + 14, 0), laneLegend(lane, accent));
        // Smoothing is off for the straight axis lines and on again for the curves.
        painter.setRenderHint(QPainter::Antialiasing, false);
        plot::drawValueAxis(painter, lane.area, lane.valueTicks);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const TimelineCurve& curve : lane.curves) {
            const QColor colour = plot::seriesColour(channelSeries(curve.channel), accent);
            // The band goes first so that the mean curve lies over it.
            if (curve.band) plot::drawBand(painter, curve.points, bandColour(colour));
            plot::drawCurve(painter, curve.points, colour, 1.5);
            plot::drawLoosePoints(painter, curve.points, colour, 2.5);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    plot::drawTimeAxis(painter, g.area, size.width(), g.timeTicks);

    // Each curve has one point per sample, so this check covers the points indexed below too.
    if (chosen && *chosen < g.sampleX.size()) {
        // One rule crosses all lanes and the gaps between them, starting below the top lane's
        // title.
        const QRectF span(g.area.left(), g.lanes.front().area.top(), g.area.width(),
                          g.lanes.back().area.bottom() - g.lanes.front().area.top());
        plot::drawCursorRule(painter, span, g.sampleX[*chosen]);
        for (const TimelineLane& lane : g.lanes) {
            for (const TimelineCurve& curve : lane.curves) {
                const plot::PlacedPoint& point = curve.points[*chosen];
                // A sample without this reading has a point that is not finite; it gets the rule
                // but no ring on this curve.
                if (plot::isPlaced(point)) plot::drawHoverRing(painter, point.centre, kRingRadius);
            }
        }
    }
}

}  // namespace tallyforge::app
