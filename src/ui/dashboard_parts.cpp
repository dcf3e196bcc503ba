/*
 * Measures and paints the dashboard's small faces from the texts and colours they carry. Each size
 * or height function adds up the same paddings, gaps and line heights that its paint function
 * steps through, so a number changed in one must change in the other. Cards shown in a group go
 * through arrangeToFit, which returns frames relative to the group's corner; the caller shifts
 * them into place and paints each card in its own frame. Nothing is kept between calls, so
 * measuring and painting agree only when both get the same values and the same width.
 */
#include "ui/dashboard_parts.h"

#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "ui/dashboard_rules.h"

namespace tallyforge::ui {

using namespace look;
using paint::lineHeight;
using paint::qtext;
using paint::textWidth;
using paint::withOpacity;

namespace {
QFont pillLabelFont() {
    return styledFont(TextStyle::caption2, {.weight = QFont::Bold});
}
// Digits of equal width keep a pill from changing size while a reading moves between values with
// the same number of digits.
QFont pillValueFont() {
    return styledFont(TextStyle::caption2, {.weight = QFont::DemiBold, .monospacedDigits = true});
}
QFont smallLabelFont() {
    return styledFont(TextStyle::caption2, {.weight = QFont::DemiBold});
}
QFont bigScoreFont() {
    return sizedFont(46, {.weight = QFont::Bold, .design = FontDesign::rounded, .monospacedDigits = true});
}
QFont ptsFont() {
    return styledFont(TextStyle::title3, {.weight = QFont::DemiBold});
}

// The side of the square dot, in pixels.
constexpr double kPillDot = 6;
// Used twice in a pill: between dot and label, and between label and value.
constexpr double kPillGap = 5;
}  // namespace

// --- temperature pills ---------------------------------------------------------------------

QSizeF pillSize(const QString& label, const QString& shown, bool compact) {
    // paintPill picks its horizontal padding by the same rule; if the two differ, the content no
    // longer sits centred in the box.
    const double padX = compact ? 8 : 10;
    const double padY = compact ? 6 : 7;
    // With a label 20 wide and a value 30 wide the content is 6 + 5 + 20 + 5 + 30 = 66, so the
    // pill is 82 wide when compact and 86 otherwise.
    const double content = kPillDot + kPillGap + textWidth(pillLabelFont(), label) + kPillGap +
                           textWidth(pillValueFont(), shown);
    return {content + 2 * padX, lineHeight(pillValueFont()) + 2 * padY};
}

void paintPill(QPainter& painter, QPointF topLeft, const QString& label, const QString& shown,
               const QColor& color, bool compact, bool pale) {
    // The box is measured here rather than passed in, so the caller gives only a corner and must
    // reserve pillSize for the same texts and compact flag.
    const QRectF rect(topLeft, pillSize(label, shown, compact));
    const double padX = compact ? 8 : 10;
    paint::box(painter, rect, withOpacity(Qt::black, compact ? 0.38 : 0.18), withOpacity(color, 0.2));
    double x = rect.left() + padX;
    const double middle = rect.center().y();
    // Rounding puts the dot's top edge on a whole pixel: with the middle at 13.5 the top is
    // round(10.5) = 11.
    painter.fillRect(QRectF(x, std::round(middle - kPillDot / 2), kPillDot, kPillDot),
                     withOpacity(color, pale ? 0.28 : 0.8));
    x += kPillDot + kPillGap;
    const double top = middle - lineHeight(pillValueFont()) / 2;
    // The box was sized from these very texts, so the width limit of 1e6 is only there to be out
    // of reach.
    paint::drawLine(painter, {x, top}, 1e6, pillLabelFont(), TextColor::secondary(), label);
    x += textWidth(pillLabelFont(), label) + kPillGap;
    paint::drawLine(painter, {x, top}, 1e6, pillValueFont(), TextColor::primary(), shown);
}

// Measures the shown value, not the stored one, so a missing reading takes the width of "--",
// which is also what paint draws.
QSizeF TemperaturePill::size() const {
    return pillSize(label, shownValue(), compact);
}

void TemperaturePill::paint(QPainter& painter, QPointF topLeft) const {
    paintPill(painter, topLeft, label, shownValue(), color, compact, unavailable());
}

// Builds both pills anew on each call. A missing reading arrives as the text "Unavailable", which
// TemperaturePill compares word for word, so changing that text in temperatureText alone would
// lose the pale dot and the "--".
std::array<TemperaturePill, 2> TemperatureStrip::pills() const {
    return {
        TemperaturePill{"CPU", qtext(temperatureText(snapshot.cpuCelsius)), SystemColor::orange(), compact},
        TemperaturePill{"GPU", qtext(temperatureText(snapshot.gpuCelsius)), SystemColor::cyan(), compact}};
}

QSizeF TemperatureStrip::size() const {
    const auto both = pills();
    const QSizeF a = both[0].size();
    const QSizeF b = both[1].size();
    return {a.width() + spacing() + b.width(), std::max(a.height(), b.height())};
}

void TemperatureStrip::paint(QPainter& painter, QPointF topLeft) const {
    const auto both = pills();
    const double height = size().height();
    double x = topLeft.x();
    // A lower pill is centred against the taller one. The step after the last pill also adds the
    // spacing, but nothing reads x after that.
    for (const auto& pill : both) {
        const QSizeF extent = pill.size();
        pill.paint(painter, {x, topLeft.y() + (height - extent.height()) / 2});
        x += extent.width() + spacing();
    }
}

// --- measurement badge, live stat, summary metric -------------------------------------------

namespace {
QFont badgeValueFont() {
    return styledFont(TextStyle::title3, {.weight = QFont::Bold, .monospacedDigits = true});
}
QFont metricValueFont() {
    return styledFont(TextStyle::headline, {.weight = QFont::DemiBold, .monospacedDigits = true});
}
// A value and its unit on one baseline, the unit after a 4-px gap when there is one.
void paintValueAndUnit(QPainter& painter, QPointF topLeft, double width, const QFont& valueFont,
                       const QString& value, const QString& unit) {
    const QFont unitFont = captionSemibold();
    // Includes the 4-px gap, so a value without a unit has the whole width to itself.
    const double unitWidth = unit.isEmpty() ? 0 : textWidth(unitFont, unit) + 4;
    // The value gives way, not the unit: in a width of 100 with a unit 16 wide, the value is
    // fitted to 80. The lower bound of 1 keeps the room positive when the unit alone fills the
    // row.
    const QFont shown = paint::shrunkToFit(valueFont, value, std::max(1.0, width - unitWidth), 0.75);
    // Taken from the full-size font, so a shrunk value still stands on the same baseline and the
    // row keeps the height the card measured.
    const double baseline = topLeft.y() + paint::ascent(valueFont);
    // Text that is still too wide after shrinking counts only as the room it was given. In the
    // example above the unit then starts at 84 at the latest and ends at 100.
    const double valueWidth = std::min(textWidth(shown, value), std::max(1.0, width - unitWidth));
    paint::drawLine(painter, {topLeft.x(), baseline - paint::ascent(shown)}, std::max(1.0, width - unitWidth),
                    shown, TextColor::primary(), value);
    if (!unit.isEmpty()) {
        paint::drawOnBaseline(painter, {topLeft.x() + valueWidth + 4, baseline}, unitFont,
                              TextColor::secondary(), unit);
    }
}
}  // namespace

// The width at which nothing has to shrink: the wider of the label and the value row, plus the
// 12-px inset that paint leaves on both sides.
double MeasurementBadge::idealWidth() const {
    const QString unit = qtext(line.unit);
    const double row = textWidth(badgeValueFont(), qtext(line.value)) +
                       (unit.isEmpty() ? 0 : 4 + textWidth(captionSemibold(), unit));
    return 24 + std::max(textWidth(smallLabelFont(), qtext(line.label)), row);
}

// From top to bottom: padding, label line, a gap of 2, value line, padding. The value counts at
// full size even if paint shrinks it.
double MeasurementBadge::height() const {
    return 9 + lineHeight(smallLabelFont()) + 2 + lineHeight(badgeValueFont()) + 9;
}

void MeasurementBadge::paint(QPainter& painter, const QRectF& rect) const {
    paint::box(painter, rect, withOpacity(tint, 0.13), withOpacity(tint, 0.22));
    const double inner = rect.width() - 24;
    paint::drawLine(painter, {rect.left() + 12, rect.top() + 9}, inner, smallLabelFont(),
                    TextColor::secondary(), qtext(line.label));
    paintValueAndUnit(painter, {rect.left() + 12, rect.top() + 9 + lineHeight(smallLabelFont()) + 2}, inner,
                      badgeValueFont(), qtext(line.value), qtext(line.unit));
}

// The 20 is the 10-px inset on both sides. Label and value stand on separate lines, so the wider
// one decides.
double LiveStat::idealWidth() const {
    return 20 +
           std::max(textWidth(smallLabelFont(), label), textWidth(captionDigits(QFont::DemiBold), value));
}

double LiveStat::height() const {
    return 7 + lineHeight(smallLabelFont()) + 2 + lineHeight(captionDigits(QFont::DemiBold)) + 7;
}

void LiveStat::paint(QPainter& painter, const QRectF& rect) const {
    paint::box(painter, rect, withOpacity(Qt::black, 0.18), AppTheme::rowBorder());
    const double inner = rect.width() - 20;
    paint::drawLine(painter, {rect.left() + 10, rect.top() + 7}, inner, smallLabelFont(),
                    TextColor::secondary(), label);
    paint::drawLine(painter, {rect.left() + 10, rect.top() + 7 + lineHeight(smallLabelFont()) + 2}, inner,
                    captionDigits(QFont::DemiBold), TextColor::primary(), value);
}

// Follows the same rule as the badge: the unit and its 4-px gap count only when there is a unit,
// as in paintValueAndUnit.
double SummaryMetric::idealWidth() const {
    const double row =
        textWidth(metricValueFont(), value) + (unit.isEmpty() ? 0 : 4 + textWidth(captionSemibold(), unit));
    return 24 + std::max(textWidth(smallLabelFont(), title), row);
}

// The gap between title and value is 3 here, and paint uses the same 3 to place the value row.
double SummaryMetric::height() const {
    return 9 + lineHeight(smallLabelFont()) + 3 + lineHeight(metricValueFont()) + 9;
}

void SummaryMetric::paint(QPainter& painter, const QRectF& rect) const {
    paint::box(painter, rect, withOpacity(tint, 0.12), withOpacity(tint, 0.2));
    const double inner = rect.width() - 24;
    paint::drawLine(painter, {rect.left() + 12, rect.top() + 9}, inner, smallLabelFont(),
                    TextColor::secondary(), title);
    paintValueAndUnit(painter, {rect.left() + 12, rect.top() + 9 + lineHeight(smallLabelFont()) + 3}, inner,
                      metricValueFont(), value, unit);
}

FitArrangement arrangeToFit(const std::vector<double>& idealWidths, const std::vector<double>& heights,
                            double width, double spacing) {
    FitArrangement arrangement;
    // Surplus entries of the longer list are ignored, so the result holds one frame for each
    // complete pair.
    const std::size_t count = std::min(idealWidths.size(), heights.size());
    // Without this return, count - 1 below would wrap around to a huge unsigned number. An empty
    // list gives no frames and height 0.
    if (count == 0) return arrangement;
    double needed = spacing * static_cast<double>(count - 1);
    for (std::size_t i = 0; i < count; ++i) needed += idealWidths[i];
    // The sum is tested, not each share, and an exact fit counts. Ideal widths of 60, 80 and 100
    // with spacing 10 need 260: at 260 they stand side by side with 80 each, at 259 they are
    // stacked.
    arrangement.sideBySide = needed <= width;
    if (arrangement.sideBySide) {
        // Whole pixels, the last item taking what rounding leaves, so outlines stay crisp.
        const double share = std::floor((width - spacing * static_cast<double>(count - 1)) / count);
        const double tallest = *std::max_element(heights.begin(), heights.begin() + static_cast<long>(count));
        double x = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // For three items in a width of 100 with spacing 10, share is floor(80 / 3) = 26; the
            // items start at 0, 36 and 72, and the last takes 28 to end exactly at 100.
            const double w = i + 1 == count ? width - x : share;
            // Each frame gets the tallest height, so the outlines in a row line up at the bottom
            // too.
            arrangement.frames.emplace_back(x, 0, w, tallest);
            x += w + spacing;
        }
        arrangement.height = tallest;
    } else {
        double y = 0;
        for (std::size_t i = 0; i < count; ++i) {
            arrangement.frames.emplace_back(0, y, width, heights[i]);
            y += heights[i] + spacing;
        }
        // Takes back the spacing added after the last item: heights 30 and 40 with spacing 10
        // leave y at 90, and the height is 80.
        arrangement.height = y - spacing;
    }
    return arrangement;
}

// --- running explanation -------------------------------------------------------------------

namespace {
QFont calloutFont() {
    return styledFont(TextStyle::callout);
}
}  // namespace

// Both height and paint call this, so they agree on whether there is a card row. The buffers are
// bounded by their size: an overlong number would be cut off, not written past the end.
std::vector<LiveStat> RunningExplanation::liveStats() const {
    if (!visualStats) return {};
    char fps[48];
    char range[96];
    std::snprintf(fps, sizeof fps, "%.1f", visualStats->averageFPS);
    std::snprintf(range, sizeof range, "%.1f / %.1f", visualStats->minFPS, visualStats->maxFPS);
    return {LiveStat{"FPS", fps}, LiveStat{"Frames", QString::number(visualStats->frames)},
            LiveStat{"Min/Max", range}};
}

QString RunningExplanation::timeText() const {
    return qtext(secondsText(elapsed) + " / " + secondsText(target));
}

// Must be asked with the width of the rectangle later given to paint, since that width decides
// both the line breaks of the explanation and whether the cards stand in a row or a stack.
double RunningExplanation::height(double width) const {
    const double inner = width - 24;
    double h = 12 + paint::labelHeight(captionSemibold()) + 10 + paint::kProgressBarHeight + 10 +
               paint::wrapText(calloutFont(), qtext(runningExplanation(id)), inner).height;
    const auto stats = liveStats();
    // The gap above the cards belongs to them: without statistics neither is counted, and paint
    // skips both as well.
    if (!stats.empty()) h += 10 + arrangeCardsToFit(stats, inner, 10).height;
    return h + 12;
}

void RunningExplanation::paint(QPainter& painter, const QRectF& rect) const {
    const QColor tint = paint::categoryColor(category(id));
    paint::box(painter, rect, withOpacity(tint, 0.1), withOpacity(tint, 0.24));
    const double left = rect.left() + 12;
    const double inner = rect.width() - 24;
    double y = rect.top() + 12;
    const QFont labelFont = captionSemibold();
    const double rowHeight = paint::labelHeight(labelFont);
    paint::drawLabel(painter, {left, y}, labelFont, tint, "waveform.path.ecg", "Now testing", tint);
    const QString time = timeText();
    const double timeWidth = textWidth(captionDigits(QFont::DemiBold), time);
    // Right-aligned by starting its own width before the inner edge, and centred vertically in the
    // label's row.
    paint::drawLine(
        painter, {left + inner - timeWidth, y + (rowHeight - lineHeight(captionDigits(QFont::DemiBold))) / 2},
        timeWidth, captionDigits(QFont::DemiBold), TextColor::secondary(), time);
    y += rowHeight + 10;
    paint::progressBar(painter, QRectF(left, y, inner, paint::kProgressBarHeight), progress, tint);
    y += paint::kProgressBarHeight + 10;
    const QString explanation = qtext(runningExplanation(id));
    // Wrapped with the same font and width as in height, so the text fills exactly the space that
    // was reserved for it.
    const auto wrapped = paint::wrapText(calloutFont(), explanation, inner);
    paint::drawWrapped(painter, QRectF(left, y, inner, wrapped.height), wrapped, TextColor::secondary(),
                       explanation);
    y += wrapped.height;
    const auto stats = liveStats();
    if (!stats.empty()) {
        y += 10;
        const auto arrangement = arrangeCardsToFit(stats, inner, 10);
        for (std::size_t i = 0; i < stats.size(); ++i) {
            // The frames come from this same list, so index i is valid in both; they are relative
            // to the group and are moved here to the card row's corner.
            stats[i].paint(painter, arrangement.frames[i].translated(left, y));
        }
    }
}

// --- empty result and the score row --------------------------------------------------------

double scoreRowHeight() {
    return lineHeight(bigScoreFont());
}

// "pts" keeps its size and the score shrinks to fit. In a width of 200 with "pts" 30 wide, the
// score has 162 at most, so "pts" starts no later than 170 and ends inside the width.
void paintScoreRow(QPainter& painter, QPointF topLeft, double width, const QString& score) {
    const QFont big = bigScoreFont();
    const double baseline = topLeft.y() + paint::ascent(big);
    const double ptsWidth = textWidth(ptsFont(), "pts");
    const QFont shown = paint::shrunkToFit(big, score, std::max(1.0, width - ptsWidth - 8), 0.5);
    paint::drawLine(painter, {topLeft.x(), baseline - paint::ascent(shown)}, width - ptsWidth - 8, shown,
                    TextColor::primary(), score);
    const double scoreWidth = std::min(textWidth(shown, score), width - ptsWidth - 8);
    paint::drawOnBaseline(painter, {topLeft.x() + scoreWidth + 8, baseline}, ptsFont(),
                          TextColor::secondary(), "pts");
}

QString EmptyResult::caption() const {
    return state == TestRunState::running ? QStringLiteral("measuring") : qtext(subtitle(id));
}

double EmptyResult::height() const {
    return scoreRowHeight() + 12 + paint::labelHeight(calloutFont());
}

void EmptyResult::paint(QPainter& painter, const QRectF& rect) const {
    // The dashes go through the same row as a real score, so scoreRowHeight holds for both and the
    // caption below starts at a fixed offset.
    paintScoreRow(painter, rect.topLeft(), rect.width(), "--");
    const QColor tint = paint::categoryColor(category(id));
    paint::drawLabel(painter, {rect.left(), rect.top() + scoreRowHeight() + 12}, calloutFont(),
                     TextColor::secondary(), icon(id), caption(), tint);
}

}  // namespace tallyforge::ui
