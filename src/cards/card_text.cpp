/*
 * Builds the card fonts, fits text into a width and draws the result. fitLine and wrapText
 * measure, shrink and finally elide, and return a FittedLine or WrappedText that drawLine and
 * drawWrapped paint with the font chosen there. For single lines, advanceOf and drawRun choose
 * between Qt's shared face and a privately loaded one by the same test, so a measured width
 * matches what is painted. The private faces sit in one process-wide map without a lock, so this
 * text code has to stay on one thread.
 */
#include "cards/card_text.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "assets/embedded_fonts.h"

namespace tallyforge::cards {

QFont cardFont(int pixels, QFont::Weight weight, CardDesign design, bool monospacedDigits) {
    // The family names below resolve only once the files are registered. Repeated calls are cheap,
    // since the result is kept in a static.
    assets::registerEmbeddedFonts();
    QString family;
    switch (design) {
        case CardDesign::standard:
            family = monospacedDigits ? assets::tabularTextFamily() : assets::textFamily();
            break;
        case CardDesign::rounded:
            family = monospacedDigits ? assets::tabularRoundedFamily() : assets::roundedFamily();
            break;
        // monospacedDigits changes nothing here: the digits of this face already share one width.
        case CardDesign::monospaced:
            family = assets::monospacedFamily();
            break;
    }
    QFont font(family);
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return font;
}

double lineHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

namespace {

QFont scaled(const QFont& font, int pixels) {
    QFont copy = font;
    copy.setPixelSize(std::max(1, pixels));
    return copy;
}

// Rounds up so the size does not drop below the requested fraction: 24 pixels at 0.70 is 16.8, so
// 17. The tiny subtraction absorbs floating-point error, as in 100 * 0.07, which comes out just
// above 7 and would otherwise round up to 8.
int smallestPixels(const QFont& font, double minimumScale) {
    return std::max(1, static_cast<int>(std::ceil(font.pixelSize() * minimumScale - 1e-9)));
}

}  // namespace

namespace {

// Qt draws glyphs above 64 pixels from outlines of a FreeType face that every size of that file
// shares, so their anti-aliased edges depend on which sizes the process drew before. Text that
// large (the cards' scores) is drawn from a face of its own, loaded once per size from the
// embedded file, so a card is the same picture whatever was drawn earlier.
constexpr int kSharedOutlinePixels = 64;

// Only the two rounded families map to a file. For other families the empty name makes ownFace
// return an invalid face, so their large text stays on Qt's usual path. DemiBold and heavier use
// the bold file.
QString embeddedFile(const QFont& font) {
    const bool bold = font.weight() >= QFont::DemiBold;
    if (font.family() == assets::roundedFamily()) {
        return bold ? QStringLiteral("Comfortaa-Bold.ttf") : QStringLiteral("Comfortaa-Regular.ttf");
    }
    if (font.family() == assets::tabularRoundedFamily()) {
        return bold ? QStringLiteral("Comfortaa-Bold-Tabular.ttf")
                    : QStringLiteral("Comfortaa-Regular-Tabular.ttf");
    }
    return {};
}

// A face of its own for a large font, or an invalid one where there is no embedded file.
const QRawFont& ownFace(const QFont& font) {
    // Never destroyed: the faces must not outlive Qt's font machinery at exit.
    static auto* const faces = new std::map<std::pair<QString, int>, QRawFont>;
    const QString file = embeddedFile(font);
    // The lookup inserts an invalid face the first time a file and size are seen. Map entries do
    // not move when others are added, so the returned reference stays good. A face that failed to
    // load stays invalid and is tried again on the next call.
    auto& face = (*faces)[{file, font.pixelSize()}];
    if (!face.isValid() && !file.isEmpty()) {
        QFile data(QStringLiteral(":/tallyforge/") + file);
        if (data.open(QIODevice::ReadOnly)) {
            face.loadFromData(data.readAll(), font.pixelSize(), QFont::PreferNoHinting);
        }
    }
    return face;
}

// The limit itself still uses Qt's path: 64 pixels does, 65 does not. The size is tested first, so
// small text never loads a face.
bool drawnFromOwnFace(const QFont& font) {
    return font.pixelSize() > kSharedOutlinePixels && ownFace(font).isValid();
}

// Places each glyph at the sum of the advances before it: advances of 10, 12 and 9 give positions
// 0, 10 and 22. advanceOf adds up the same advances, so a change to the spacing here must be made
// there too.
QGlyphRun ownFaceRun(const QFont& font, const QString& text) {
    const QRawFont& face = ownFace(font);
    const QList<quint32> glyphs = face.glyphIndexesForString(text);
    const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    QPointF pen(0, 0);
    for (const QPointF& advance : advances) {
        positions.push_back(pen);
        pen += advance;
    }
    QGlyphRun run;
    run.setRawFont(face);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}

// Must choose the face as drawRun does, or right-aligned and fitted text would be placed by a
// width it does not have.
double advanceOf(const QFont& font, const QString& text) {
    if (!drawnFromOwnFace(font)) return QFontMetricsF(font).horizontalAdvance(text);
    const QRawFont& face = ownFace(font);
    double width = 0;
    for (const QPointF& advance : face.advancesForGlyphIndexes(face.glyphIndexesForString(text)))
        width += advance.x();
    return width;
}

// The point is the left end of the baseline, not the top of the text. The painter keeps the pen,
// and on the second path the font, that are set here.
void drawRun(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font,
             const QColor& color) {
    if (drawnFromOwnFace(font)) {
        painter.setPen(color);
        painter.drawGlyphRun(baseline, ownFaceRun(font, text));
        return;
    }
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(baseline, text);
}

}  // namespace

// Tries one pixel less at a time until the text fits: 24 pixels at a minimum scale of 0.70 goes
// through 23 down to 17. With a scale of 1.0 the loop has no step to take and the text is elided
// at full size.
FittedLine fitLine(const QString& text, const QFont& font, double width, double minimumScale) {
    const QFontMetricsF base(font);
    // Height and ascent come from the unscaled font and are not touched below, so shrinking cannot
    // move neighbouring lines.
    FittedLine line{font, text, advanceOf(font, text), base.height(), base.ascent()};
    if (line.width <= width) return line;
    const int smallest = smallestPixels(font, minimumScale);
    for (int pixels = font.pixelSize() - 1; pixels >= smallest; --pixels) {
        const QFont candidate = scaled(font, pixels);
        const double advance = advanceOf(candidate, text);
        line.font = candidate;
        line.width = advance;
        if (advance <= width) return line;
    }
    // Here line.font is the smallest size tried. The width is measured again after eliding,
    // because drawLine aligns by it.
    const QFontMetricsF metrics(line.font);
    line.text = metrics.elidedText(text, Qt::ElideRight, width);
    line.width = advanceOf(line.font, line.text);
    return line;
}

namespace {}  // namespace

void drawLine(QPainter& painter, const FittedLine& line, double x, double top, double boxWidth,
              const QColor& color, bool alignRight) {
    const double left = alignRight ? x + boxWidth - line.width : x;
    drawRun(painter, QPointF(left, top + line.ascent), line.text, line.font, color);
}

// Extra spacing counts only between lines: three lines of 20 with 4 extra make 68, not 72.
double WrappedText::height() const {
    if (lines.empty()) return 0;
    const auto count = static_cast<double>(lines.size());
    return count * lineHeight + (count - 1) * extraLineSpacing;
}

namespace {

// Returns the text of each visual line rather than the layout, so drawWrapped can place the lines
// itself.
std::vector<QString> layoutLines(const QString& text, const QFont& font, double width) {
    std::vector<QString> lines;
    // Hard line breaks in the text start new paragraphs.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's length is read, since it decides how much
            // text the line takes. Trimming drops the space at the break.
            line.setLineWidth(width);
            lines.push_back(paragraph.mid(line.textStart(), line.textLength()).trimmed());
            any = true;
        }
        layout.endLayout();
        // A paragraph that yields no line still adds an empty one, so a blank line in the text
        // keeps its height.
        if (!any) lines.emplace_back();
    }
    return lines;
}

}  // namespace

// Unlike fitLine, this updates the line height as the font shrinks, so height() describes the text
// as it will be drawn.
WrappedText wrapText(const QString& text, const QFont& font, double width, double extraLineSpacing,
                     int maxLines, double minimumScale) {
    WrappedText wrapped{font, layoutLines(text, font, width), lineHeight(font), extraLineSpacing};
    if (maxLines <= 0 || static_cast<int>(wrapped.lines.size()) <= maxLines) return wrapped;
    const int smallest = smallestPixels(font, minimumScale);
    for (int pixels = font.pixelSize() - 1; pixels >= smallest; --pixels) {
        wrapped.font = scaled(font, pixels);
        wrapped.lines = layoutLines(text, wrapped.font, width);
        wrapped.lineHeight = lineHeight(wrapped.font);
        if (static_cast<int>(wrapped.lines.size()) <= maxLines) return wrapped;
    }
    // Still too long at the smallest size: keep the first lines and elide what follows.
    QString rest;
    for (std::size_t i = static_cast<std::size_t>(maxLines) - 1; i < wrapped.lines.size(); ++i) {
        if (!rest.isEmpty()) rest += QLatin1Char(' ');
        rest += wrapped.lines[i];
    }
    wrapped.lines.resize(static_cast<std::size_t>(maxLines));
    wrapped.lines.back() = QFontMetricsF(wrapped.font).elidedText(rest, Qt::ElideRight, width);
    return wrapped;
}

// The ascent comes from the font that wrapText settled on, since wrapped text has no unscaled
// baseline to keep.
void drawWrapped(QPainter& painter, const WrappedText& text, double x, double top, const QColor& color) {
    const double ascent = QFontMetricsF(text.font).ascent();
    double y = top;
    for (const QString& line : text.lines) {
        drawRun(painter, QPointF(x, y + ascent), line, text.font, color);
        y += text.lineHeight + text.extraLineSpacing;
    }
}

}  // namespace tallyforge::cards
