/*
 * Marks widgets with a dynamic property and gives the marked ones a chart interface; for others
 * the factory returns null, leaving them to Qt's other factories.
 */
#include "app/chart_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace tallyforge::app {
namespace {

constexpr const char* kChartProperty = "tallyforgeChart";

QAccessibleInterface* chartAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->property(kChartProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Chart);
    return nullptr;
}

}  // namespace

void presentAsChart(QWidget& view) {
    // The static's initialiser runs once, so later calls don't install the factory again.
    static const bool installed = (QAccessible::installFactory(chartAccessible), true);
    (void)installed;
    view.setProperty(kChartProperty, true);
}

}  // namespace tallyforge::app
