#pragma once

#include <QWidget>
#include <memory>

#include "run/benchmark_store.h"
#include "run/live_power.h"
#include "ui/result_card_actions.h"
#include "ui/store_observer.h"

class QSplitter;

namespace tallyforge::ui {

class SidebarView;
class HeaderView;
class StabilityWatch;

// Pane limits of the split view, in points.
struct PaneLimits {
    static constexpr int sidebarMinimum = 250;
    static constexpr int sidebarIdeal = 288;
    static constexpr int sidebarMaximum = 330;
    static constexpr int dashboardMinimumWidth = 560;
    static constexpr int dashboardMinimumHeight = 520;
};
// The sidebar's width when the split view first gets `totalWidth` (the dashboard takes the rest):
// the ideal width, within the limits, leaving the dashboard its minimum where it can.
int initialSidebarWidth(int totalWidth);

// The main window's content: the sidebar and the dashboard side by side. It owns the window's
// one store, and stops it when the application is about to quit, when its window closes (the
// application may carry on with About or Help open) and when it goes away.
class ContentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)
public:
    ContentView(std::unique_ptr<BenchmarkStore> store, ResultCardActions actions, QWidget* parent = nullptr);
    ~ContentView() override;

    BenchmarkStore& store() const { return *store_; }
    SidebarView* sidebar() const { return sidebar_; }
    HeaderView* header() const { return header_; }
    QWidget* dashboard() const { return dashboard_; }
    QSplitter* splitter() const { return splitter_; }
    // The stability test beside the store (the dashboard keeps it).
    const StabilityWatch& stabilityWatch() const;

    // The machine's power now, shown on the dashboard; polled the faster while a run goes on.
    void setLivePower(std::unique_ptr<LivePowerMonitor> monitor);
    LivePowerMonitor* livePower() const { return livePower_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Declared first, so it outlives the views (they are deleted explicitly in the destructor).
    std::unique_ptr<BenchmarkStore> store_;
    // After the store, before the views: it outlives the dashboard that observes it.
    std::unique_ptr<LivePowerMonitor> livePower_;
    std::unique_ptr<StoreObserver> runWatch_;
    QSplitter* splitter_;
    SidebarView* sidebar_;
    HeaderView* header_;
    QWidget* dashboard_;
    bool placed_ = false;
};

}  // namespace tallyforge::ui
