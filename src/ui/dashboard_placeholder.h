#pragma once

// PLACEHOLDER for the dashboard column, only until the real DashboardView lands: it shows the
// header and nothing else. Delete this file (and its .cpp) when DashboardView is wired into
// ContentView.
#include <QWidget>

#include "run/benchmark_store.h"
#include "ui/result_card_actions.h"

namespace tallyforge::ui {

class DashboardPlaceholder final : public QWidget {
    Q_OBJECT
public:
    DashboardPlaceholder(BenchmarkStore& store, QWidget* header, ResultCardActions actions,
                         QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tallyforge::ui
