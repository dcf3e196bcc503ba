/*
 * Paints flat buttons in two steps: FaceButton prepares the painter and dims it when the button is
 * disabled, then the subclass draws fill, outline and symbol in paintFace(). ControlButton
 * measures its title with the same font, icon size and padding that it paints with, so these must
 * change together. IconButton has a fixed size and draws no title.
 */
#include "ui/control_button.h"

#include <QPainter>
#include <cmath>
#include <utility>

#include "assets/symbol_icons.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"

namespace tallyforge::ui {

using namespace look;
using paint::lineHeight;
using paint::textWidth;
using paint::withOpacity;
namespace {

constexpr double horizontalPadding = 11;
constexpr double verticalPadding = 8;
constexpr double iconSpacing = 6;

QFont controlFont() {
    return styledFont(TextStyle::caption, {.weight = QFont::DemiBold});
}

// The icon of a text button is drawn a little larger than the text's pixel size, as a symbol
// beside text usually is.
double controlIconPixels() {
    return pixelSize(TextStyle::caption) + 1;
}

}  // namespace

void FaceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set before paintFace(), so the whole face fades together. A face that called setOpacity()
    // itself would replace this value and lose the dimming; colours with their own alpha are still
    // multiplied by it.
    if (!isEnabled()) painter.setOpacity(paint::kDisabledOpacity);
    paintFace(painter);
}

ControlButton::ControlButton(std::string icon, const QString& title, bool prominent, QWidget* parent)
    : FaceButton(parent), icon_(std::move(icon)), prominent_(prominent) {
    // The base class keeps the title; sizeHint() and paintFace() read it back through text().
    setText(title);
    setAccessibleName(title);
    // The button can be reached with the Tab key, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ControlButton::faceSize(const QString& title) {
    const QFont font = controlFont();
    // With an icon of 12 and a title of 60.4 the content is 78.4; padding makes it 100.4, and
    // rounding up to 101 keeps the title from being squeezed by a fraction.
    const double content = controlIconPixels() + iconSpacing + textWidth(font, title);
    const double height = std::max(lineHeight(font), controlIconPixels());
    return {static_cast<int>(std::ceil(content + 2 * horizontalPadding)),
            static_cast<int>(std::ceil(height + 2 * verticalPadding))};
}

QSize ControlButton::sizeHint() const {
    return faceSize(text());
}

void ControlButton::paintFace(QPainter& painter) {
    const QColor cyan = SystemColor::cyan();
    const QColor fill = prominent_ ? withOpacity(cyan, 0.2) : AppTheme::button();
    const QColor outline = prominent_ ? withOpacity(cyan, 0.28) : AppTheme::rowBorder();
    QColor ink = prominent_ ? cyan : TextColor::primary();
    // Pressing brightens just the icon and title; fill and outline stay as they are.
    if (isDown()) ink = ink.lighter(120);
    painter.fillRect(rect(), fill);
    paint::outline(painter, rect(), outline);

    // Takes off the padding that faceSize() added, which leaves the icon, the gap and the title.
    const QRectF content =
        QRectF(rect()).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const double icon = controlIconPixels();
    const QRectF iconBox(content.left(), content.center().y() - icon / 2, icon, icon);
    assets::drawSymbol(painter, iconBox, icon_, ink, icon);
    const QRectF titleBox(iconBox.right() + iconSpacing, content.top(),
                          content.right() - iconBox.right() - iconSpacing, content.height());
    paint::drawFittedLine(painter, titleBox, text(), controlFont(), ink);
}

IconButton::IconButton(std::string icon, const QString& title, QColor tint, QWidget* parent)
    : FaceButton(parent), icon_(std::move(icon)), tint_(tint) {
    // The title is not passed to setText(), so it reaches the user as a tooltip and through
    // accessibility tools.
    setToolTip(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::paintFace(QPainter& painter) {
    painter.fillRect(rect(), AppTheme::button());
    paint::outline(painter, rect(), AppTheme::rowBorder());
    assets::drawSymbol(painter, QRectF(rect()), icon_, isDown() ? tint_.lighter(120) : tint_, 13);
}

}  // namespace tallyforge::ui
