/*
 * Builds the window over the kept runs: a plot on top, the list of runs and a comparison of two
 * below. Free functions open the history, copy what is wanted into plain structs and close it
 * again. HistoryView posts them to reads_ with a handler that puts the result into the widgets, so
 * the read functions themselves must not touch a widget. The selection in the list drives the
 * rest: it picks trend or loops for the plot, enables the timeline button and starts a comparison.
 * HistoryWindowController keeps one window and reloads it at each show.
 */
#include "app/history_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "app/chart_window_header.h"
#include "app/history_loops.h"
#include "app/info_window_parts.h"
#include "app/png_export.h"
#include "app/timeline_entries.h"
#include "app/timeline_window.h"
#include "assets/app_icon.h"
#include "assets/symbol_icons.h"
#include "history/machine_identity.h"
#include "history/run_history.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "platform/memory_release.h"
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

// Callers test history and show problem when it is empty; on success problem stays empty, so it
// can be copied into a result without a check.
OpenedHistory openHistory() {
    auto location = history::resolveLocation(std::nullopt);
    if (!location) return {std::nullopt, paint::qtext(location.error())};
    history::Options options;
    options.create = false;
    auto opened = history::RunHistory::open(*location, options);
    if (opened) return {std::move(*opened), {}};
    // A history that does not exist yet is the normal state before the first run, so it gets a
    // plain sentence instead of a read error.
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
    // The switch has no default, so a compiler can point out a verdict added later; this line
    // answers for a value outside the enumeration.
    return TextColor::primary();
}

// The reads behind the window's three parts: the list, the trend and a comparison.
constexpr JobQueue::Kind kTrendRead = 1;
constexpr JobQueue::Kind kCompareRead = 2;
constexpr JobQueue::Kind kTimelineRead = 3;

struct ListedRuns {
    std::vector<ListedRunLine> lines;
    QString text;  // the status line: how many runs, or why there are none
};

ListedRuns readRuns() {
    ListedRuns read;
    {
        // The inner block ends the open history and its rows before memory is given back below;
        // only the short lines and the text outlive it.
        const auto& machine = thisMachine();
        auto opened = openHistory();
        if (!opened.history) {
            read.text = opened.problem;
        } else if (auto runs = opened.history->runs(history::RunFilter{machine, std::nullopt}); !runs) {
            read.text = unreadable(runs.error().message);
        } else {
            std::vector<ListedRunLine>& lines = read.lines;
            lines.reserve(runs->size());
            QString host;
            for (const auto& listed : *runs) {
                const auto& run = listed.run;
                // The first name found stands for the machine. The list is newest first, so after
                // a rename the newest run that has a name decides.
                if (host.isEmpty()) host = paint::qtext(run.hostname);
                ListedRunLine line;
                line.runID = run.runID;
                // copy() writes no terminator. Stopping at size() - 1 leaves the last character as
                // ListedRunLine set it, and a longer text is cut instead of running over.
                run.startedAt.copy(line.startedAt.data(), line.startedAt.size() - 1);
                // Puts a space between day and time, so that "T10:20" reads " 10:20". This works
                // on the fixed array after the copy, and would change any other capital T in it
                // too.
                std::replace(line.startedAt.begin(), line.startedAt.end(), 'T', ' ');
                run.source.copy(line.source.data(), line.source.size() - 1);
                // A run of any other mode leaves both flags false.
                line.accuracy = run.mode == "accuracy";
                line.stability = run.mode == "stability";
                line.completed = run.completed;
                line.total = run.total;
                line.score = run.score;
                lines.push_back(line);
            }
            QString& text = read.text;
            text = lines.size() == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(lines.size());
            text += machine ? QStringLiteral(" on this machine") : QStringLiteral(" on every machine");
            // The host is named only when the list is limited to this machine; the runs of every
            // machine may come from several hosts.
            if (!host.isEmpty() && machine) text += QStringLiteral(" (") + host + QLatin1Char(')');
            text += QStringLiteral(", newest first. History: ") +
                    paint::qtext(opened.history->location().shown());
        }
    }
    // A long history's rows passed through this thread's heap; give the pages back, so an open
    // window costs what it shows, not what it read.
    returnFreeMemoryToSystem();
    return read;
}

struct ReadTrend {
    std::vector<TrendPoint> points;
    QString problem;
};

// Needs both the runs and the settings: if either cannot be read there are no points and problem
// says why, the runs' error coming first when both fail. An empty history gives no points and no
// problem.
ReadTrend readTrend(BenchmarkID benchmark) {
    ReadTrend read;
    {
        const auto& machine = thisMachine();
        auto opened = openHistory();
        // Empty when the history opened, so a good read leaves with no problem set.
        read.problem = opened.problem;
        if (opened.history) {
            auto runs = opened.history->runs({.machine = machine, .benchmark = benchmark});
            auto settings = opened.history->settings(machine);
            if (runs && settings) {
                read.points = trendPoints(*runs, *settings);
            } else {
                read.problem = unreadable(runs ? settings.error().message : runs.error().message);
            }
        }
    }
    returnFreeMemoryToSystem();
    return read;
}

// One run's stored record, with the history closed again; or why it cannot be had.
struct ReadDocument {
    std::optional<std::string> document;
    QString problem;
};

// The history is closed on return, so callers parse the text without holding it open.
ReadDocument readRunDocument(std::int64_t runID) {
    auto opened = openHistory();
    if (!opened.history) return {std::nullopt, std::move(opened.problem)};
    auto document = opened.history->document(runID);
    // Two layers: the outer one fails when the read fails, the inner one is empty when there is no
    // such record. Both get the same message.
    if (!document || !*document)
        return {std::nullopt, QStringLiteral("Run %1 cannot be read from the history.").arg(runID)};
    return {std::move(**document), {}};
}

struct ReadLoops {
    std::optional<StabilityLoops> loops;
    QString problem;
};

ReadLoops readLoops(std::int64_t runID, BenchmarkID benchmark) {
    ReadLoops read;
    // stored lives through both branches and ends with them, so the document's text is already
    // freed when memory is given back below.
    if (auto stored = readRunDocument(runID); !stored.document) {
        read.problem = std::move(stored.problem);
    } else {
        read.loops = stabilityLoopsOf(*stored.document, benchmark);
        if (!read.loops) read.problem = QStringLiteral("Run %1 holds no loops to show.").arg(runID);
    }
    returnFreeMemoryToSystem();
    return read;
}

struct ReadComparison {
    std::optional<Comparison> comparison;
    QString problem;
};

ReadComparison readComparison(std::int64_t before, std::int64_t after) {
    ReadComparison read;
    {
        auto opened = openHistory();
        read.problem = opened.problem;
        if (opened.history) {
            // Both records are taken from one opened history, and one missing record is enough to
            // give up: half a comparison is never returned.
            auto a = opened.history->document(before);
            auto b = opened.history->document(after);
            if (!a || !b || !*a || !*b) {
                read.problem = QStringLiteral("The two runs cannot be read from the history.");
            } else if (auto beforeRun = parseRunDocument(**a), afterRun = parseRunDocument(**b);
                       beforeRun && afterRun) {
                // Reached only when both records parsed. Otherwise the branch below quotes the
                // earlier run's error, or the later run's if the earlier one was fine.
                read.comparison = compareRuns(*beforeRun, *afterRun);
            } else {
                read.problem = QStringLiteral("A run's record cannot be read: ") +
                               paint::qtext(beforeRun ? afterRun.error() : beforeRun.error());
            }
        }
    }
    returnFreeMemoryToSystem();
    return read;
}

struct ReadTimelines {
    std::vector<TimelineEntry> entries;
    QString problem;
};

// Either entries has something in it or problem is set: a record that reads well but holds no
// timeline gets a message too. showTimeline relies on this when it chooses between the window and
// the message box.
ReadTimelines readTimelines(std::int64_t runID) {
    ReadTimelines read;
    if (auto stored = readRunDocument(runID); !stored.document) {
        read.problem = std::move(stored.problem);
    } else if (auto entries = timelineEntries(*stored.document); !entries) {
        read.problem =
            QStringLiteral("Run %1's record cannot be read: ").arg(runID) + paint::qtext(entries.error());
    } else if (entries->empty()) {
        read.problem = QStringLiteral(
                           "Run %1 kept no timelines: it was made before they were recorded, "
                           "or none of its benchmarks finished.")
                           .arg(runID);
    } else {
        read.entries = std::move(*entries);
    }
    returnFreeMemoryToSystem();
    return read;
}

}  // namespace

// The runner's table, short of its spread and p columns: they are in the verdict's tooltip, where
// the rule had them (with one pass on a side there is no spread and no test).
std::vector<CompareRowText> compareRowTexts(const Comparison& comparison) {
    const std::vector<ComparisonRow> texts = comparisonRows(comparison);
    std::vector<CompareRowText> rows;
    rows.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const ComparisonRow& text = texts[i];
        // Rows and benchmarks are matched by position, so comparisonRows must give one row for
        // each entry of comparison.benchmarks, in the same order.
        const Verdict verdict = comparison.benchmarks[i].verdict;
        const QString words = paint::qtext(verdictTextInApp(verdict));
        // The tooltip starts with the verdict's words and adds the spread and p on a second line.
        // With one pass on a side the cell shows the short "not comparable", and the tooltip alone
        // carries the full words.
        QString full = words;
        if (verdict != Verdict::onePass) {
            full += QStringLiteral("\nspread ") + paint::qtext(text.spread) + QStringLiteral(", p ") +
                    paint::qtext(text.pValue);
        }
        rows.push_back({.benchmark = paint::qtext(text.benchmark),
                        .before = paint::qtext(text.before),
                        .after = paint::qtext(text.after),
                        .change = paint::qtext(text.change),
                        .verdict = verdict == Verdict::onePass ? QStringLiteral("not comparable") : words,
                        .verdictText = full,
                        .verdictColour = verdictColour(verdict)});
    }
    return rows;
}

// --- The window -------------------------------------------------------------------------------

HistoryView::HistoryView(QWidget* parent) : QWidget(parent) {
    applyDarkPalette(*this);
    setObjectName(QStringLiteral("TallyforgeHistoryWindow"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(12);

    const ChartWindowHeader header =
        makeChartWindowHeader(QStringLiteral("History"), QStringLiteral("Reading the history…"),
                              QStringLiteral("Save the trend plot as a PNG picture"));
    status_ = header.caption;
    status_->setObjectName(QStringLiteral("historyStatus"));
    benchmarks_ = header.benchmarks;
    // The title is what the user sees; the raw value kept as the item's data is what
    // selectBenchmark searches for and loadTrend turns back into an id. Adding the first item
    // changes the current index, which is why the signal is connected further down.
    for (BenchmarkID id : allBenchmarkIDs)
        benchmarks_->addItem(paint::qtext(title(id)), QString::fromUtf8(rawValue(id).data()));
    export_ = header.exportButton;
    timeline_ = new QPushButton(QStringLiteral("Timeline…"));
    timeline_->setFont(look::styledFont(TextStyle::body));
    timeline_->setToolTip(QStringLiteral("Show the selected run's benchmarks over time"));
    timeline_->setEnabled(false);  // until one run is selected
    header.row->addWidget(timeline_, 0, Qt::AlignVCenter);
    column->addLayout(header.row);

    auto* split = new QSplitter(Qt::Vertical);
    // Neither the plot nor the lists can be dragged down to nothing.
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
    runList_->setAccessibleName(QStringLiteral("Kept runs"));
    row->addWidget(runList_, 0);  // as wide as its columns; the comparison takes the rest

    auto* comparison = new QVBoxLayout;
    comparison->setSpacing(6);
    compare_ = new CompareTableView;
    compare_->setObjectName(QStringLiteral("historyCompare"));
    compare_->setAccessibleName(QStringLiteral("Comparison"));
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

    // Connected only now that the box is filled and the plot and list exist: loadTrend uses all
    // three, and an earlier connection would start a read in the middle of construction.
    connect(benchmarks_, &QComboBox::currentIndexChanged, this, [this] { loadTrend(); });
    connect(runList_, &RunListView::selectionChanged, this, [this] { selectionChanged(); });
    connect(export_, &QPushButton::clicked, this, [this] { askForExport(); });
    connect(timeline_, &QPushButton::clicked, this, [this] { showTimeline(); });

    // The keys that close a secondary window; the keyboard starts in the list of runs.
    QList<QKeySequence> closing{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    // Duplicates must be left out: two shortcuts with the same keys in one window are ambiguous to
    // Qt, and neither would then close it. Ctrl+W, for one, is among the standard close keys on
    // some desktops.
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!closing.contains(keys)) closing.append(keys);  // the desktop's own too (Ctrl+F4)
    }
    for (const QKeySequence& keys : closing) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    // Each call links one pair, so the chain has to be given in order: benchmark, export,
    // timeline, plot, runs, comparison.
    setTabOrder(benchmarks_, export_);
    setTabOrder(export_, timeline_);
    setTabOrder(timeline_, plot_);
    setTabOrder(plot_, runList_);
    setTabOrder(runList_, compare_);
    runList_->setFocus(Qt::OtherFocusReason);
}

HistoryView::~HistoryView() = default;

// Starts two independent reads, and either may fail without the other. What the plot and list
// showed before stays until its own read comes back.
void HistoryView::reload() {
    status_->setText(QStringLiteral("Reading the history…"));
    loadTrend();  // the plot first: it is what the window opens for
    reads_.post<ListedRuns>(readRuns, [this](ListedRuns read) {
        runList_->setRuns(std::move(read.lines));
        status_->setText(read.text);
        // Sent last, so that a listener finds the list and the status line already in place, also
        // when the history could not be read and the list is empty.
        emit runsLoaded();
    });
}

// Changing the index makes the box's signal call loadTrend, so a caller needs no read of its own.
// The benchmark already shown and one the box does not hold both change nothing.
void HistoryView::selectBenchmark(BenchmarkID id) {
    const int index = benchmarks_->findData(QString::fromUtf8(rawValue(id).data()));
    if (index >= 0 && index != benchmarks_->currentIndex()) benchmarks_->setCurrentIndex(index);
}

// Gives a run only when exactly one row is selected and it is a stability test. Two stability
// tests selected together give none, so the plot then goes back to the trend.
std::optional<std::int64_t> HistoryView::chosenStabilityRun() const {
    const std::vector<int> rows = runList_->selectedRows();
    if (rows.size() != 1) return std::nullopt;
    const ListedRunLine& line = runList_->runs()[static_cast<std::size_t>(rows.front())];
    if (!line.stability) return std::nullopt;
    return line.runID;
}

void HistoryView::loadTrend() {
    const auto id = benchmarkIDFromRawValue(benchmarks_->currentData().toString().toStdString());
    if (!id) return;
    const BenchmarkID benchmark = *id;
    // Remembers what the plot was asked for, not what has arrived. selectionChanged compares
    // against it: going from no stability run to run 7 loads again, while moving between two
    // ordinary runs, none both times, leaves the trend alone.
    plotted_ = chosenStabilityRun();
    if (const auto run = plotted_) {
        // A stability test alone chosen: its loops over the test's time, of the benchmark
        // chosen above when the test ran it, else of its first.
        const std::int64_t runID = *run;
        // The read gets the run and benchmark by value, so it never looks at the list or the box,
        // which may have changed by the time it runs.
        reads_.postLatest<ReadLoops>(
            kTrendRead, [runID, benchmark] { return readLoops(runID, benchmark); },
            [this, runID, benchmark](ReadLoops read) {
                if (read.loops) {
                    // The box names the benchmark shown, without reading it again.
                    if (read.loops->shown != benchmark) {
                        // The box keeps this benchmark afterwards, so the trend shown once the run
                        // is deselected is of the benchmark the loops were.
                        const QSignalBlocker quiet(benchmarks_);
                        selectBenchmark(read.loops->shown);
                    }
                    plot_->setLoops(std::move(read.loops->points), read.loops->shown, runID,
                                    read.loops->failedLoops);
                } else {
                    // A failed read clears the plot and gives it the reason, so the loops or trend
                    // of an earlier choice do not stay under the new one.
                    plot_->setTrend({}, benchmark, read.problem);
                }
                emit trendLoaded();
            });
        return;
    }
    // Another benchmark chosen before this one's read came back supersedes it.
    reads_.postLatest<ReadTrend>(
        kTrendRead, [benchmark] { return readTrend(benchmark); },
        [this, benchmark](ReadTrend read) {
            plot_->setTrend(std::move(read.points), benchmark, read.problem);
            emit trendLoaded();
        });
}

void HistoryView::selectionChanged() {
    // The plot follows the choice: a stability test's loops, or back to the trend.
    if (chosenStabilityRun() != plotted_) loadTrend();
    const std::vector<int> rows = runList_->selectedRows();
    // The timeline takes any single run, whatever its mode; the plot's loops need a stability
    // test.
    timeline_->setEnabled(rows.size() == 1);
    // Cleared at once, before the new pair is read, so the old figures never stand beside notes
    // about other runs.
    compare_->setRows({});
    if (rows.size() != 2) {
        reads_.supersede(kCompareRead);  // a comparison still being read is not shown
        compareNotes_->setText(rows.size() > 2 ? QStringLiteral("Select two runs, not more, to compare them.")
                                               : QStringLiteral("Select two runs to compare them."));
        return;
    }
    // The list is newest first: the lower row is the earlier run.
    const auto& lines = runList_->runs();
    // Relies on selectedRows() giving ascending rows: with rows 2 and 5 selected, rows[1] is 5,
    // the earlier run, and rows[0] is 2, the later one.
    const std::int64_t before = lines[static_cast<std::size_t>(rows[1])].runID;
    const std::int64_t after = lines[static_cast<std::size_t>(rows[0])].runID;
    compareNotes_->setText(QStringLiteral("Comparing run %1 with run %2…").arg(before).arg(after));
    // Run ids are passed on, not rows: a reload may bring new runs in at the top and shift the
    // rows before the answer is back.
    reads_.postLatest<ReadComparison>(
        kCompareRead, [before, after] { return readComparison(before, after); },
        [this, before, after](const ReadComparison& read) {
            showComparison(before, after, read.comparison, read.problem);
        });
}

// Has nothing to clear when there is no comparison, since selectionChanged has already emptied the
// table. comparisonShown is sent in both outcomes, so whoever waits for it is not left waiting
// after a failure.
void HistoryView::showComparison(std::int64_t before, std::int64_t after,
                                 const std::optional<Comparison>& read, const QString& problem) {
    if (!read) {
        compareNotes_->setText(problem);
        emit comparisonShown();
        return;
    }
    const Comparison& comparison = *read;
    compare_->setRows(compareRowTexts(comparison));
    // One line names the two runs, one follows for each benchmark left out with its reason, and
    // the last gives the differing conditions, joined by semicolons, or says that there are none.
    QStringList notes{QStringLiteral("Run %1 (before) against run %2 (after).").arg(before).arg(after)};
    for (const auto& skipped : comparison.notCompared)
        notes << paint::qtext(title(skipped.id)) + QStringLiteral(": ") + paint::qtext(skipped.reason);
    if (comparison.differences.empty()) {
        notes << QStringLiteral("No condition differs between the two runs.");
    } else {
        QStringList differences;
        for (const auto& difference : comparison.differences)
            differences << paint::qtext(difference.name) + QStringLiteral(": ") +
                               paint::qtext(difference.text);
        notes << QStringLiteral("Conditions that differ: ") + differences.join(QStringLiteral("; "));
    }
    compareNotes_->setText(notes.join(QLatin1Char('\n')));
    emit comparisonShown();
}

// Returns the problem, as askForExport reads it: an empty text means the picture was saved.
QString HistoryView::exportPlot(const QString& path) const {
    return savePng(plot_->image(), path, QStringLiteral("the plot"));
}

void HistoryView::showTimeline() {
    const std::vector<int> rows = runList_->selectedRows();
    // The button is enabled for one selected run only, but the row below is taken without a check,
    // so the count is tested here again.
    if (rows.size() != 1) return;
    const ListedRunLine& line = runList_->runs()[static_cast<std::size_t>(rows.front())];
    const std::int64_t runID = line.runID;
    // Put together now, while the row is known to be this run's; the list may have been reloaded
    // when the handler runs.
    const QString source = QStringLiteral("Run %1, %2 UTC").arg(runID).arg(line.started());
    const auto chosen = benchmarkIDFromRawValue(benchmarks_->currentData().toString().toStdString());
    // The timeline opens at the benchmark chosen in the box. The fallback serves a box whose data
    // names no known benchmark.
    const BenchmarkID benchmark = chosen.value_or(BenchmarkID::cpuInteger);
    reads_.postLatest<ReadTimelines>(
        kTimelineRead, [runID] { return readTimelines(runID); },
        [this, source, benchmark](ReadTimelines read) {
            if (read.entries.empty()) {
                auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Timeline"),
                                            read.problem, QMessageBox::Ok, this);
                box->setTextFormat(Qt::PlainText);  // a reader's error quotes the file, never markup
                box->setAttribute(Qt::WA_DeleteOnClose);
                // open() returns at once, so the handler goes on to its signal while the box is
                // still up; the delete-on-close attribute above then disposes of it.
                box->open();
            } else {
                TimelineWindowController::shared().show(std::move(read.entries), source, benchmark);
            }
            // Carries an empty text when the timeline was shown and the reason when the message
            // box was.
            emit timelineShown(read.problem);
        });
}

void HistoryView::askForExport() {
    // The suggested name comes from the benchmark's raw value: a raw value "abc" gives
    // "abc-history.png". It is the same whether the plot shows a trend or loops.
    const QString path =
        askForPngPath(this, QStringLiteral("Export Trend Plot"),
                      benchmarks_->currentData().toString() + QStringLiteral("-history.png"));
    // No path, no export, and nothing is said about it.
    if (path.isEmpty()) return;
    if (const QString problem = exportPlot(path); !problem.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Export Trend Plot"), problem);
}

// --- The controller ---------------------------------------------------------------------------

HistoryWindowController& HistoryWindowController::shared() {
    static HistoryWindowController controller;
    return controller;
}

// The window is built at the first call and used again afterwards, so its size, place and chosen
// benchmark last from one showing to the next.
void HistoryWindowController::show() {
    if (window_ == nullptr) {
        auto* window = new HistoryView;
        window->setWindowFlags(Qt::Window);
        window->setWindowTitle(QStringLiteral("Tallyforge History"));
        window->setWindowIcon(assets::appIcon());
        window->resize(1020, 760);
        // Kept in the member because the clean-up routine below is a plain function: its lambda
        // can capture nothing and has to find the window through shared().
        window_ = window;
        // Closing only hides it; it ends with the application object, its worker first.
        qAddPostRoutine([] { delete HistoryWindowController::shared().window_.data(); });
        centreOnScreen(*window);
    }
    // Reloaded before it is shown, so a window opened again starts with the reading message, and
    // runs kept while it was hidden come in.
    window_->reload();
    // show() alone would leave a minimized window minimized.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// A hidden window is left alone, as show() reads everything again anyway; a history nobody looks
// at costs no read after each run.
void HistoryWindowController::runKept() {
    if (window_ != nullptr && window_->isVisible()) window_->reload();
}

}  // namespace tallyforge::app
