/*
 * Draws a flat button at a fixed size taken from its own label and symbol. faceSize() adds up
 * padding, icon, gap and text, and paintEvent() measures the same icon, gap and text again to
 * centre them. Both must keep using faceFont(), faceIconSize() and kIconGap, or the content drifts
 * off centre or outgrows the face.
 */
#include "ui/save_result_card_button.h"

#include <QPainter>
#include <cmath>

#include "assets/symbol_icons.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"

namespace tallyforge::ui {

using namespace look;

namespace {
QFont faceFont() {
    return styledFont(TextStyle::caption, {.weight = QFont::DemiBold});
}
constexpr double kIconGap = 6;
// QFont::pixelSize() returns -1 for a font set in points, so faceFont() must carry a pixel size.
// At 10 px the icon is 13.
double faceIconSize() {
    return std::round(faceFont().pixelSize() * 1.3);
}
}  // namespace

SaveResultCardButton::SaveResultCardButton(QWidget* parent) : QAbstractButton(parent) {
    setText(label());
    setToolTip(toolTipText());
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() fill in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SaveResultCardButton::faceSize() {
    const QFont font = faceFont();
    const double width = 11 + faceIconSize() + kIconGap + paint::textWidth(font, label()) + 11;
    const double height = 8 + std::max(paint::lineHeight(font), faceIconSize()) + 8;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void SaveResultCardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A disabled button keeps its face, dimmed.
    if (!isEnabled()) painter.setOpacity(0.4);
    const QRectF face = rect();
    QColor fill = AppTheme::button();
    // Pressed is tested before hover because the pointer is normally over a pressed button too.
    if (isEnabled() && isDown())
        fill = paint::withOpacity(Qt::white, 0.14);
    else if (isEnabled() && underMouse())
        fill = paint::withOpacity(Qt::white, 0.11);
    paint::box(painter, face, fill, AppTheme::rowBorder());
    const QFont font = faceFont();
    const double content = faceIconSize() + kIconGap + paint::textWidth(font, label());
    double x = std::round((face.width() - content) / 2);
    const double icon = faceIconSize();
    assets::drawSymbol(painter, QRectF(x, (face.height() - icon) / 2, icon, icon), "square.and.arrow.down",
                       TextColor::primary(), icon);
    x += icon + kIconGap;
    paint::drawLine(painter, {x, (face.height() - paint::lineHeight(font)) / 2}, 1e6, font,
                    TextColor::primary(), label());
}

}  // namespace tallyforge::ui
