/*
 * Paints a stability test from one StabilityPanelState and works out where each part goes.
 * stabilityPanelState reads the watch into that record, setState stores it and asks for a repaint,
 * and paintEvent runs layout again on the stored state and current width before drawing.
 * heightForWidth uses the same layout, so measuring and painting have to agree on fonts, gaps and
 * wrapping. The verdict parts stay empty while the test runs; state.word switches them on in both
 * layout and painting.
 */
#include "ui/stability_panel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/plot_painting.h"
#include "look/text_styles.h"
#include "run/held_pace.h"

namespace tallyforge::ui {

using namespace look;
namespace plot = look::plot;

namespace {

constexpr double kPad = 14;
constexpr double kGap = 10;
constexpr double kLegendSwatch = 8;
constexpr double kLegendSpacing = 16;
constexpr double kColumnGap = 18;
constexpr double kLineGap = 2;
constexpr double kTwoColumnsFrom = 640;

// layout measures with these font functions and paintEvent draws with them; a font changed on one
// side only would make text miss its rectangle.
QFont headingFont() {
    return styledFont(TextStyle::headline);
}
QFont statusFont() {
    return captionDigits(QFont::DemiBold);
}
QFont legendFont() {
    return styledFont(TextStyle::caption);
}
QFont testLineFont() {
    return styledFont(TextStyle::title3, {.weight = QFont::DemiBold});
}
QFont figureFont(bool first) {
    return styledFont(TextStyle::callout, {.weight = first ? QFont::DemiBold : QFont::Normal});
}

// The 6 between swatch and title is written again in paintEvent, where the title starts at
// swatch.right() + 6; the two must change together.
double legendItemWidth(const QString& title) {
    return kLegendSwatch + 6 + paint::textWidth(legendFont(), title);
}

// paintEvent steps down through the lines with the same fonts, width and gap, so a change here
// needs the same change there.
double figureBlockHeight(const std::vector<QString>& lines, double width) {
    double height = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) height += kLineGap;
        height += paint::wrapText(figureFont(i == 0), lines[i], width).height;
    }
    return height;
}

// Empty when the store has no recorder, the recorder no record for the benchmark, the record no
// timeline, or heldPace finds no pace in it.
std::optional<double> heldPaceRatio(const BenchmarkStore& store, BenchmarkID id) {
    const RunConditionsRecorder* recorder = store.conditions();
    const ResultRecord* record = recorder ? recorder->result(id) : nullptr;
    if (!record || !record->timeline) return std::nullopt;
    const auto pace = heldPace(title(id), *record->timeline);
    if (!pace) return std::nullopt;
    return pace->ratio;
}

}  // namespace

// Returns early twice: without a test only the phase is set, and while one runs the verdict fields
// stay empty.
StabilityPanelState stabilityPanelState(const StabilityWatch& watch) {
    StabilityPanelState state;
    state.phase = watch.phase();
    const StabilityProgress* test = watch.progress();
    if (!test) return state;
    state.status = stabilityStatusText(*test, state.phase, watch.secondsLeft(), watch.elapsedSeconds());
    state.series = stabilitySeries(*test);
    if (test->plan().minutes) state.plannedSeconds = *test->plan().minutes * 60.0;
    if (state.phase == StabilityPhase::running) return state;
    const std::vector<StabilityVerdict> verdicts = watch.verdicts();
    const StabilityWord word = combinedStabilityWord(verdicts);
    state.word = word;
    state.testLine = paint::qtext(stabilityTestLine(state.phase, word, test->completedLoops()));
    // Verdicts and records are paired by index, so the loop stops at the shorter list. figures and
    // words grow together, which lets painting find a benchmark's word at the index of its
    // figures.
    for (std::size_t i = 0; i < verdicts.size() && i < test->records().size(); ++i) {
        const BenchmarkID id = test->records()[i].id;
        state.figures.push_back(stabilityFigureLines(id, verdicts[i], heldPaceRatio(watch.store(), id)));
        // A skipped benchmark still takes a place, as an empty word, so later words don't slide
        // onto the wrong benchmark.
        state.words.push_back(verdicts[i].skipped ? std::nullopt : std::optional(verdicts[i].word));
    }
    return state;
}

// Works downwards with y as the top of the next part: heading row, legend, plot, then the verdict.
// The inner width is kept at 1 or more, so a panel narrower than its padding never asks for text
// wrapped to a zero or negative width.
StabilityPanelLayout StabilityPanel::layout(const StabilityPanelState& state, double width) {
    StabilityPanelLayout layout;
    const double inner = std::max(1.0, width - 2 * kPad);
    double y = kPad;
    const double headingHeight = paint::labelHeight(headingFont());
    const double statusWidth = std::min(inner, paint::textWidth(statusFont(), state.status));
    layout.heading = QRectF(kPad, y, inner - statusWidth - kGap, headingHeight);
    layout.status = QRectF(kPad + inner - statusWidth, y, statusWidth, headingHeight);
    y += headingHeight + kGap;

    const double legendHeight = paint::lineHeight(legendFont());
    double x = kPad;
    for (const StabilitySeries& series : state.series) {
        const double w = std::min(inner, legendItemWidth(paint::qtext(title(series.id))));
        // The first item of a row never wraps, so a title as wide as the panel gets no blank row
        // above it. Its width was already cut to inner.
        if (x > kPad && x + w > kPad + inner) {
            x = kPad;
            y += legendHeight + 4;
        }
        layout.legend.emplace_back(x, y, w, legendHeight);
        x += w + kLegendSpacing;
    }
    if (!state.series.empty()) y += legendHeight + 6;

    layout.plot = QRectF(kPad, y, inner, plotHeight);
    y += plotHeight;

    if (state.word) {
        y += kGap + 2;
        const double lineHeight = paint::wrapText(testLineFont(), state.testLine, inner).height;
        layout.testLine = QRectF(kPad, y, inner, lineHeight);
        y += lineHeight + kGap;
        const int columns = inner >= kTwoColumnsFrom && state.figures.size() > 1 ? 2 : 1;
        // At a panel width of 700, inner is 672 and two columns are (672 - 18) / 2 = 327 wide, the
        // second starting at 14 + 327 + 18 = 359.
        const double columnWidth = (inner - (columns - 1) * kColumnGap) / columns;
        // Each pass places one row and moves down by its tallest block, so neighbours share a top
        // edge. An odd last figure stands alone on the left.
        for (std::size_t i = 0; i < state.figures.size(); i += columns) {
            double rowHeight = 0;
            for (std::size_t c = 0; c < static_cast<std::size_t>(columns) && i + c < state.figures.size();
                 ++c) {
                const double blockX = kPad + static_cast<double>(c) * (columnWidth + kColumnGap);
                const double blockHeight = figureBlockHeight(state.figures[i + c], columnWidth);
                layout.figures.emplace_back(blockX, y, columnWidth, blockHeight);
                rowHeight = std::max(rowHeight, blockHeight);
            }
            y += rowHeight + kGap;
        }
        // Takes back the gap after the last row, or after the test's line when there are no
        // figures, so only kPad is left below.
        y -= kGap;
    }
    layout.height = std::ceil(y + kPad);
    return layout;
}

StabilityPanel::StabilityPanel(QWidget* parent) : QWidget(parent) {
    // Qt doesn't clear the widget before painting with this attribute set, so paintEvent has to
    // cover every pixel itself, which its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("stabilityPanel"));
    setAccessibleName(QStringLiteral("Stability Test"));
}

void StabilityPanel::setState(const StabilityPanelState& state) {
    if (state == state_) return;
    state_ = state;
    describe();
    update();
}

void StabilityPanel::describe() {
    QStringList parts{state_.status};
    if (state_.word) parts << state_.testLine;
    for (const auto& figures : state_.figures) {
        if (!figures.empty()) parts << figures.front();
    }
    setAccessibleDescription(parts.join(QStringLiteral(". ")));
}

int StabilityPanel::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(layout(state_, width).height));
}

void StabilityPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background());
    paint::box(painter, rect(), AppTheme::panel(), AppTheme::border());
    const StabilityPanelLayout l = layout(state_, width());

    paint::drawLabel(painter, l.heading.topLeft(), headingFont(), TextColor::primary(), "waveform.path.ecg",
                     QStringLiteral("Stability Test"), TextColor::primary());
    const QFont status = statusFont();
    paint::drawLine(painter, {l.status.left(), l.status.center().y() - paint::lineHeight(status) / 2},
                    l.status.width() + 1, status,
                    state_.word ? stabilityWordColour(*state_.word) : TextColor::secondary(), state_.status);

    const QFont legend = legendFont();
    // The index ties the legend to the plot: stabilityPlot colours its series with the same
    // stabilitySeriesColour(i), so swatch and curve match.
    for (std::size_t i = 0; i < l.legend.size() && i < state_.series.size(); ++i) {
        const QRectF& item = l.legend[i];
        const QRectF swatch(item.left(), item.center().y() - kLegendSwatch / 2, kLegendSwatch, kLegendSwatch);
        painter.fillRect(swatch, stabilitySeriesColour(i));
        paint::drawLine(painter, {swatch.right() + 6, item.top()}, item.width() - kLegendSwatch - 6, legend,
                        TextColor::secondary(), paint::qtext(title(state_.series[i].id)));
    }

    // The plot, in its own frame so its axes keep their labels inside it.
    painter.save();
    painter.translate(l.plot.topLeft());
    const StabilityPlot placed = stabilityPlot(state_.series, state_.plannedSeconds, l.plot.size());
    painter.fillRect(QRectF(QPointF(0, 0), l.plot.size()), AppTheme::stage());
    paint::outline(painter, QRectF(QPointF(0, 0), l.plot.size()), AppTheme::rowBorder());
    plot::drawValueAxis(painter, placed.area, placed.valueTicks);
    plot::drawTimeAxis(painter, placed.area, l.plot.width(), placed.timeTicks);
    if (!placed.message.isEmpty()) plot::drawMessage(painter, placed.area, placed.message);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double ratio = devicePixelRatioF();
    for (const StabilityPlot::Series& series : placed.series) {
        plot::drawCurve(painter, series.points, paint::withOpacity(series.colour, 0.75), 1.5);
        const QPixmap dot = plot::pointStamp(3, series.colour, QPen(AppTheme::panel(), 1), ratio);
        for (const auto& point : series.points) plot::stamp(painter, dot, point.centre);
        // A failed loop: a red cross on the base line, at the time it ran.
        painter.setPen(QPen(SystemColor::red(), 2));
        for (const QPointF& at : series.failures) {
            // Both strokes run between 9 and 1 above the base line and 4 to either side of the
            // loop's time, so the cross stands clear of the edge.
            painter.drawLine(at + QPointF(-4, -9), at + QPointF(4, -1));
            painter.drawLine(at + QPointF(-4, -1), at + QPointF(4, -9));
        }
    }
    // Drops the shift to the plot's corner; the rectangles below are in the panel's own
    // coordinates.
    painter.restore();

    if (!state_.word || !l.testLine) return;
    const QColor wordColour = stabilityWordColour(*state_.word);
    paint::drawWrapped(painter, *l.testLine,
                       paint::wrapText(testLineFont(), state_.testLine, l.testLine->width()), wordColour,
                       state_.testLine);
    for (std::size_t i = 0; i < l.figures.size() && i < state_.figures.size(); ++i) {
        const std::vector<QString>& lines = state_.figures[i];
        double y = l.figures[i].top();
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const paint::WrappedText wrapped =
                paint::wrapText(figureFont(j == 0), lines[j], l.figures[i].width());
            // The benchmark's line in the colour of its own word.
            QColor colour = TextColor::secondary();
            if (j == 0)
                colour = i < state_.words.size() && state_.words[i] ? stabilityWordColour(*state_.words[i])
                                                                    : TextColor::secondary();
            paint::drawWrapped(painter, QRectF(l.figures[i].left(), y, l.figures[i].width(), wrapped.height),
                               wrapped, colour, lines[j]);
            y += wrapped.height + kLineGap;
        }
    }
}

}  // namespace tallyforge::ui
