/*
 * Draws a panel with an icon, two text lines and a hand-painted switch that turns the store's
 * accuracy mode on or off. A click goes from the switch to the store; updateFromState brings the
 * store's value back into the switch and into on_, the copy that paintEvent uses for the icon and
 * outline. The store holds the real value, so updateFromState has to be called after it changes
 * for the box to follow.
 */
#include "ui/accuracy_mode_box.h"

#include <QPainter>
#include <cmath>

#include "assets/symbol_icons.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"

namespace tallyforge::ui {

using namespace look;
using paint::lineHeight;
using paint::withOpacity;
namespace {

constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 8;
constexpr double labelSpacing = 8;
constexpr double columnSpacing = 1;
constexpr double minimumGap = 6;
constexpr double iconPixels = 15;

const char* const tooltip = "Optional: run each benchmark three times and report the median result.";

QFont titleFont() {
    return styledFont(TextStyle::caption, {.weight = QFont::DemiBold});
}
QFont detailFont() {
    return styledFont(TextStyle::caption2);
}
double columnHeight() {
    return lineHeight(titleFont()) + columnSpacing + lineHeight(detailFont());
}

}  // namespace

PaintedSwitch::PaintedSwitch(QWidget* parent) : QAbstractButton(parent) {
    // Checkable makes Qt flip the checked state before clicked is emitted, so the handler receives
    // the new value.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PaintedSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(paint::kDisabledOpacity);
    // Half a pixel in on each side keeps the one-pixel outline, centred on the path, within the
    // widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(QPen(withOpacity(Qt::white, 0.12), 1));
    painter.setBrush(isChecked() ? SystemColor::green() : withOpacity(Qt::white, 0.16));
    painter.drawRoundedRect(track, radius, radius);
    // Leaves 1.5 pixels above and below: a widget 22 high has a track of 21 and a knob of 18.
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(236, 236, 236));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

AccuracyModeBox::AccuracyModeBox(BenchmarkStore& store, QWidget* parent)
    : QWidget(parent), store_(store), switch_(new PaintedSwitch(this)) {
    setObjectName(QStringLiteral("accuracyBox"));
    switch_->setObjectName(QStringLiteral("accuracySwitch"));
    switch_->setAccessibleName(QStringLiteral("Accuracy Mode"));
    setToolTip(tooltip);
    switch_->setToolTip(tooltip);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // clicked fires for user action but not for setChecked, so updateFromState can set the switch
    // without writing back to the store.
    connect(switch_, &QAbstractButton::clicked, this,
            [this](bool checked) { store_.setAccuracyMode(checked); });
    on_ = store_.accuracyMode();
    switch_->setChecked(on_);
    switch_->setEnabled(!store_.isRunActive());
}

QSize AccuracyModeBox::sizeHint() const {
    // The tallest of text, icon and switch sets the height, rounded up below so that fractional
    // font heights are not cut off.
    const double content =
        std::max({columnHeight(), iconPixels, static_cast<double>(switch_->sizeHint().height())});
    return {220, static_cast<int>(std::ceil(content + 2 * verticalPadding))};
}

QSize AccuracyModeBox::minimumSizeHint() const {
    return {150, sizeHint().height()};
}

void AccuracyModeBox::updateFromState() {
    const bool on = store_.accuracyMode();
    // The mode cannot be switched here while a run is active.
    switch_->setEnabled(!store_.isRunActive());
    if (switch_->isChecked() != on) switch_->setChecked(on);
    if (on != on_) {
        on_ = on;
        update();
    }
}

void AccuracyModeBox::resizeEvent(QResizeEvent*) {
    const QSize size = switch_->sizeHint();
    // Pinned to the right edge; paintEvent reads this geometry to end the text before the switch.
    switch_->setGeometry(static_cast<int>(width() - horizontalPadding - size.width()),
                         (height() - size.height()) / 2, size.width(), size.height());
}

void AccuracyModeBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Panel and outline are drawn before the opacity is lowered, so they keep full strength while
    // the switch is disabled.
    painter.fillRect(rect(), AppTheme::panel());
    paint::outline(painter, rect(), on_ ? withOpacity(SystemColor::green(), 0.34) : AppTheme::border());
    // The switch's label follows its enabled state, as a platform switch's label does.
    if (!switch_->isEnabled()) painter.setOpacity(paint::kDisabledOpacity);
    const QRectF content =
        QRectF(rect()).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QRectF iconBox(content.left(), content.center().y() - iconPixels / 2, iconPixels, iconPixels);
    assets::drawSymbol(painter, iconBox, on_ ? "checkmark.seal.fill" : "checkmark.seal",
                       on_ ? SystemColor::green() : TextColor::secondary(), iconPixels);
    const double left = iconBox.right() + labelSpacing;
    // In a box 220 wide with a switch 38 wide, the switch starts at 172, so the text runs from 33
    // to 166.
    const double right = switch_->geometry().left() - minimumGap;
    const double top = content.center().y() - columnHeight() / 2;
    paint::drawFittedLine(painter, QRectF(left, top, right - left, lineHeight(titleFont())),
                          QStringLiteral("Accuracy Mode"), titleFont(), TextColor::primary());
    paint::drawFittedLine(
        painter,
        QRectF(left, top + lineHeight(titleFont()) + columnSpacing, right - left, lineHeight(detailFont())),
        QStringLiteral("3x median"), detailFont(), TextColor::secondary());
}

}  // namespace tallyforge::ui
