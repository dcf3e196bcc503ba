#include "app/history_window.h"

#include <malloc.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "app/info_window_parts.h"
#include "assets/app_icon.h"
#include "assets/symbol_icons.h"
#include "history/machine_identity.h"
#include "history/run_history.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "run/run_comparison.h"
#include "run/run_document.h"

namespace tallyforge::app {
namespace {

using look::AppTheme;
using look::SystemColor;
using look::TextColor;
using look::TextStyle;
namespace paint = look::paint;

QString unreadable(std::string_view why) {
    return QStringLiteral("The history cannot be read: ") + paint::qtext(why);
}

// The history this process keeps its runs in, opened for reading; never created by looking.
struct OpenedHistory {
    std::optional<history::RunHistory> history;
    QString problem;  // why there is none
};

OpenedHistory openHistory() {
    auto location = history::resolveLocation(std::nullopt);
    if (!location) return {std::nullopt, paint::qtext(location.error())};
    history::Options options;
    options.create = false;
    auto opened = history::RunHistory::open(*location, options);
    if (opened) return {std::move(*opened), {}};
    if (opened.error().kind == history::ErrorKind::missing)
        return {std::nullopt, QStringLiteral("No runs kept yet: every run that completes is kept here.")};
    return {std::nullopt, unreadable(opened.error().message)};
}

// This machine's id; none (every machine's runs) when it cannot be told. Told once: it reads
// the processor's name, and every read of the history asks for it.
const std::optional<std::string>& thisMachine() {
    static const std::optional<std::string> machine = []() -> std::optional<std::string> {
        return history::machineIdentity().id;
    }();
    return machine;
}

QColor verdictColour(Verdict verdict) {
    switch (verdict) {
        case Verdict::faster:
            return SystemColor::green();
        case Verdict::slower:
            return SystemColor::red();
        case Verdict::withinNoise:
            return TextColor::primary();
        case Verdict::onePass:
            return TextColor::secondary();
    }
    return TextColor::primary();
}

}  // namespace

// --- The worker -------------------------------------------------------------------------------

HistoryWorker::HistoryWorker() {
    // A read of a long history grows and frees blocks of megabytes. glibc raises its mmap
    // threshold after the first such free, and later blocks then come from the heap, where the
    // small blocks kept between them pin the pages. Fixed at its default, every large block has
    // a mapping of its own and goes back whole (bench/history-window: half the heap growth).
    static const bool fixed = ::mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    (void)fixed;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            // A long history's rows passed through this thread's heap; give the pages back, so
            // an open window costs what it shows, not what it read.
            ::malloc_trim(0);
            lock.lock();
        }
    });
}

HistoryWorker::~HistoryWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void HistoryWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

// --- The window -------------------------------------------------------------------------------

HistoryView::HistoryView(QWidget* parent) : QWidget(parent) {
    applyDarkPalette(*this);
    setObjectName(QStringLiteral("TallyforgeHistoryWindow"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(makeLabel(QStringLiteral("History"),
                               look::styledFont(TextStyle::title3, {.weight = QFont::DemiBold}),
                               TextColor::primary(), false));
    status_ = makeLabel(QStringLiteral("Reading the history…"), look::styledFont(TextStyle::caption),
                        TextColor::secondary(), false);
    status_->setObjectName(QStringLiteral("historyStatus"));
    names->addWidget(status_);
    header->addLayout(names, 1);
    benchmarks_ = new QComboBox;
    benchmarks_->setFont(look::styledFont(TextStyle::body));
    for (BenchmarkID id : allBenchmarkIDs)
        benchmarks_->addItem(paint::qtext(title(id)), QString::fromUtf8(rawValue(id).data()));
    benchmarks_->setMinimumWidth(220);
    header->addWidget(benchmarks_, 0, Qt::AlignVCenter);
    export_ = new QPushButton(QStringLiteral("Export PNG…"));
    export_->setFont(look::styledFont(TextStyle::body));
    export_->setToolTip(QStringLiteral("Save the trend plot as a PNG picture"));
    header->addWidget(export_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* split = new QSplitter(Qt::Vertical);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(10);
    plot_ = new HistoryPlotView;
    split->addWidget(plot_);

    auto* lower = new QWidget;
    auto* row = new QHBoxLayout(lower);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    runList_ = new RunListView;
    runList_->setObjectName(QStringLiteral("historyRuns"));
    row->addWidget(runList_, 0);  // as wide as its columns; the comparison takes the rest

    auto* comparison = new QVBoxLayout;
    comparison->setSpacing(6);
    compare_ = new CompareTableView;
    compare_->setObjectName(QStringLiteral("historyCompare"));
    comparison->addWidget(compare_, 1);
    compareNotes_ = makeLabel(QStringLiteral("Select two runs to compare them."),
                              look::styledFont(TextStyle::caption), TextColor::secondary(), true);
    compareNotes_->setObjectName(QStringLiteral("historyCompareNotes"));
    compareNotes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    comparison->addWidget(compareNotes_);
    row->addLayout(comparison, 1);
    split->addWidget(lower);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 400});  // the comparison's thirteen rows and its notes in view
    column->addWidget(split, 1);

    connect(benchmarks_, &QComboBox::currentIndexChanged, this, [this] { loadTrend(); });
    connect(runList_, &RunListView::selectionChanged, this, [this] { selectionChanged(); });
    connect(export_, &QPushButton::clicked, this, [this] { askForExport(); });
}

HistoryView::~HistoryView() = default;

void HistoryView::reload() {
    status_->setText(QStringLiteral("Reading the history…"));
    loadTrend();  // the plot first: it is what the window opens for
    worker_.post([this] {
        const auto& machine = thisMachine();
        auto opened = openHistory();
        std::vector<ListedRunLine> lines;
        QString text;
        if (!opened.history) {
            text = opened.problem;
        } else if (auto runs = opened.history->runs(history::RunFilter{machine, std::nullopt}); !runs) {
            text = unreadable(runs.error().message);
        } else {
            lines.reserve(runs->size());
            QString host;
            for (const auto& listed : *runs) {
                const auto& run = listed.run;
                if (host.isEmpty()) host = paint::qtext(run.hostname);
                ListedRunLine line;
                line.runID = run.runID;
                run.startedAt.copy(line.startedAt.data(), line.startedAt.size() - 1);
                std::replace(line.startedAt.begin(), line.startedAt.end(), 'T', ' ');
                run.source.copy(line.source.data(), line.source.size() - 1);
                line.accuracy = run.mode == "accuracy";
                line.completed = run.completed;
                line.total = run.total;
                line.score = run.score;
                lines.push_back(line);
            }
            text = lines.size() == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(lines.size());
            text += machine ? QStringLiteral(" on this machine") : QStringLiteral(" on every machine");
            if (!host.isEmpty() && machine) text += QStringLiteral(" (") + host + QLatin1Char(')');
            text += QStringLiteral(", newest first. History: ") +
                    paint::qtext(opened.history->location().shown());
        }
        QMetaObject::invokeMethod(
            this,
            [this, lines = std::move(lines), text = std::move(text)]() mutable {
                runList_->setRuns(std::move(lines));
                status_->setText(text);
                emit runsLoaded();
            },
            Qt::QueuedConnection);
    });
}

void HistoryView::selectBenchmark(BenchmarkID id) {
    const int index = benchmarks_->findData(QString::fromUtf8(rawValue(id).data()));
    if (index >= 0 && index != benchmarks_->currentIndex()) benchmarks_->setCurrentIndex(index);
}

void HistoryView::loadTrend() {
    const auto id = benchmarkIDFromRawValue(benchmarks_->currentData().toString().toStdString());
    if (!id) return;
    const unsigned generation = ++trendGeneration_;
    const BenchmarkID benchmark = *id;
    worker_.post([this, generation, benchmark] {
        const auto& machine = thisMachine();
        auto opened = openHistory();
        std::vector<TrendPoint> points;
        QString problem = opened.problem;
        if (opened.history) {
            auto runs = opened.history->runs({.machine = machine, .benchmark = benchmark});
            auto settings = opened.history->settings(machine);
            if (runs && settings) {
                points = trendPoints(*runs, *settings);
            } else {
                problem = unreadable(runs ? settings.error().message : runs.error().message);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, benchmark, points = std::move(points), problem]() mutable {
                if (generation != trendGeneration_) return;  // another benchmark was chosen since
                plot_->setTrend(std::move(points), benchmark, problem);
                emit trendLoaded();
            },
            Qt::QueuedConnection);
    });
}

void HistoryView::selectionChanged() {
    const std::vector<int> rows = runList_->selectedRows();
    compare_->setRows({});
    ++compareGeneration_;
    if (rows.size() != 2) {
        compareNotes_->setText(rows.size() > 2 ? QStringLiteral("Select two runs, not more, to compare them.")
                                               : QStringLiteral("Select two runs to compare them."));
        return;
    }
    // The list is newest first: the lower row is the earlier run.
    const auto& lines = runList_->runs();
    const std::int64_t before = lines[static_cast<std::size_t>(rows[1])].runID;
    const std::int64_t after = lines[static_cast<std::size_t>(rows[0])].runID;
    compareNotes_->setText(QStringLiteral("Comparing run %1 with run %2…").arg(before).arg(after));
    const unsigned generation = compareGeneration_;
    worker_.post([this, generation, before, after] {
        auto opened = openHistory();
        std::optional<Comparison> comparison;
        QString problem = opened.problem;
        if (opened.history) {
            auto a = opened.history->document(before);
            auto b = opened.history->document(after);
            if (!a || !b || !*a || !*b) {
                problem = QStringLiteral("The two runs cannot be read from the history.");
            } else {
                auto beforeRun = parseRunDocument(**a);
                auto afterRun = parseRunDocument(**b);
                if (beforeRun && afterRun)
                    comparison = compareRuns(*beforeRun, *afterRun);
                else
                    problem = QStringLiteral("A run's record cannot be read: ") +
                              paint::qtext(beforeRun ? afterRun.error() : beforeRun.error());
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, before, after, comparison = std::move(comparison), problem] {
                if (generation != compareGeneration_) return;
                if (!comparison) {
                    compareNotes_->setText(problem);
                    emit comparisonShown();
                    return;
                }
                // The runner's table, short of its spread and p columns (in the verdict's tooltip).
                const std::vector<ComparisonRow> texts = comparisonRows(*comparison);
                std::vector<CompareRowText> rows;
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    const ComparisonRow& text = texts[i];
                    const Verdict verdict = comparison->benchmarks[i].verdict;
                    rows.push_back({.benchmark = paint::qtext(text.benchmark),
                                    .before = paint::qtext(text.before),
                                    .after = paint::qtext(text.after),
                                    .change = paint::qtext(text.change),
                                    .verdict = verdict == Verdict::onePass
                                                   ? QStringLiteral("one pass: no verdict")
                                                   : paint::qtext(text.verdict),
                                    .verdictText = paint::qtext(text.verdict) + QStringLiteral("\nspread ") +
                                                   paint::qtext(text.spread) + QStringLiteral(", p ") +
                                                   paint::qtext(text.pValue),
                                    .verdictColour = verdictColour(verdict)});
                }
                compare_->setRows(std::move(rows));
                QStringList notes{
                    QStringLiteral("Run %1 (before) against run %2 (after).").arg(before).arg(after)};
                for (const auto& skipped : comparison->notCompared)
                    notes << paint::qtext(title(skipped.id)) + QStringLiteral(": ") +
                                 paint::qtext(skipped.reason);
                if (comparison->differences.empty()) {
                    notes << QStringLiteral("No condition differs between the two runs.");
                } else {
                    QStringList differences;
                    for (const auto& difference : comparison->differences)
                        differences << paint::qtext(difference.name) + QStringLiteral(": ") +
                                           paint::qtext(difference.text);
                    notes << QStringLiteral("Conditions that differ: ") +
                                 differences.join(QStringLiteral("; "));
                }
                compareNotes_->setText(notes.join(QLatin1Char('\n')));
                emit comparisonShown();
            },
            Qt::QueuedConnection);
    });
}

QString HistoryView::exportPlot(const QString& path) const {
    const QImage picture = plot_->image();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("Cannot encode the plot as PNG.");
    }
    if (!file.commit()) return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}

void HistoryView::askForExport() {
    const QString name = benchmarks_->currentData().toString() + QStringLiteral("-history.png");
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Trend Plot"), name,
                                                QStringLiteral("PNG image (*.png)"));
    if (path.isEmpty()) return;
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    if (const QString problem = exportPlot(path); !problem.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Export Trend Plot"), problem);
}

// --- The controller ---------------------------------------------------------------------------

HistoryWindowController& HistoryWindowController::shared() {
    static HistoryWindowController controller;
    return controller;
}

void HistoryWindowController::show() {
    if (window_ == nullptr) {
        auto* window = new HistoryView;
        window->setWindowFlags(Qt::Window);
        window->setWindowTitle(QStringLiteral("Tallyforge History"));
        window->setWindowIcon(assets::appIcon());
        window->resize(1020, 760);
        window_ = window;
        // Closing only hides it; it ends with the application object, its worker first.
        qAddPostRoutine([] { delete HistoryWindowController::shared().window_.data(); });
        centreOnScreen(*window);
    }
    window_->reload();
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void HistoryWindowController::runKept() {
    if (window_ != nullptr && window_->isVisible()) window_->reload();
}

}  // namespace tallyforge::app
