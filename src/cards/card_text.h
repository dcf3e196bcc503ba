#pragma once

// Fonts and text fitting for the cards. Every size on a card is a fixed pixel size (the card is
// drawn at scale 1); "shrinking to 72 %" is font scaling down to that fraction, then eliding.
#include <QFont>
#include <QString>
#include <vector>

class QPainter;

namespace tallyforge::cards {

enum class CardDesign { standard, rounded, monospaced };

// An embedded face at `pixels`, unhinted and without subpixel anti-aliasing, so the same card
// renders to the same pixels on every machine and platform plugin.
QFont cardFont(int pixels, QFont::Weight weight, CardDesign design = CardDesign::standard,
               bool monospacedDigits = false);

// Height of one line of `font` (ascent + descent).
double lineHeight(const QFont& font);

// One line of text fitted into a width.
struct FittedLine {
    QFont font;     // possibly scaled down
    QString text;   // possibly elided
    double width;   // advance of `text` in `font`
    double height;  // line height of the unscaled font: a shrunk line keeps its box
    double ascent;  // of the unscaled font: a shrunk line keeps its baseline
};
FittedLine fitLine(const QString& text, const QFont& font, double width, double minimumScale = 1.0);

// Draws a fitted line in a box `line.height` tall whose top is `top`; `alignRight` puts its end
// at `x + boxWidth`, otherwise it starts at `x`.
void drawLine(QPainter& painter, const FittedLine& line, double x, double top, double boxWidth,
              const QColor& color, bool alignRight = false);

// Wrapped text: the lines as laid out in `width`, `extraLineSpacing` between lines.
struct WrappedText {
    QFont font;
    std::vector<QString> lines;
    double lineHeight = 0;
    double extraLineSpacing = 0;
    double height() const;
};
// Wraps at word boundaries (breaking inside a word longer than the width); at most `maxLines`
// lines (0: no limit), shrinking the font down to `minimumScale` to fit them, then eliding the last.
WrappedText wrapText(const QString& text, const QFont& font, double width, double extraLineSpacing = 0,
                     int maxLines = 0, double minimumScale = 1.0);
void drawWrapped(QPainter& painter, const WrappedText& text, double x, double top, const QColor& color);

}  // namespace tallyforge::cards
