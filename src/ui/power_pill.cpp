/*
 * Turns one optional power reading into a labelled pill. size() and paint() both take their text
 * from shownValue(), so the space measured fits what is drawn, and answerTooltip() handles hover
 * requests for any widget that shows such text.
 */
#include "ui/power_pill.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "ui/dashboard_parts.h"
#include "ui/power_texts.h"

namespace tallyforge::ui {

QString PowerPill::shownValue() const {
    return look::paint::qtext(livePowerText(power));
}

bool PowerPill::pale() const {
    // The present state alone does not colour the dot: the sources may read while there is no
    // wattage yet.
    return !power || power->state != PowerState::present || !power->watts;
}

QString PowerPill::tooltip() const {
    if (!power) return {};
    if (power->state == PowerState::needsPermission) return look::paint::qtext(power->hint);
    if (power->state == PowerState::present && power->watts && power->basis)
        return look::paint::qtext(basisText(*power->basis));
    return {};
}

QSizeF PowerPill::size() const {
    return pillSize(label(), shownValue(), compact);
}

void PowerPill::paint(QPainter& painter, QPointF topLeft) const {
    paintPill(painter, topLeft, label(), shownValue(), look::SystemColor::yellow(), compact, pale());
}

bool answerTooltip(QWidget* widget, QEvent* event, const std::optional<QRectF>& area, const QString& text) {
    if (event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    if (area && !text.isEmpty() && area->contains(help->pos())) {
        QToolTip::showText(help->globalPos(), text, widget, area->toAlignedRect());
    } else {
        QToolTip::hideText();
        // Ignoring the event lets Qt offer the request to the parent widget, although the caller
        // is still told it was handled.
        event->ignore();
    }
    return true;
}

}  // namespace tallyforge::ui
