// PLACEHOLDER: see dashboard_placeholder.h.
#include "ui/dashboard_placeholder.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/app_theme.h"

namespace tallyforge::ui {

// The parameter list matches DashboardView's first constructor; the store and the actions are
// taken but left unnamed.
DashboardPlaceholder::DashboardPlaceholder(BenchmarkStore&, QWidget* header, ResultCardActions,
                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    column->addWidget(header);
    // The stretch takes the height the header leaves, which keeps the header at the top of the
    // column.
    column->addStretch(1);
}

void DashboardPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background());
}

}  // namespace tallyforge::ui
