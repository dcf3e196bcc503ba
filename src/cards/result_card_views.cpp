/*
 * Turns the result data held by a card view into a fixed-size picture, in two passes: layout()
 * measures named blocks and stacks them, then paint() draws each block into the rectangle it was
 * given. Both passes build their texts and metrics through the same helper functions, so the space
 * reserved matches what is drawn; a change to one pass usually needs its twin in the other.
 * layout() retries with tighter spacing until the body ends above the footer, and paint() clips
 * the body there. The block names are the only link between the passes, so they must be spelled
 * alike in both. cardSize() and paintCard() pick the right view from the content variant.
 */
#include "cards/result_card_views.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "assets/symbol_icons.h"
#include "cards/card_text.h"
#include "cards/result_card_blocks.h"
#include "cards/result_card_palette.h"
#include "model/text_rules.h"

namespace tallyforge::cards {
namespace {

using P = ResultCardPalette;

// Margin on all four sides: the first block starts at y = 44, the footer ends 44 above the bottom
// edge, and each block is 88 narrower than the card.
constexpr double kPadding = 44;
// Tried in order until the content fits; the last one cuts what still does not.
constexpr CardSpacing kSpacingLadder[] = {designSpacing, {16, 5, 4}, {12, 3, 2}};

// Stacks blocks from the top, `spacing.items` apart, and puts the footer at the bottom edge.
class ColumnStack {
public:
    ColumnStack(QSize size, double spacing) : size_(size), spacing_(spacing), y_(kPadding) {}
    double width() const { return size_.width() - 2 * kPadding; }
    double left() const { return kPadding; }

    // Spacing goes in front of every block but the first, so no gap trails the last one. With
    // spacing 16, a first block 100 tall covers 44 to 144 and the next starts at 160. Nothing is
    // checked against the card's height here; fits() does that later.
    QRectF add(CardLayout& layout, const QString& name, double height) {
        if (!layout.blocks.empty()) y_ += spacing_;
        const QRectF rect(kPadding, y_, width(), height);
        layout.blocks.push_back({name, rect});
        y_ += height;
        return rect;
    }

    // Call once, after the last add(). The footer is placed from the bottom edge, regardless of
    // how far the stack has grown, and the body may reach down to one spacing above it. With a
    // footer 20 tall and spacing 16, the clip ends 44 + 20 + 16 = 80 pixels above the card's
    // bottom. The clamp keeps the clip's height from going negative on a very short card.
    void finish(CardLayout& layout) {
        const double footerHeight = ResultCardFooter{}.height();
        const double footerTop = size_.height() - kPadding - footerHeight;
        layout.bodyClip = QRectF(0, 0, size_.width(), std::max(0.0, footerTop - spacing_));
        layout.blocks.push_back(
            {QStringLiteral("footer"), QRectF(kPadding, footerTop, width(), footerHeight)});
    }

private:
    QSize size_;
    double spacing_;
    // Bottom of the last block added, or the top margin while there is none.
    double y_;
};

QString cardValue(const MeasurementLine& line) {
    return qt(line.cardValue());
}

// --- benchmark card hero --------------------------------------------------------------------

constexpr double kHeroRightWidth = 430;
constexpr double kHeroSpacing = 24;
constexpr double kHeroMinGap = 20;
constexpr double kHeroColumnSpacing = 13;

QFont heroLabelFont() {
    return cardFont(21, QFont::DemiBold);
}
QFont heroTitleFont() {
    return cardFont(54, QFont::Bold, CardDesign::rounded);
}
QFont heroSubtitleFont() {
    return cardFont(22, QFont::DemiBold);
}
QFont heroScoreFont() {
    return cardFont(76, QFont::Bold, CardDesign::rounded);
}
QFont heroPointsFont() {
    return cardFont(20, QFont::DemiBold);
}

// The measured texts of the benchmark hero: a left column with category label, title, subtitle and
// pills, and a right column with the score above its unit. layout() uses only the height, while
// painting draws from the same measurements.
struct BenchmarkHero {
    double leftWidth;
    FittedLine title;
    WrappedText subtitle;
    std::vector<ResultStatusPill> pills;
    FittedLine score;
    FittedLine points;

    // Adds up the same steps paintBenchmarkHero() takes downwards, with 13 pixels between the four
    // parts. Change the two together, or the pills run into the metrics row below.
    double leftHeight() const {
        const double pillHeight = pills.empty() ? 0 : pills.front().height();
        return lineHeight(heroLabelFont()) + kHeroColumnSpacing + title.height + kHeroColumnSpacing +
               subtitle.height() + kHeroColumnSpacing + pillHeight;
    }
    // The 4 is the gap between score and unit, repeated where the unit is painted.
    double rightHeight() const { return score.height + 4 + points.height; }
    double height() const { return std::max(leftHeight(), rightHeight()); }
};

// The status pill always comes first, so the list is never empty. The second pill depends on the
// wording of the outcome's detail text: any text containing "accuracy mode", in upper or lower
// case, adds it.
std::vector<ResultStatusPill> pillsFor(const BenchmarkOutcome& outcome) {
    std::vector<ResultStatusPill> pills{{statusWord(outcome.status), statusTint(outcome.status)}};
    if (qt(outcome.detail).contains(QStringLiteral("Accuracy Mode"), Qt::CaseInsensitive)) {
        pills.push_back({QStringLiteral("Accuracy Mode"), CardSystemColor::green()});
    }
    return pills;
}

BenchmarkHero benchmarkHero(const BenchmarkResultCardView& view, double width) {
    // The right column has a fixed width and the left one takes what remains after two spacings
    // and the minimum gap. At a width of 1112 that is 1112 - 430 - 48 - 20 = 614. A width below
    // 498 gives 0 instead of a negative number.
    const double leftWidth = std::max(0.0, width - kHeroRightWidth - 2 * kHeroSpacing - kHeroMinGap);
    return {leftWidth,
            fitLine(qt(title(view.id)), heroTitleFont(), leftWidth, 0.72),
            wrapText(qt(subtitle(view.id)), heroSubtitleFont(), leftWidth),
            pillsFor(view.outcome),
            fitLine(qt(scoreText(view.outcome.score)), heroScoreFont(), kHeroRightWidth, 0.68),
            fitLine(QStringLiteral("Tallyforge points"), heroPointsFont(), kHeroRightWidth)};
}

void paintBenchmarkHero(QPainter& painter, const BenchmarkResultCardView& view, const QRectF& rect) {
    // Measured again from the block's width, which is the width layout() used, so the line breaks
    // and heights come out the same.
    const BenchmarkHero hero = benchmarkHero(view, rect.width());
    const BenchmarkCategory group = category(view.id);
    const QColor tint = categoryColor(group);
    double y = rect.top();
    const double x = rect.left();

    const QFont labelFont = heroLabelFont();
    // The icon's box follows the label's font: at a pixel size of 21, 26.25 rounds to 26, and the
    // text starts 26 + 7 = 33 pixels in. The label is fitted to the left column less those same 33
    // pixels.
    const double iconWidth = std::round(labelFont.pixelSize() * 1.25);
    const FittedLine label = fitLine(categoryLabel(group), labelFont, hero.leftWidth - iconWidth - 7);
    assets::drawSymbol(painter, QRectF(x, y, iconWidth, label.height), categoryCardIcon(group), tint,
                       labelFont.pixelSize());
    drawLine(painter, label, x + iconWidth + 7, y, label.width, tint);
    y += label.height + kHeroColumnSpacing;

    drawLine(painter, hero.title, x, y, hero.leftWidth, P::text());
    y += hero.title.height + kHeroColumnSpacing;
    drawWrapped(painter, hero.subtitle, x, y, P::secondary());
    y += hero.subtitle.height() + kHeroColumnSpacing;
    // Pills run from left to right, 10 pixels apart, and are not wrapped onto a second line.
    double pillX = x;
    for (const auto& pill : hero.pills) {
        pill.paint(painter, QPointF(pillX, y));
        pillX += pill.width() + 10;
    }

    // The right column is anchored to the block's right edge and starts at its top, independent of
    // the heights in the left column.
    const double rightLeft = rect.right() - kHeroRightWidth;
    drawLine(painter, hero.score, rightLeft, rect.top(), kHeroRightWidth, P::text(), true);
    drawLine(painter, hero.points, rightLeft, rect.top() + hero.score.height + 4, kHeroRightWidth,
             P::secondary(), true);
}

// Builds the row from the view alone, so layout() can measure it and paint() can draw it without
// keeping it in between. It holds four metrics, or three when the outcome has no secondary
// measurement.
ResultCardMetricRow benchmarkMetrics(const BenchmarkResultCardView& view) {
    const BenchmarkOutcome& o = view.outcome;
    ResultCardMetricRow row;
    row.metrics.push_back({qt(o.primary.label), cardValue(o.primary), categoryColor(category(view.id))});
    if (o.secondary) {
        row.metrics.push_back(
            {qt(o.secondary->label), cardValue(*o.secondary), withOpacity(Qt::white, 0.82)});
    }
    row.metrics.push_back({QStringLiteral("Duration"),
                           qt(BenchmarkRunner::format(o.duration, 2)) + QLatin1Char('s'),
                           CardSystemColor::cyan()});
    row.metrics.push_back({QStringLiteral("CPU / GPU"),
                           temperatureText(view.temperature.cpuCelsius) + QStringLiteral(" / ") +
                               temperatureText(view.temperature.gpuCelsius),
                           CardSystemColor::orange()});
    return row;
}

// Shared by layout() and paint(). The height reserved is right only if both pass the same width,
// so contentRect() has to leave exactly the block's width less twice the panel's padding.
WrappedText detailText(const BenchmarkOutcome& outcome, double width) {
    return wrapText(qt(outcome.detail), cardFont(22, QFont::Medium), width, 4);
}

const QString kPrivacyLine = QStringLiteral("Local result. No analytics or background upload.");

// The workload panel's two texts, one under the other. The 9-pixel gap in height() is repeated
// where the privacy line is painted, so both must change together.
struct WorkloadText {
    WrappedText explanation;
    WrappedText privacy;
    double height() const { return explanation.height() + 9 + privacy.height(); }
};

WorkloadText workloadText(BenchmarkID id, double width) {
    return {wrapText(qt(runningExplanation(id)), cardFont(18, QFont::Medium), width, 3),
            wrapText(kPrivacyLine, cardFont(15, QFont::DemiBold), width)};
}

// --- global card hero -----------------------------------------------------------------------

QFont globalTitleFont() {
    return cardFont(48, QFont::Bold, CardDesign::rounded);
}
QFont globalSubtitleFont() {
    return cardFont(22, QFont::DemiBold);
}
QFont globalScoreFont() {
    return cardFont(78, QFont::Bold, CardDesign::rounded);
}
QFont globalPointsFont() {
    return cardFont(24, QFont::DemiBold);
}
const QString kGlobalTitle = QStringLiteral("Global Benchmark Result");
const QString kGlobalSubtitle = QStringLiteral("Total score with all available benchmark results");
constexpr double kPointsSpacing = 8;

// The hero row stands on one baseline: that of the subtitle, the score and "pts".
struct GlobalHero {
    FittedLine title;
    FittedLine subtitle;
    FittedLine score;
    FittedLine points;
    double baseline;  // from the row's top
    double height;
};

// The switch has no default label, so a compiler that checks enum switches can point out a newly
// added word. The return after it covers a value outside the enumerators, which then reads as an
// error in red.
QColor stabilityColour(StabilityWord word) {
    switch (word) {
        case StabilityWord::stable:
            return CardSystemColor::green();
        case StabilityWord::slowsDown:
            return CardSystemColor::yellow();
        case StabilityWord::scoreVaries:
        case StabilityWord::computationError:
            return CardSystemColor::red();
    }
    return CardSystemColor::red();
}

// Sizes the row in two steps: the texts on the left claim their natural width first and the score
// is fitted into the rest, then all parts are set on a common baseline.
GlobalHero globalHero(const SuiteSummaryCardView& view, double width) {
    const QString title = globalHeroTitle(view);
    const QString subtitle = globalHeroSubtitle(view);
    const QFontMetricsF pointsMetrics(globalPointsFont());
    const double pointsWidth = pointsMetrics.horizontalAdvance(QStringLiteral("pts"));
    const QFontMetricsF titleMetrics(globalTitleFont());
    const QFontMetricsF subtitleMetrics(globalSubtitleFont());
    // The wider of the two left lines decides, measured before any fitting, since the score may
    // not reach under either of them.
    const double leftNatural =
        std::max(titleMetrics.horizontalAdvance(title), subtitleMetrics.horizontalAdvance(subtitle));
    // With a width of 1112, left texts 600 wide and "pts" 40 wide, the score gets 1112 - 600 - 20
    // - 8 - 40 = 444. The clamp gives 0 when the left texts use up the row.
    const double scoreRoom = std::max(0.0, width - leftNatural - kHeroMinGap - kPointsSpacing - pointsWidth);
    GlobalHero hero{fitLine(title, globalTitleFont(), width),
                    fitLine(subtitle, globalSubtitleFont(), width),
                    fitLine(qt(scoreText(view.globalScore)), globalScoreFont(), scoreRoom, 0.6),
                    fitLine(QStringLiteral("pts"), globalPointsFont(), pointsWidth),
                    0,
                    0};
    // The subtitle's baseline if the title started at the row's top. A title 58 high and a
    // subtitle ascent of 21 give 58 + 10 + 21 = 89.
    const double leftBaseline = hero.title.height + 10 + hero.subtitle.ascent;
    // The deepest of the candidates wins, so nothing rises above the row's top. A score ascent of
    // 75 leaves the baseline at 89, while one of 95 moves it to 95.
    hero.baseline = std::max({leftBaseline, hero.score.ascent, hero.points.ascent});
    // Room under the baseline for the part that hangs lowest, so descenders stay inside the block.
    const double below =
        std::max({hero.subtitle.height - hero.subtitle.ascent, hero.score.height - hero.score.ascent,
                  hero.points.height - hero.points.ascent});
    hero.height = hero.baseline + below;
    return hero;
}

// Places everything from the baseline outwards: the subtitle on it, the title 10 pixels above the
// subtitle. When the score's ascent sets the baseline, the left texts move down with it; with
// baseline 95, subtitle ascent 21 and title height 58, the title starts at 95 - 21 - 10 - 58 = 6.
void paintGlobalHero(QPainter& painter, const SuiteSummaryCardView& view, const QRectF& rect) {
    const GlobalHero hero = globalHero(view, rect.width());
    const double baseline = rect.top() + hero.baseline;
    const double subtitleTop = baseline - hero.subtitle.ascent;
    drawLine(painter, hero.title, rect.left(), subtitleTop - 10 - hero.title.height, rect.width(), P::text());
    // A stability test's verdict in its colour, as the window shows it.
    drawLine(painter, hero.subtitle, rect.left(), subtitleTop, rect.width(),
             view.stability ? stabilityColour(view.stability->word) : P::secondary());
    // The right side is built from right to left: "pts" ends at the edge and the score ends 8
    // pixels before it, so a shorter score leaves its free space on the left.
    const double pointsLeft = rect.right() - hero.points.width;
    drawLine(painter, hero.points, pointsLeft, baseline - hero.points.ascent, hero.points.width,
             P::secondary());
    const double scoreRight = pointsLeft - kPointsSpacing;
    drawLine(painter, hero.score, scoreRight - hero.score.width, baseline - hero.score.ascent,
             hero.score.width, P::text());
}

// Counts only benchmarks that have an entry in the map; one without an entry counts towards no
// state.
int countState(const std::map<BenchmarkID, BenchmarkRowState>& rows, TestRunState state) {
    return static_cast<int>(std::count_if(
        rows.begin(), rows.end(), [state](const auto& entry) { return entry.second.state == state; }));
}

// "Completed" is measured against the number of all benchmarks, not the number of rows. With five
// rows done and one skipped, the card shows 5 over benchmarkCount, then "1/0" for skipped and
// failed.
ResultCardMetricRow globalMetrics(const SuiteSummaryCardView& view) {
    const auto number = [](int value) { return QString::number(value); };
    ResultCardMetricRow row;
    row.metrics = {
        {QStringLiteral("Completed"),
         number(countState(view.rows, TestRunState::done)) + QLatin1Char('/') +
             number(static_cast<int>(benchmarkCount)),
         CardSystemColor::green()},
        {QStringLiteral("Skipped / Failed"),
         number(countState(view.rows, TestRunState::skipped)) + QLatin1Char('/') +
             number(countState(view.rows, TestRunState::failed)),
         CardSystemColor::yellow()},
        {QStringLiteral("Duration"), runDurationText(view.summary.duration), withOpacity(Qt::white, 0.82)},
        {QStringLiteral("Peak CPU"), temperatureText(view.summary.peakCPU), CardSystemColor::orange()},
        {QStringLiteral("Peak GPU"), temperatureText(view.summary.peakGPU), CardSystemColor::cyan()},
    };
    return row;
}

// Walks the full list of benchmarks rather than the map, so the table keeps the same order and row
// count for each run. A benchmark without an entry gets a default row state. The padding comes
// from the spacing being tried, which is how a tighter step also makes the rows lower.
std::vector<ResultCardBenchmarkRow> tableRows(const SuiteSummaryCardView& view, const CardSpacing& spacing) {
    std::vector<ResultCardBenchmarkRow> rows;
    for (BenchmarkID id : allBenchmarkIDs) {
        const auto found = view.rows.find(id);
        rows.push_back(
            {id, found == view.rows.end() ? BenchmarkRowState{} : found->second, spacing.rowPadding});
    }
    return rows;
}

// There is a gap before every row, including the first one under the header, just as paint()
// advances. A header of 20 and three rows of 30 with a gap of 5 need 20 + 3 * 35 = 125.
double tableHeight(const std::vector<ResultCardBenchmarkRow>& rows, const CardSpacing& spacing) {
    double height = ResultCardBenchmarkTableHeader{}.height();
    for (const auto& row : rows) height += spacing.rowGap + row.height();
    return height;
}

template <class Build>
CardLayout firstFitting(Build build) {
    // Holds the latest attempt. If no step of the ladder fits, the tightest layout is returned
    // although it overflows, and the clip in paint() cuts it.
    CardLayout layout;
    for (const CardSpacing& spacing : kSpacingLadder) {
        layout = build(spacing);
        if (layout.fits()) break;
    }
    return layout;
}

}  // namespace

bool CardLayout::fits() const {
    for (const auto& block : blocks) {
        if (block.name != QStringLiteral("footer") && block.rect.bottom() > bodyClip.bottom() + 1e-6)
            return false;
    }
    return true;
}

// Returns the first block of that name, or null. The pointer refers into `blocks`, so it is good
// only while this layout exists and the vector is left unchanged.
const CardBlock* CardLayout::find(const QString& name) const {
    for (const auto& block : blocks) {
        if (block.name == name) return &block;
    }
    return nullptr;
}

// Drops the seconds together with the separator before them: "HH:mm:ss" becomes "HH:mm", and
// "h:mm:ss AP" becomes "h:mm AP".
QString shortTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[.:]?s+")));
    return format.trimmed();
}

QString generatedText(const QDateTime& when, const QLocale& locale) {
    // An abbreviated date: the locale's long date without the weekday, its month abbreviated.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removes the weekday and whatever follows it up to the next pattern letter: "dddd, MMMM d,
    // yyyy" becomes "MMMM d, yyyy". A day written as "d" or "dd" is untouched because four are
    // required.
    format.remove(QRegularExpression(QStringLiteral("d{4}[^dMyh]*")));
    // Shortens the month's name in place, so the locale's own order of day, month and year is
    // kept: "MMMM d, yyyy" becomes "MMM d, yyyy".
    format.replace(QRegularExpression(QStringLiteral("M{4}")), QStringLiteral("MMM"));
    format = format.trimmed();
    const QString date = locale.toString(when.date(), format);
    const QString time = locale.toString(when.time(), shortTimeFormat(locale));
    const QString joiner =
        locale.language() == QLocale::English ? QStringLiteral(" at ") : QStringLiteral(" ");
    return QStringLiteral("Generated ") + date + joiner + time;
}

// Runs the card's own metric builder on a throwaway view, so the titles cannot drift from those
// painted. The benchmark chosen here affects only a tint, never a title.
std::vector<QString> benchmarkMetricTitles(const BenchmarkOutcome& outcome) {
    std::vector<QString> titles;
    for (const auto& metric : benchmarkMetrics({BenchmarkID::cpuInteger, outcome, {}, {}, {}, {}}).metrics) {
        titles.push_back(metric.title);
    }
    return titles;
}

std::vector<QString> benchmarkPillTexts(const BenchmarkOutcome& outcome) {
    std::vector<QString> texts;
    for (const auto& pill : pillsFor(outcome)) texts.push_back(pill.text);
    return texts;
}

QString globalHeroTitle(const SuiteSummaryCardView& view) {
    return view.stability ? QStringLiteral("Stability Test") : kGlobalTitle;
}

// The two arg() calls apply to the literal alone, not to the verdict placed in front of it, so a
// percent sign in the verdict would not be taken for a placeholder. One loop reads "after 1 loop";
// other counts, 0 included, read "loops".
QString globalHeroSubtitle(const SuiteSummaryCardView& view) {
    if (!view.stability) return kGlobalSubtitle;
    const int loops = view.stability->loops;
    return qt(stabilityWordText(view.stability->word)) +
           QStringLiteral(" after %1 %2")
               .arg(loops)
               .arg(loops == 1 ? QStringLiteral("loop") : QStringLiteral("loops"));
}

// NaN, infinity, zero and negative durations all read "0.0s". From 60 seconds on the value is in
// minutes, so 90 is formatted as 1.5 with an "m"; there is no step to hours.
QString runDurationText(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return QStringLiteral("0.0s");
    if (seconds >= 60) return qt(BenchmarkRunner::format(seconds / 60, 1)) + QLatin1Char('m');
    return qt(BenchmarkRunner::format(seconds, 1)) + QLatin1Char('s');
}

// The order of the add() calls is the order on the card from top to bottom. Each block's height is
// measured afresh for every spacing tried, and the spacing is stored in the layout so that it
// travels with the rectangles.
CardLayout BenchmarkResultCardView::layout() const {
    return firstFitting([this](const CardSpacing& spacing) {
        CardLayout layout;
        layout.spacing = spacing;
        ColumnStack stack(size, spacing.items);
        const double width = stack.width();
        stack.add(layout, QStringLiteral("header"), ResultCardHeader{}.height(width));
        stack.add(layout, QStringLiteral("hero"), benchmarkHero(*this, width).height());
        stack.add(layout, QStringLiteral("metrics"), benchmarkMetrics(*this).height(width));
        const ResultCardPanel detail{QStringLiteral("Benchmark Detail")};
        // The text width inside a panel: the padding of 20 is taken off on both sides, so 40 in
        // all.
        const double panelInner = width - 2 * ResultCardPanel::padding;
        stack.add(layout, QStringLiteral("detail"), detail.height(detailText(outcome, panelInner).height()));
        stack.add(layout, QStringLiteral("hardware"), ResultCardHardwareStrip{hardware}.height(width));
        const ResultCardPanel workload{QStringLiteral("Workload")};
        stack.add(layout, QStringLiteral("workload"), workload.height(workloadText(id, panelInner).height()));
        stack.finish(layout);
        return layout;
    });
}

void BenchmarkResultCardView::paint(QPainter& painter) const {
    const CardLayout placed = layout();
    // Filled before the clip is set, so the background also covers the margins and the footer's
    // area.
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), P::background());
    // Saves the unclipped state. The footer lies outside the body's clip and would be cut away if
    // it were painted before the matching restore().
    painter.save();
    painter.setClipRect(placed.bodyClip);
    const QColor accent = categoryColor(category(id));
    // Dispatches by name; the footer's block matches no branch here and is drawn after the loop. A
    // block added in layout() without a branch here would leave an empty space on the card.
    for (const auto& block : placed.blocks) {
        if (block.name == QStringLiteral("header")) {
            ResultCardHeader{QStringLiteral("Tallyforge Result Card"), generatedText(generatedAt, locale),
                             accent}
                .paint(painter, block.rect);
        } else if (block.name == QStringLiteral("hero")) {
            paintBenchmarkHero(painter, *this, block.rect);
        } else if (block.name == QStringLiteral("metrics")) {
            benchmarkMetrics(*this).paint(painter, block.rect);
        } else if (block.name == QStringLiteral("detail")) {
            const ResultCardPanel panel{QStringLiteral("Benchmark Detail")};
            panel.paint(painter, block.rect);
            const QRectF content = panel.contentRect(block.rect);
            drawWrapped(painter, detailText(outcome, content.width()), content.left(), content.top(),
                        P::secondary());
        } else if (block.name == QStringLiteral("hardware")) {
            ResultCardHardwareStrip{hardware}.paint(painter, block.rect);
        } else if (block.name == QStringLiteral("workload")) {
            const ResultCardPanel panel{QStringLiteral("Workload")};
            panel.paint(painter, block.rect);
            const QRectF content = panel.contentRect(block.rect);
            const WorkloadText text = workloadText(id, content.width());
            drawWrapped(painter, text.explanation, content.left(), content.top(), P::secondary());
            drawWrapped(painter, text.privacy, content.left(), content.top() + text.explanation.height() + 9,
                        P::muted());
        }
    }
    painter.restore();
    if (const CardBlock* footer = placed.find(QStringLiteral("footer")))
        ResultCardFooter{}.paint(painter, footer->rect);
}

// The table is the block that gains most from a tighter step, since both its row gap and its row
// padding shrink with it. It therefore has to be measured with the spacing being tried, not with a
// fixed one.
CardLayout SuiteSummaryCardView::layout() const {
    return firstFitting([this](const CardSpacing& spacing) {
        CardLayout layout;
        layout.spacing = spacing;
        ColumnStack stack(size, spacing.items);
        const double width = stack.width();
        stack.add(layout, QStringLiteral("header"), ResultCardHeader{}.height(width));
        stack.add(layout, QStringLiteral("hero"), globalHero(*this, width).height);
        stack.add(layout, QStringLiteral("metrics"), globalMetrics(*this).height(width));
        stack.add(layout, QStringLiteral("hardware"), ResultCardHardwareStrip{hardware}.height(width));
        stack.add(layout, QStringLiteral("table"),
                  ResultCardPanel{QStringLiteral("All Benchmark Results")}.height(
                      tableHeight(tableRows(*this, spacing), spacing)));
        stack.finish(layout);
        return layout;
    });
}

void SuiteSummaryCardView::paint(QPainter& painter) const {
    const CardLayout placed = layout();
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), P::background());
    painter.save();
    painter.setClipRect(placed.bodyClip);
    for (const auto& block : placed.blocks) {
        if (block.name == QStringLiteral("header")) {
            ResultCardHeader{QStringLiteral("Tallyforge Global Result Card"),
                             generatedText(generatedAt, locale), CardSystemColor::cyan()}
                .paint(painter, block.rect);
        } else if (block.name == QStringLiteral("hero")) {
            paintGlobalHero(painter, *this, block.rect);
        } else if (block.name == QStringLiteral("metrics")) {
            globalMetrics(*this).paint(painter, block.rect);
        } else if (block.name == QStringLiteral("hardware")) {
            ResultCardHardwareStrip{hardware}.paint(painter, block.rect);
        } else if (block.name == QStringLiteral("table")) {
            const ResultCardPanel panel{QStringLiteral("All Benchmark Results")};
            panel.paint(painter, block.rect);
            const QRectF content = panel.contentRect(block.rect);
            const double tableWidth = resultCardTableWidth();
            // Centres the fixed-width table in the panel: content 1000 wide and a table 960 wide
            // leave 20 on each side.
            const double left = content.left() + (content.width() - tableWidth) / 2;
            const ResultCardBenchmarkTableHeader header;
            double y = content.top();
            header.paint(painter, QRectF(left, y, tableWidth, header.height()));
            y += header.height();
            // Uses the spacing the layout settled on. Rows built with another step would have
            // other heights and no longer fill the space reserved by tableHeight().
            for (const auto& row : tableRows(*this, placed.spacing)) {
                y += placed.spacing.rowGap;
                row.paint(painter, QRectF(left, y, tableWidth, row.height()));
                y += row.height();
            }
        }
    }
    painter.restore();
    if (const CardBlock* footer = placed.find(QStringLiteral("footer")))
        ResultCardFooter{}.paint(painter, footer->rect);
}

// The size belongs to the view's type, not to its data, so it is read as a static member. decay_t
// strips the const reference from the deduced type, which could not be followed by "::" otherwise.
QSize cardSize(const ResultCardContent& content) {
    return std::visit([](const auto& view) { return std::decay_t<decltype(view)>::size; }, content);
}

// Draws at the painter's current origin, in the coordinates of cardSize(); the caller supplies a
// surface of that size.
void paintCard(QPainter& painter, const ResultCardContent& content) {
    std::visit([&painter](const auto& view) { view.paint(painter); }, content);
}

}  // namespace tallyforge::cards
