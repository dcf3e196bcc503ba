/*
 * Routes pointer and keyboard input into one chosen point, held in chosen_. Both go through
 * choose(), which repaints the affected marks and refreshes the accessible description; the
 * handlers show the tooltip themselves. The geometry and texts come from the subclass.
 */
#include "app/chosen_point_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "app/chart_accessible.h"
#include "look/plot_kit.h"

namespace tallyforge::app {

namespace plot = look::plot;

ChosenPointView::ChosenPointView(QWidget* parent) : QWidget(parent) {
    presentAsChart(*this);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

QString ChosenPointView::hoverText(QPointF position) const {
    // Shifts into plot coordinates: with a title strip of 22, a y of 30 becomes 8.
    const auto index = indexAt(position - QPointF(0, titleHeight));
    return index ? pointText(*index) : QString();
}

void ChosenPointView::choose(std::optional<std::size_t> index) {
    if (index == chosen_) return;
    // The old marks are invalidated while their index is still known.
    if (chosen_) update(marksArea(*chosen_));
    chosen_ = index;
    if (chosen_) update(marksArea(*chosen_));
    describe();
}

void ChosenPointView::describe() {
    QString text = summary();
    // An index past the last point is left out of the description.
    if (chosen_ && *chosen_ < pointCount())
        text += QStringLiteral(" Chosen: ") +
                pointText(*chosen_).replace(QLatin1Char('\n'), QStringLiteral("; ")) + QLatin1Char('.');
    setAccessibleDescription(text);
}

void ChosenPointView::mouseMoveEvent(QMouseEvent* event) {
    const auto index = indexAt(event->position() - QPointF(0, titleHeight));
    choose(index);
    if (index) {
        QToolTip::showText(event->globalPosition().toPoint(), pointText(*index), this);
    } else {
        QToolTip::hideText();
    }
}

void ChosenPointView::leaveEvent(QEvent* event) {
    // With focus, the choice outlasts the pointer so the arrow keys can go on from it.
    if (!hasFocus()) choose(std::nullopt);
    QWidget::leaveEvent(event);
}

void ChosenPointView::keyPressEvent(QKeyEvent* event) {
    const std::optional<plot::Step> step = plot::stepForKey(event->key(), event->modifiers());
    if (!step || pointCount() == 0) {
        QWidget::keyPressEvent(event);  // Esc, Tab and the window's keys go on
        return;
    }
    // The check above ensures there is a point to step to before chosen_ is read.
    choose(plot::stepped(chosen_, pointCount(), *step));
    QToolTip::showText(mapToGlobal(tipAt(*chosen_).toPoint()), pointText(*chosen_), this);
    event->accept();
}

void ChosenPointView::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void ChosenPointView::focusOutEvent(QFocusEvent* event) {
    choose(std::nullopt);
    QToolTip::hideText();
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace tallyforge::app
