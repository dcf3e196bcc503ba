/*
 * Lets the user pick one of a run's benchmarks and shows its timeline beside its figures. The
 * controller makes the window on the first request and hands each run to setRun(), which fills the
 * chooser; showChosen() then passes the chosen entry to both views. Row i of the chooser is
 * entries_[i], so the two must change together.
 */
#include "app/timeline_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/chart_window_header.h"
#include "app/info_window_parts.h"
#include "app/png_export.h"
#include "app/timeline_facts_view.h"
#include "app/timeline_plot_view.h"
#include "assets/app_icon.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"

namespace tallyforge::app {
namespace {

using look::TextColor;
using look::TextStyle;
namespace paint = look::paint;

// Takes the length explicitly, so the raw value needs no terminating zero. The result is both the
// chooser's lookup key and the start of the suggested file name.
QString idData(BenchmarkID id) {
    return QString::fromUtf8(rawValue(id).data(), static_cast<qsizetype>(rawValue(id).size()));
}

}  // namespace

TimelineView::TimelineView(QWidget* parent) : QWidget(parent) {
    applyDarkPalette(*this);
    setObjectName(QStringLiteral("TallyforgeTimelineWindow"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(12);

    const ChartWindowHeader header = makeChartWindowHeader(
        QStringLiteral("Timeline"), {}, QStringLiteral("Save the timeline and its figures as a PNG picture"));
    source_ = header.caption;
    source_->setObjectName(QStringLiteral("timelineSource"));
    benchmarks_ = header.benchmarks;
    export_ = header.exportButton;
    column->addLayout(header.row);

    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("timelineBody"));
    // exportPicture() grabs this widget alone, so it fills the gap between the two views itself.
    body_->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    plot_ = new TimelinePlotView;
    facts_ = new TimelineFactsView;
    row->addWidget(plot_, 1);
    row->addWidget(facts_, 0);
    column->addWidget(body_, 1);

    connect(benchmarks_, &QComboBox::currentIndexChanged, this, [this] { showChosen(); });
    connect(export_, &QPushButton::clicked, this, [this] { askForExport(); });
    closeOnEscapeAndCtrlW(*this);
    // Tab goes from chooser to export button to plot. The widgets must already be in this window,
    // so this follows the layouts.
    setTabOrder(benchmarks_, export_);
    setTabOrder(export_, plot_);
}

TimelineView::~TimelineView() = default;

// The entries are replaced before the chooser is refilled, as showChosen() looks the row up in
// them.
void TimelineView::setRun(std::vector<TimelineEntry> entries, const QString& source, BenchmarkID selected) {
    entries_ = std::move(entries);
    source_->setText(source);
    {
        // Clearing and refilling move the current index, and each move would run showChosen() on a
        // half-filled chooser.
        const QSignalBlocker quiet(benchmarks_);
        benchmarks_->clear();
        for (const TimelineEntry& entry : entries_)
            benchmarks_->addItem(paint::qtext(title(entry.id)), idData(entry.id));
        const int index = benchmarks_->findData(idData(selected));
        // findData() gives -1 for a benchmark the run lacks, and the first row is taken. With no
        // entries the index stays -1.
        benchmarks_->setCurrentIndex(index >= 0 ? index : 0);
    }
    benchmarks_->setEnabled(entries_.size() > 1);
    export_->setEnabled(!entries_.empty());
    // Called directly because the signal was blocked, and because a new run can land on the same
    // row as the old one.
    showChosen();
}

// The views follow through the chooser's signal. An id the run lacks changes nothing.
void TimelineView::selectBenchmark(BenchmarkID id) {
    const int index = benchmarks_->findData(idData(id));
    if (index >= 0) benchmarks_->setCurrentIndex(index);
}

std::optional<BenchmarkID> TimelineView::shown() const {
    const int index = benchmarks_->currentIndex();
    // The negative test comes first: -1 cast to size_t would be a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return std::nullopt;
    return entries_[static_cast<std::size_t>(index)].id;
}

void TimelineView::showChosen() {
    const int index = benchmarks_->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) {
        // An empty timeline clears the previous run's curves, leaving the plot's message in their
        // place.
        plot_->setTimeline(BenchmarkID::cpuInteger, {});
        facts_->setResult(BenchmarkID::cpuInteger, {}, {});
        return;
    }
    const TimelineEntry& entry = entries_[static_cast<std::size_t>(index)];
    // Hands over copies, since the entry stays in entries_ to be chosen again.
    plot_->setTimeline(entry.id, entry.timeline);
    facts_->setResult(entry.id, entry.timeline, entry.percentiles);
}

// The picture has the views' current size and includes the rule and rings of a chosen sample.
QString TimelineView::exportPicture(const QString& path) const {
    return savePng(body_->grab().toImage(), path, QStringLiteral("the timeline"));
}

// Ends silently when nothing is shown or no path comes back; only a failed save brings up a
// warning.
void TimelineView::askForExport() {
    const auto id = shown();
    if (!id) return;
    const QString path =
        askForPngPath(this, QStringLiteral("Export Timeline"), idData(*id) + QStringLiteral("-timeline.png"));
    if (path.isEmpty()) return;
    if (const QString problem = exportPicture(path); !problem.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Export Timeline"), problem);
}

// --- The controller ---------------------------------------------------------------------------

TimelineWindowController& TimelineWindowController::shared() {
    // Being static, the controller outlives the application object, which a widget must not. The
    // window is therefore deleted by a post routine, and the QPointer then reads null.
    static TimelineWindowController controller;
    return controller;
}

void TimelineWindowController::show(std::vector<TimelineEntry> entries, const QString& source,
                                    BenchmarkID selected) {
    if (window_ == nullptr) {
        auto* window = new TimelineView;
        window->setWindowFlags(Qt::Window);
        window->setWindowTitle(QStringLiteral("Tallyforge Timeline"));
        window->setWindowIcon(assets::appIcon());
        window->resize(1120, 720);
        window_ = window;
        // Closing only hides it; it ends with the application object.
        qAddPostRoutine([] { delete TimelineWindowController::shared().window_.data(); });
        centreOnScreen(*window);
    }
    // The run is set before the window is shown, so a reopened window does not appear with the
    // previous one.
    window_->setRun(std::move(entries), source, selected);
    // show() alone would leave a minimized window minimized.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace tallyforge::app
