#pragma once

// The machine's power now, in the temperature pills' face, beside them on the stage and in the
// machine panel.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "run/live_power.h"

class QEvent;
class QPainter;
class QWidget;

namespace tallyforge::ui {

struct PowerPill {
    std::optional<LivePower> power;  // none: not read yet
    bool compact = false;

    // "Power" and the live power text (ui/power_texts.h); the dot is pale without a figure.
    static QString label() { return QStringLiteral("Power"); }
    QString shownValue() const;
    bool pale() const;
    // How to allow reading the sources when they need permission; the basis with a figure.
    QString tooltip() const;
    QSizeF size() const;
    void paint(QPainter& painter, QPointF topLeft) const;
};

// For a widget's event(): shows `text` while the pointer is over `area` (a pill, a card) and
// hides any tooltip elsewhere. True when `event` was a tooltip request, answered either way.
bool answerTooltip(QWidget* widget, QEvent* event, const std::optional<QRectF>& area, const QString& text);

}  // namespace tallyforge::ui
