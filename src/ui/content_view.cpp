/*
 * Assembles the main window from a sidebar and a dashboard in a splitter, and ties the store's
 * life to the window's. The views borrow the store by reference, so teardown stops the store,
 * deletes the views and only then lets the members go. Quitting, a programmatic hide and
 * destruction each call stop(), so one window can reach it more than once. An optional power
 * monitor is attached later and told when a run starts or ends.
 */
#include "ui/content_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QSplitter>
#include <algorithm>

#include "look/app_theme.h"
#include "ui/dashboard_view.h"
#include "ui/header_view.h"
#include "ui/sidebar_view.h"

namespace tallyforge::ui {

using namespace look;

namespace {

// The one-point line between the sidebar and the dashboard, dark over both.
class DividerHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 160)); }
};

class DividedSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override { return new DividerHandle(orientation(), this); }
};

}  // namespace

// With 1000 the sidebar gets its ideal 288; with 830 it gives way to 270, leaving the dashboard
// 560. With 700 only 140 would remain, so the 250 minimum wins and the dashboard falls short.
int initialSidebarWidth(int totalWidth) {
    const int room = totalWidth - PaneLimits::dashboardMinimumWidth;
    return std::clamp(std::min(PaneLimits::sidebarIdeal, room), PaneLimits::sidebarMinimum,
                      PaneLimits::sidebarMaximum);
}

ContentView::ContentView(std::unique_ptr<BenchmarkStore> store, ResultCardActions actions, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), splitter_(new DividedSplitter(Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("content"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    sidebar_ = new SidebarView(*store_);
    sidebar_->setMinimumWidth(PaneLimits::sidebarMinimum);
    sidebar_->setMaximumWidth(PaneLimits::sidebarMaximum);
    // Created before the dashboard, which takes the pointer in its constructor.
    header_ = new HeaderView(*store_);
    dashboard_ = new DashboardView(*store_, header_, std::move(actions));
    dashboard_->setMinimumSize(PaneLimits::dashboardMinimumWidth, PaneLimits::dashboardMinimumHeight);

    splitter_->addWidget(sidebar_);
    splitter_->addWidget(dashboard_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setHandleWidth(1);
    // Provisional sizes; showEvent replaces them once the real width is known.
    splitter_->setSizes({PaneLimits::sidebarIdeal, PaneLimits::dashboardMinimumWidth});

    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { store_->stop(); });
}

// Left to the QWidget base destructor, the splitter would be deleted after store_ was already
// destroyed, leaving the views with a dangling reference.
ContentView::~ContentView() {
    store_->stop();
    // The views observe the store: they go before it does.
    delete splitter_;
}

// The order matters: the dashboard switches to the new pointer and the old observer goes before
// the assignment destroys the old monitor. Passing null detaches the monitor and leaves no
// observer behind.
void ContentView::setLivePower(std::unique_ptr<LivePowerMonitor> monitor) {
    auto* dashboard = static_cast<DashboardView*>(dashboard_);
    dashboard->setLivePower(monitor.get());
    runWatch_.reset();
    livePower_ = std::move(monitor);
    if (!livePower_) return;
    // The observer reports only later changes, so a run already under way has to be passed on
    // here.
    livePower_->setRunning(store_->isRunActive());
    runWatch_ = std::make_unique<StoreObserver>(*store_, [this](StoreChange change) {
        if (change == StoreChange::runActive) livePower_->setRunning(store_->isRunActive());
    });
}

const StabilityWatch& ContentView::stabilityWatch() const {
    return static_cast<const DashboardView*>(dashboard_)->stabilityWatch();
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show places the divider, so showing the window again keeps a width the user
    // has dragged.
    if (placed_) return;
    placed_ = true;
    // The handle takes a pixel of its own: a splitter 1001 wide leaves 1000 to share, split as 288
    // and 712.
    const int total = splitter_->width() - splitter_->handleWidth();
    const int sidebar = initialSidebarWidth(total);
    splitter_->setSizes({sidebar, std::max(0, total - sidebar)});
}

void ContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A window closed or hidden by the program; a spontaneous hide is the window system's
    // (minimising), after which the window comes back and the run goes on.
    if (!event->spontaneous()) store_->stop();
}

void ContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background());
}

}  // namespace tallyforge::ui
