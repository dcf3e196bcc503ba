/*
 * Draws the blocks a result card is stacked from, such as the title bar, tinted tiles, titled
 * panels and the rows of the benchmark table. Each block reports its height first, so that a
 * caller can reserve a rectangle, and then paints itself into the rectangle it is given. Nothing
 * is kept between the two steps: both work from the same font functions and spacing constants, so
 * a padding or font changed in one must be changed in the other or text leaves its box. Text is
 * first fitted or wrapped to a width and then drawn, while backgrounds go through one shared box
 * painter. The table's header and rows share one list of columns, which keeps titles above their
 * cells.
 */
#include "cards/result_card_blocks.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "assets/app_icon.h"
#include "assets/symbol_icons.h"
#include "cards/card_text.h"
#include "cards/result_card_palette.h"
#include "model/text_rules.h"

namespace tallyforge::cards {
namespace {

using P = ResultCardPalette;

// An icon beside a label (the cards' "Label" with a symbol): the glyph box is a little wider
// than the text size, 7 pixels before the text.
constexpr double kLabelIconGap = 7;
// Rounded to whole pixels, halves upwards: the footer's 14 pixel font gives 17.5, so an 18 pixel
// wide glyph box.
double labelIconWidth(double pixels) {
    return std::round(pixels * 1.25);
}

// Draws the glyph and then the text, fitted into what the icon and gap leave of `maxWidth`; when
// they leave nothing, the text width is clamped to 0 instead of going negative. Returns the width
// really taken, which is less than `maxWidth` for a short text.
double drawIconLabel(QPainter& painter, std::string_view icon, const QString& text, const QFont& font,
                     const QColor& color, double x, double top, double maxWidth) {
    const double iconWidth = labelIconWidth(font.pixelSize());
    const FittedLine line = fitLine(text, font, std::max(0.0, maxWidth - iconWidth - kLabelIconGap));
    // The glyph box gets the height of the text line, so the symbol is centred on the same line as
    // the label.
    assets::drawSymbol(painter, QRectF(x, top, iconWidth, line.height), icon, color, font.pixelSize());
    drawLine(painter, line, x + iconWidth + kLabelIconGap, top, line.width, color);
    return iconWidth + kLabelIconGap + line.width;
}

// The fonts are functions, not constants of the namespace: those would be built before main, when
// there is no application object yet and the embedded faces are not registered. Measuring and
// painting call the same function, so they agree on the face and size.
QFont headerTitleFont() {
    return cardFont(26, QFont::Bold, CardDesign::rounded);
}
QFont headerSubtitleFont() {
    return cardFont(17, QFont::DemiBold);
}
QFont badgeFont() {
    return cardFont(20, QFont::Bold, CardDesign::rounded);
}
constexpr double kIconSide = 60;
// Used twice in the header: between icon and text, and between text and badge.
constexpr double kHeaderSpacing = 16;

// The extra 36 and 20 are padding, 18 on the left and right and 10 above and below. The header's
// paint uses the same numbers as offsets for the badge text, so they must change together.
QSizeF badgeSize() {
    const QFontMetricsF metrics(badgeFont());
    return {metrics.horizontalAdvance(QStringLiteral("Tallyforge")) + 36, metrics.height() + 20};
}

QFont pillFont() {
    return cardFont(15, QFont::Bold);
}

QFont metricTitleFont() {
    return cardFont(15, QFont::Bold);
}
// The last argument asks for digits of one width, so two values with the same number of digits
// line up.
QFont metricValueFont() {
    return cardFont(24, QFont::Bold, CardDesign::rounded, true);
}
constexpr double kMetricPadding = 18;
constexpr double kMetricSpacing = 7;
constexpr double kMetricRowSpacing = 14;

QFont hardwareTitleFont() {
    return cardFont(14, QFont::Bold);
}
QFont hardwareValueFont() {
    return cardFont(23, QFont::Bold, CardDesign::rounded);
}
QFont hardwareDetailFont() {
    return cardFont(14, QFont::DemiBold);
}
constexpr double kHardwarePadding = 18;
constexpr double kHardwareSpacing = 8;
// A floor for the whole card, padding included: 118 less twice 18 leaves 82 pixels for the three
// texts before the card starts to grow.
constexpr double kHardwareMinHeight = 118;
constexpr double kStripSpacing = 14;

QFont footerFont() {
    return cardFont(14, QFont::DemiBold);
}

QFont tableHeaderFont() {
    return cardFont(13, QFont::Bold);
}
QFont rowTitleFont() {
    return cardFont(16, QFont::Bold);
}
QFont rowCategoryFont() {
    return cardFont(12, QFont::DemiBold);
}
QFont rowStatusFont() {
    return cardFont(13, QFont::Bold);
}
QFont rowScoreFont() {
    return cardFont(16, QFont::Bold, CardDesign::rounded);
}
QFont rowMeasurementFont() {
    return cardFont(14, QFont::DemiBold);
}
// Digits of equal width keep the decimal points of this right-aligned column under each other.
QFont rowDurationFont() {
    return cardFont(14, QFont::DemiBold, CardDesign::monospaced);
}
constexpr double kColumnSpacing = 12;
constexpr double kRowHorizontalPadding = 12;
constexpr double kBarWidth = 4;
constexpr double kBarHeight = 32;
constexpr double kBarSpacing = 10;
constexpr double kRowTitleSpacing = 2;

// The taller of the colour bar and the two-line title stack decides, so neither sticks out of the
// row's padding if a font size changes.
double rowContentHeight() {
    return std::max(kBarHeight,
                    lineHeight(rowTitleFont()) + kRowTitleSpacing + lineHeight(rowCategoryFont()));
}

struct RowStatus {
    QString text;
    QColor color;
};

// Word and colour for the status cell. Only a running test takes the colour of its category; the
// other states have the same colour in each category.
RowStatus rowStatus(BenchmarkID id, TestRunState state) {
    switch (state) {
        case TestRunState::idle:
            return {QStringLiteral("Not Run"), P::muted()};
        case TestRunState::running:
            return {QStringLiteral("Running"), categoryColor(category(id))};
        case TestRunState::done:
            return {QStringLiteral("Complete"), CardSystemColor::green()};
        case TestRunState::skipped:
            return {QStringLiteral("Skipped"), CardSystemColor::yellow()};
        case TestRunState::failed:
            return {QStringLiteral("Failed"), CardSystemColor::red()};
    }
    // Reached only by a value outside the enumeration; gives an empty text and an invalid colour.
    // Without a default case in the switch, compilers can warn when a new state is not handled.
    return {};
}

}  // namespace

// Passes the length along because a string_view need not end in a zero byte. The result owns its
// characters, so it may outlive `text`.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The fill is laid down first and the outline over it, so a translucent outline blends with the
// fill beneath. Saving and restoring the painter keeps the pen, brush and antialiasing setting of
// the caller.
void paintBox(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& outline) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect, fill);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the path moves in by half a pixel on each side.
    // For a box from 0 to 100 it runs from 0.5 to 99.5, and the stroke covers the first and last
    // pixel inside the box rather than spilling over its edge.
    painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

QString statusWord(OutcomeStatus status) {
    switch (status) {
        case OutcomeStatus::ok:
            return QStringLiteral("Ok");
        case OutcomeStatus::skipped:
            return QStringLiteral("Skipped");
        case OutcomeStatus::failed:
            return QStringLiteral("Failed");
    }
    return {};
}

// Uses the same colours as the table's status cell does for complete, skipped and failed tests, so
// change both together.
QColor statusTint(OutcomeStatus status) {
    switch (status) {
        case OutcomeStatus::ok:
            return CardSystemColor::green();
        case OutcomeStatus::skipped:
            return CardSystemColor::yellow();
        case OutcomeStatus::failed:
            return CardSystemColor::red();
    }
    return {};
}

// A missing reading and one that is NaN or infinite both read "Unavailable". The presence test
// comes first because an empty optional must not be dereferenced.
QString temperatureText(const std::optional<double>& celsius) {
    if (!celsius || !std::isfinite(*celsius)) return QStringLiteral("Unavailable");
    return qt(BenchmarkRunner::format(*celsius, 0)) + QStringLiteral(" °C");
}

QString categoryLabel(BenchmarkCategory category) {
    return qt(rawValue(category));
}

// The names are keys of the symbol table, so a new one needs an entry there. The views point at
// string literals and stay valid for the whole run.
std::string_view categoryCardIcon(BenchmarkCategory category) {
    switch (category) {
        case BenchmarkCategory::cpu:
            return "cpu";
        case BenchmarkCategory::system:
            return "gauge.with.dots.needle.bottom.50percent";
        case BenchmarkCategory::render:
            return "cube.transparent";
        case BenchmarkCategory::gpu:
            return "display";
        case BenchmarkCategory::raw:
            return "film.stack";
        case BenchmarkCategory::storage:
            return "internaldrive";
    }
    // Falls back to a real symbol name, since drawing an unknown name aborts a debug build.
    return "cpu";
}

// --- header ---------------------------------------------------------------------------------

double ResultCardHeader::height(double) const {
    const double column = lineHeight(headerTitleFont()) + 4 + lineHeight(headerSubtitleFont());
    return std::max({kIconSide, column, badgeSize().height()});
}

// Icon, text column and badge are each centred on the same middle line, so a rectangle taller than
// height() still looks balanced.
void ResultCardHeader::paint(QPainter& painter, const QRectF& rect) const {
    const double middle = rect.top() + rect.height() / 2;
    assets::paintAppIcon(painter, QRectF(rect.left(), middle - kIconSide / 2, kIconSide, kIconSide));

    const QSizeF badge = badgeSize();
    const double textLeft = rect.left() + kIconSide + kHeaderSpacing;
    // The text gets what icon, badge and two gaps leave over. In a 1000 pixel wide rectangle with
    // a 200 pixel badge it starts at 76 and has 1000 - 200 - 16 - 76 = 708 pixels; a narrower
    // header stops at 0.
    const double textWidth = std::max(0.0, rect.right() - badge.width() - kHeaderSpacing - textLeft);
    const FittedLine titleLine = fitLine(title, headerTitleFont(), textWidth);
    const FittedLine subtitleLine = fitLine(subtitle, headerSubtitleFont(), textWidth);
    const double columnTop = middle - (titleLine.height + 4 + subtitleLine.height) / 2;
    drawLine(painter, titleLine, textLeft, columnTop, textWidth, P::text());
    drawLine(painter, subtitleLine, textLeft, columnTop + titleLine.height + 4, textWidth, P::secondary());

    const QRectF badgeRect(rect.right() - badge.width(), middle - badge.height() / 2, badge.width(),
                           badge.height());
    paintBox(painter, badgeRect, withOpacity(accent, 0.12), withOpacity(accent, 0.25));
    // Taking the 36 pixels of padding off again leaves the text advance that badgeSize() measured.
    const FittedLine badgeLine = fitLine(QStringLiteral("Tallyforge"), badgeFont(), badge.width() - 36);
    drawLine(painter, badgeLine, badgeRect.left() + 18, badgeRect.top() + 10, badgeLine.width, accent);
}

// --- status pill ----------------------------------------------------------------------------

double ResultStatusPill::width() const {
    // The 24 is 12 pixels of padding on either side, and the 14 in height() is 7 above and below;
    // paint() starts the text at those offsets.
    return QFontMetricsF(pillFont()).horizontalAdvance(text) + 24;
}
double ResultStatusPill::height() const {
    return lineHeight(pillFont()) + 14;
}

void ResultStatusPill::paint(QPainter& painter, const QPointF& topLeft) const {
    const QRectF rect(topLeft, QSizeF(width(), height()));
    paintBox(painter, rect, withOpacity(tint, 0.12), withOpacity(tint, 0.25));
    const FittedLine line = fitLine(text, pillFont(), rect.width() - 24);
    drawLine(painter, line, rect.left() + 12, rect.top() + 7, line.width, tint);
}

// --- metrics --------------------------------------------------------------------------------

double ResultCardMetric::height(double) const {
    // Independent of the width: title and value are one line each, and a value that is scaled down
    // keeps the line height of its full-size font.
    return 2 * kMetricPadding + lineHeight(metricTitleFont()) + kMetricSpacing +
           lineHeight(metricValueFont());
}

void ResultCardMetric::paint(QPainter& painter, const QRectF& rect) const {
    // The tile's wash is the tint's hue at a fixed strength, however faint the value's text is.
    QColor hue = tint;
    // withOpacity multiplies the alpha a colour already has, so a tint at half strength would
    // otherwise give a wash of 0.06 instead of 0.12.
    hue.setAlpha(255);
    paintBox(painter, rect, withOpacity(hue, 0.12), withOpacity(hue, 0.25));
    const double inner = std::max(0.0, rect.width() - 2 * kMetricPadding);
    const double left = rect.left() + kMetricPadding;
    // Centres the two lines when the rectangle is taller than the tile needs; at exactly height()
    // the text starts one padding below the top.
    const double contentHeight = height(rect.width()) - 2 * kMetricPadding;
    const double top = rect.top() + (rect.height() - contentHeight) / 2;
    const FittedLine titleLine = fitLine(title, metricTitleFont(), inner);
    drawLine(painter, titleLine, left, top, inner, P::secondary());
    // A long value may shrink to 70 %, from 24 to about 17 pixels, before it is elided. The title
    // has no such allowance and is elided at full size.
    const FittedLine valueLine = fitLine(value, metricValueFont(), inner, 0.70);
    drawLine(painter, valueLine, left, top + titleLine.height + kMetricSpacing, inner, P::text());
}

// The tallest tile sets the row's height, and an empty row has height 0. A tile's height does not
// depend on its width, so the row's width can be passed on as it is.
double ResultCardMetricRow::height(double width) const {
    double tallest = 0;
    for (const auto& metric : metrics) tallest = std::max(tallest, metric.height(width));
    return tallest;
}

void ResultCardMetricRow::paint(QPainter& painter, const QRectF& rect) const {
    // Must come before the division by the number of tiles below.
    if (metrics.empty()) return;
    const auto count = static_cast<double>(metrics.size());
    // Equal shares after the gaps are taken out: four tiles in 1000 pixels have three gaps of 14,
    // which leaves (1000 - 42) / 4 = 239.5 pixels each.
    const double each = (rect.width() - kMetricRowSpacing * (count - 1)) / count;
    double x = rect.left();
    for (const auto& metric : metrics) {
        const double h = metric.height(each);
        metric.paint(painter, QRectF(x, rect.top() + (rect.height() - h) / 2, each, h));
        x += each + kMetricRowSpacing;
    }
}

// --- panel ----------------------------------------------------------------------------------

double ResultCardPanel::height(double contentHeight) const {
    // Mirrors contentRect(): a panel given exactly this height has a content rectangle of
    // `contentHeight`. The title font is spelled out here, in contentRect() and in paint(), and
    // must stay the same in all three.
    return 2 * padding + lineHeight(cardFont(16, QFont::Bold)) + titleSpacing + contentHeight;
}

// Where the caller places the content, below the title and inside the padding. A panel too small
// for its title and padding yields a size of 0, never a negative one.
QRectF ResultCardPanel::contentRect(const QRectF& rect) const {
    const double top = rect.top() + padding + lineHeight(cardFont(16, QFont::Bold)) + titleSpacing;
    return {rect.left() + padding, top, std::max(0.0, rect.width() - 2 * padding),
            std::max(0.0, rect.bottom() - padding - top)};
}

// Paints only the box and title. The fill would cover anything drawn earlier, so the content has
// to be painted after this call.
void ResultCardPanel::paint(QPainter& painter, const QRectF& rect) const {
    paintBox(painter, rect, P::panel(), P::border());
    const double inner = std::max(0.0, rect.width() - 2 * padding);
    const FittedLine line = fitLine(title, cardFont(16, QFont::Bold), inner);
    drawLine(painter, line, rect.left() + padding, rect.top() + padding, inner, P::text());
}

// --- hardware -------------------------------------------------------------------------------

namespace {

// The three texts of a hardware card, already fitted to its width. Measuring and painting both
// start from this, so they break the value into the same lines.
struct HardwareLines {
    FittedLine title;
    WrappedText value;
    FittedLine detail;
    double contentHeight() const {
        return title.height + kHardwareSpacing + value.height() + kHardwareSpacing + detail.height;
    }
};

// Only the value may take a second line. It shrinks from 23 to about 14 pixels to fit in two lines
// and is then elided; the detail stays on one line and may shrink to 72 %. The inner width is held
// at 1 or more, so the wrapping is never asked for a zero or negative width.
HardwareLines hardwareLines(const ResultCardHardwareCard& card, double width) {
    const double inner = std::max(1.0, width - 2 * kHardwarePadding);
    return {fitLine(card.title, hardwareTitleFont(), inner),
            wrapText(card.value, hardwareValueFont(), inner, 0, 2, 0.62),
            fitLine(card.detail, hardwareDetailFont(), inner, 0.72)};
}

}  // namespace

// Depends on the width, since a narrower card may wrap its value onto a second line. Measure with
// the width that will be painted, or the text may not fit.
double ResultCardHardwareCard::height(double width) const {
    return std::max(kHardwareMinHeight, hardwareLines(*this, width).contentHeight() + 2 * kHardwarePadding);
}

void ResultCardHardwareCard::paint(QPainter& painter, const QRectF& rect) const {
    paintBox(painter, rect, withOpacity(tint, 0.105), withOpacity(tint, 0.24));
    const HardwareLines lines = hardwareLines(*this, rect.width());
    const double left = rect.left() + kHardwarePadding;
    const double inner = rect.width() - 2 * kHardwarePadding;
    // The texts are stacked from the top, so a card held at its minimum height has its spare room
    // below the detail line.
    double y = rect.top() + kHardwarePadding;
    drawLine(painter, lines.title, left, y, inner, P::secondary());
    y += lines.title.height + kHardwareSpacing;
    drawWrapped(painter, lines.value, left, y, P::text());
    y += lines.value.height() + kHardwareSpacing;
    drawLine(painter, lines.detail, left, y, inner, P::muted());
}

// Builds the cards anew on each call, from left to right. The operating system version has no card
// of its own and serves as the detail line of the memory card. height() and paint() divide by
// three and count two gaps, so another card here means changing both.
std::vector<ResultCardHardwareCard> ResultCardHardwareStrip::cards() const {
    return {
        {QStringLiteral("Processor"), hardware.processor,
         hardware.cores + QStringLiteral(" • ") + hardware.architecture, CardSystemColor::orange()},
        {QStringLiteral("Graphics"), hardware.graphics, QStringLiteral("Vulkan default device"),
         CardSystemColor::cyan()},
        {QStringLiteral("Memory"), hardware.memory, hardware.osVersion, CardSystemColor::green()},
    };
}

double ResultCardHardwareStrip::height(double width) const {
    // For a strip 1000 pixels wide: 1000 less two gaps of 14, divided by 3, is 324 pixels a card.
    // paint() uses the same formula, so the heights measured here hold there.
    const double each = (width - 2 * kStripSpacing) / 3;
    double tallest = 0;
    for (const auto& card : cards()) tallest = std::max(tallest, card.height(each));
    return tallest;
}

void ResultCardHardwareStrip::paint(QPainter& painter, const QRectF& rect) const {
    const double each = (rect.width() - 2 * kStripSpacing) / 3;
    double x = rect.left();
    for (const auto& card : cards()) {
        const double h = card.height(each);
        // Cards keep their own height and are centred in the strip; a short one is not stretched
        // to match the tallest.
        card.paint(painter, QRectF(x, rect.top() + (rect.height() - h) / 2, each, h));
        x += each + kStripSpacing;
    }
}

// --- footer ---------------------------------------------------------------------------------

double ResultCardFooter::height() const {
    return lineHeight(footerFont());
}

// Each text is limited to half of the width, so the label on the left and the note on the right
// cannot run into each other.
void ResultCardFooter::paint(QPainter& painter, const QRectF& rect) const {
    const QFont font = footerFont();
    const QString saved = QStringLiteral("Saved locally as PNG");
    const FittedLine right = fitLine(saved, font, rect.width() / 2);
    const double top = rect.top() + (rect.height() - right.height) / 2;
    drawIconLabel(painter, "waveform.path.ecg", QStringLiteral("Tallyforge benchmark result"), font,
                  P::muted(), rect.left(), top, rect.width() / 2);
    // Passes the full width although the text was fitted to half of it: right alignment puts the
    // end of the text at the right edge of the rectangle.
    drawLine(painter, right, rect.left(), top, rect.width(), P::muted(), true);
}

// --- table ----------------------------------------------------------------------------------

const std::vector<TableColumn>& resultCardTableColumns() {
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // order is fixed by the row painter, which picks columns by index 0 to 5; the flag marks the
    // columns whose text is aligned to the right.
    static const std::vector<TableColumn> columns{
        {QStringLiteral("Benchmark"), 310, false}, {QStringLiteral("Status"), 105, false},
        {QStringLiteral("Score"), 130, true},      {QStringLiteral("Primary"), 300, false},
        {QStringLiteral("Secondary"), 300, false}, {QStringLiteral("Duration"), 95, true},
    };
    return columns;
}

// The full width of a row: the columns sum to 1240, the padding adds 24 and the five gaps of 12
// add 60, which makes 1324 pixels.
double resultCardTableWidth() {
    double width = 2 * kRowHorizontalPadding;
    for (const auto& column : resultCardTableColumns()) width += column.width;
    return width + kColumnSpacing * static_cast<double>(resultCardTableColumns().size() - 1);
}

double ResultCardBenchmarkTableHeader::height() const {
    return lineHeight(tableHeaderFont());
}

void ResultCardBenchmarkTableHeader::paint(QPainter& painter, const QRectF& rect) const {
    // Starts at the same padding and advances by the same column width and gap as the rows do,
    // which keeps each title over its cells.
    double x = rect.left() + kRowHorizontalPadding;
    for (const auto& column : resultCardTableColumns()) {
        const FittedLine line = fitLine(column.title, tableHeaderFont(), column.width);
        drawLine(painter, line, x, rect.top() + (rect.height() - line.height) / 2, column.width, P::muted(),
                 column.trailing);
        x += column.width + kColumnSpacing;
    }
}

double ResultCardBenchmarkRow::height() const {
    return 2 * verticalPadding + rowContentHeight();
}

void ResultCardBenchmarkRow::paint(QPainter& painter, const QRectF& rect) const {
    const BenchmarkCategory group = category(id);
    const QColor tint = categoryColor(group);
    paintBox(painter, rect, P::panelAlt(), withOpacity(tint, 0.16));

    const auto& columns = resultCardTableColumns();
    const double middle = rect.top() + rect.height() / 2;
    double x = rect.left() + kRowHorizontalPadding;
    // Captures `x` by reference, so a cell lands wherever the cursor stands at the time of the
    // call; the column index passed in must match that position. It supplies the width and
    // alignment, and the line is centred vertically in the row.
    const auto cellLine = [&](const FittedLine& line, std::size_t column, const QColor& color) {
        drawLine(painter, line, x, middle - line.height / 2, columns[column].width, color,
                 columns[column].trailing);
    };
    const std::optional<BenchmarkOutcome>& outcome = row.outcome;

    // Benchmark: the category bar beside the title over the category label.
    painter.fillRect(QRectF(x, middle - kBarHeight / 2, kBarWidth, kBarHeight), tint);
    // The bar and its gap take 14 of the column's 310 pixels, which leaves 296 for title and
    // category.
    const double textLeft = x + kBarWidth + kBarSpacing;
    const double textWidth = columns[0].width - kBarWidth - kBarSpacing;
    const FittedLine titleLine = fitLine(qt(title(id)), rowTitleFont(), textWidth);
    const FittedLine groupLine = fitLine(categoryLabel(group), rowCategoryFont(), textWidth);
    const double stackTop = middle - (titleLine.height + kRowTitleSpacing + groupLine.height) / 2;
    drawLine(painter, titleLine, textLeft, stackTop, textWidth, P::text());
    drawLine(painter, groupLine, textLeft, stackTop + titleLine.height + kRowTitleSpacing, textWidth,
             P::muted());
    x += columns[0].width + kColumnSpacing;

    // Comes from the run state, not from the outcome, so the cell is filled before any result
    // exists.
    const RowStatus status = rowStatus(id, row.state);
    cellLine(fitLine(status.text, rowStatusFont(), columns[1].width), 1, status.color);
    x += columns[1].width + kColumnSpacing;

    const QString score = outcome ? qt(scoreText(outcome->score)) : QStringLiteral("--");
    cellLine(fitLine(score, rowScoreFont(), columns[2].width), 2, P::text());
    x += columns[2].width + kColumnSpacing;

    // Until there is a result, the cell shows the test's subtitle instead of dashes. Long texts
    // here and in the next column may shrink to 75 %, from 14 to 10.5 pixels, before they are
    // elided.
    const QString primary = outcome ? qt(outcome->primary.cardValue()) : qt(subtitle(id));
    cellLine(fitLine(primary, rowMeasurementFont(), columns[3].width, 0.75), 3, P::secondary());
    x += columns[3].width + kColumnSpacing;

    // Dashes cover two cases: no outcome at all, and an outcome without a second measurement. The
    // outcome is tested first because its member may only be read when it exists.
    const QString secondary =
        outcome && outcome->secondary ? qt(outcome->secondary->cardValue()) : QStringLiteral("--");
    cellLine(fitLine(secondary, rowMeasurementFont(), columns[4].width, 0.75), 4, P::secondary());
    x += columns[4].width + kColumnSpacing;

    const QString duration =
        outcome ? qt(BenchmarkRunner::format(outcome->duration, 2)) + QLatin1Char('s') : QStringLiteral("--");
    cellLine(fitLine(duration, rowDurationFont(), columns[5].width), 5, P::secondary());
}

}  // namespace tallyforge::cards
