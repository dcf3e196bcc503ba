#include "app/timeline_plot_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/chart_accessible.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/plot_painting.h"
#include "look/text_styles.h"

namespace tallyforge::app {
namespace {

namespace plot = look::plot;
namespace paint = look::paint;

constexpr double kRingRadius = 4;

QString stripLegend(const Timeline& timeline) {
    if (timeline.samples.empty()) return {};
    const double span = timeline.samples.back().seconds - timeline.samples.front().seconds;
    const QString count = timeline.samples.size() == 1
                              ? QStringLiteral("1 sample")
                              : QStringLiteral("%1 samples").arg(timeline.samples.size());
    return QStringLiteral("%1 over %2 s").arg(count, QString::number(span, 'f', 1));
}

}  // namespace

TimelinePlotView::TimelinePlotView(QWidget* parent) : QWidget(parent) {
    presentAsChart(*this);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(480, 300);
    setObjectName(QStringLiteral("timelinePlot"));
    setAccessibleName(QStringLiteral("Timeline plot"));
}

void TimelinePlotView::setTimeline(BenchmarkID benchmark, Timeline timeline) {
    benchmark_ = benchmark;
    timeline_ = std::move(timeline);
    geometry_.reset();
    chosen_.reset();
    setAccessibleName(timelineName(benchmark_));
    describe();
    update();
}

const TimelineGeometry& TimelinePlotView::geometry() const {
    if (!geometry_) geometry_ = timelineGeometry(timeline_, QSizeF(width(), height() - titleHeight));
    return *geometry_;
}

void TimelinePlotView::resizeEvent(QResizeEvent* event) {
    geometry_.reset();
    QWidget::resizeEvent(event);
}

QString TimelinePlotView::hoverText(QPointF position) const {
    const auto index = sampleAt(geometry(), position - QPointF(0, titleHeight));
    return index ? sampleDescription(timeline_, *index) : QString();
}

void TimelinePlotView::updateChosen() {
    if (!chosen_ || *chosen_ >= geometry().sampleX.size()) return;
    const double x = geometry().sampleX[*chosen_];
    constexpr double reach = kRingRadius + 3;
    update(QRectF(x - reach, 0, 2 * reach, height()).toAlignedRect());
}

void TimelinePlotView::choose(std::optional<std::size_t> index) {
    if (index == chosen_) return;
    updateChosen();
    chosen_ = index;
    updateChosen();
    describe();
}

void TimelinePlotView::describe() {
    QString text = timelineSummary(benchmark_, timeline_);
    if (chosen_ && *chosen_ < timeline_.samples.size())
        text += QStringLiteral(" Chosen: ") +
                sampleDescription(timeline_, *chosen_).replace(QLatin1Char('\n'), QStringLiteral("; ")) +
                QLatin1Char('.');
    setAccessibleDescription(text);
}

void TimelinePlotView::mouseMoveEvent(QMouseEvent* event) {
    const auto index = sampleAt(geometry(), event->position() - QPointF(0, titleHeight));
    choose(index);
    if (index) {
        QToolTip::showText(event->globalPosition().toPoint(), sampleDescription(timeline_, *index), this);
    } else {
        QToolTip::hideText();
    }
}

void TimelinePlotView::leaveEvent(QEvent* event) {
    if (!hasFocus()) choose(std::nullopt);
    QWidget::leaveEvent(event);
}

void TimelinePlotView::keyPressEvent(QKeyEvent* event) {
    const auto step = plot::stepForKey(event->key(), event->modifiers());
    if (!step || timeline_.samples.empty()) {
        QWidget::keyPressEvent(event);  // Esc, Tab and the window's keys go on
        return;
    }
    choose(plot::stepped(chosen_, timeline_.samples.size(), *step));
    // The readings beside the rule, near the top of the lanes, as the pointer's tooltip would be.
    const QPointF at(geometry().sampleX[*chosen_] + 10, geometry().area.top() + titleHeight + 8);
    QToolTip::showText(mapToGlobal(at.toPoint()), sampleDescription(timeline_, *chosen_), this);
    event->accept();
}

void TimelinePlotView::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TimelinePlotView::focusOutEvent(QFocusEvent* event) {
    choose(std::nullopt);
    QToolTip::hideText();
    update();
    QWidget::focusOutEvent(event);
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

    painter.translate(0, titleHeight);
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
        painter.setRenderHint(QPainter::Antialiasing, false);
        plot::drawValueAxis(painter, lane.area, lane.valueTicks);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const TimelineCurve& curve : lane.curves) {
            const QColor colour = plot::seriesColour(channelSeries(curve.channel), accent);
            if (curve.band) plot::drawBand(painter, curve.points, bandColour(colour));
            plot::drawCurve(painter, curve.points, colour, 1.5);
            plot::drawLoosePoints(painter, curve.points, colour, 2.5);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    plot::drawTimeAxis(painter, g.area, size.width(), g.timeTicks);

    if (chosen_ && *chosen_ < g.sampleX.size()) {
        const QRectF span(g.area.left(), g.lanes.front().area.top(), g.area.width(),
                          g.lanes.back().area.bottom() - g.lanes.front().area.top());
        plot::drawCursorRule(painter, span, g.sampleX[*chosen_]);
        for (const TimelineLane& lane : g.lanes) {
            for (const TimelineCurve& curve : lane.curves) {
                const plot::PlacedPoint& point = curve.points[*chosen_];
                if (plot::isPlaced(point)) plot::drawHoverRing(painter, point.centre, kRingRadius);
            }
        }
    }
}

}  // namespace tallyforge::app
