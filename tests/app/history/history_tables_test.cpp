// The History window's painted tables: choosing runs with the mouse and the keyboard as in a
// desktop list, the choice kept when the list is read again, scrolling, hover and what a row says.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <vector>

#include "app/history_tables.h"
#include "app/history_window.h"
#include "look/paint_kit.h"
#include "model/text_rules.h"
#include "run/run_comparison.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QToolTip>

namespace tallyforge::app {
namespace {

// Drives the run list and the comparison table with real Qt mouse, key and wheel events and reads
// the result back through their public getters and their accessible interfaces. Run lines made
// here go into a RunListView, which a fixture sets up afresh for each of its tests. Comparisons
// take a longer way: comparisonOf fills in the figures, compareRowTexts turns them into words, and
// CompareTableView shows those rows. Within one test the steps build on each other, because the
// chosen rows, the current row and the scroll position carry over from one event to the next.
std::vector<ListedRunLine> runLines(const std::vector<std::int64_t>& ids) {
    std::vector<ListedRunLine> lines;
    for (std::int64_t id : ids) {
        ListedRunLine line;
        line.runID = id;
        // The remainder keeps the seconds between 10 and 59, always two digits: run 42 starts at
        // 10 + 42 = 52, which the cell text test below relies on.
        const std::string started = "2026-12-19 05:55:" + std::to_string(10 + id % 50);
        // std::string::copy writes no terminator, so the last place of the array is left out of
        // the copy.
        started.copy(line.startedAt.data(), line.startedAt.size() - 1);
        std::string("app").copy(line.source.data(), line.source.size() - 1);
        line.completed = 13;
        line.total = 13;
        line.score = 1000.0 * static_cast<double>(id);
        lines.push_back(line);
    }
    return lines;
}

// With the runs set here, row r holds run 9 - r. The members are public because the step lambdas
// reach them through a reference to this class, and a test derived from it could not use protected
// members that way.
class RunListViewTest : public ::testing::Test {
public:  // for the steps of a table
    void SetUp() override {
        list.resize(list.minimumSizeHint().width() + 40, 300);
        list.setRuns(runLines({9, 8, 7, 6, 5, 4, 3, 2, 1}));  // newest first
        list.show();
    }

    // rowRect is in viewport coordinates and moves with scrolling, so a row must be in view before
    // its centre can be clicked.
    QPoint centreOf(int row) const { return list.rowRect(row).center(); }
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, centreOf(row));
    }
    // Keys go to the list itself, while mouse events go to its viewport, the child widget that
    // lies under the pointer.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&list, key, modifiers); }

    RunListView list;
};

TEST_F(RunListViewTest, TheMouseAndTheKeyboardChooseRunsAsInADesktopList) {
    struct Step {
        const char* what;
        std::function<void(RunListViewTest&)> act;
        std::vector<int> rows;  // chosen after the step
    };
    // Each step starts from what the one before left, so the order matters. The second Ctrl+click
    // leaves only row 4 chosen but was made on row 1, so the Shift+click on row 6 reaches from 1
    // to 6 and not from 4.
    const Step steps[] = {
        {"click", [](auto& t) { t.click(2); }, {2}},
        {"another click chooses only it", [](auto& t) { t.click(4); }, {4}},
        {"Ctrl+click adds", [](auto& t) { t.click(1, Qt::ControlModifier); }, {1, 4}},
        {"Ctrl+click again removes", [](auto& t) { t.click(1, Qt::ControlModifier); }, {4}},
        {"Shift+click chooses the runs from the last click",
         [](auto& t) { t.click(6, Qt::ShiftModifier); },
         {1, 2, 3, 4, 5, 6}},
        {"Shift+click after a click",
         [](auto& t) {
             // A plain click moves the start of the range, so the same Shift+click now gives 4 to
             // 6.
             t.click(4);
             t.click(6, Qt::ShiftModifier);
         },
         {4, 5, 6}},
        {"Down chooses the next", [](auto& t) { t.key(Qt::Key_Down); }, {7}},
        {"Up chooses the one before", [](auto& t) { t.key(Qt::Key_Up); }, {6}},
        {"Shift+Up extends", [](auto& t) { t.key(Qt::Key_Up, Qt::ShiftModifier); }, {5, 6}},
        {"Ctrl+Up moves without choosing", [](auto& t) { t.key(Qt::Key_Up, Qt::ControlModifier); }, {5, 6}},
        {"Space then adds that one",
         [](auto& t) {
             // The current row is 4 here, after Shift+Up went to 5 and Ctrl+Up one further. Two
             // more moves bring it to 2, and Space adds that row without dropping 5 and 6.
             t.key(Qt::Key_Up, Qt::ControlModifier);
             t.key(Qt::Key_Up, Qt::ControlModifier);
             t.key(Qt::Key_Space);
         },
         {2, 5, 6}},
        {"Home", [](auto& t) { t.key(Qt::Key_Home); }, {0}},
        {"End", [](auto& t) { t.key(Qt::Key_End); }, {8}},
        {"a click below the rows keeps nothing chosen",
         [](auto& t) {
             // Two pixels above the lower edge. The step needs the header and the nine rows to end
             // higher than that within the fixture's 300 px, or it would hit a row.
             QTest::mouseClick(t.list.viewport(), Qt::LeftButton, {},
                               QPoint(20, t.list.viewport()->height() - 2));
         },
         {8}},
    };
    for (const Step& step : steps) {
        step.act(*this);
        EXPECT_EQ(list.selectedRows(), step.rows) << step.what;
    }
}

TEST_F(RunListViewTest, TheChoiceFollowsItsRunsWhenTheListIsReadAgain) {
    click(1);                       // run 8
    click(3, Qt::ControlModifier);  // run 6
    // Connected after the two clicks, so that only what the later steps cause is counted.
    int changes = 0;
    QObject::connect(&list, &RunListView::selectionChanged, [&changes] { ++changes; });

    list.setRuns(runLines({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));  // two runs more, on top
    // Two new rows on top push run 8 from row 1 to row 3 and run 6 from row 3 to row 5. The rows
    // come in rising order and so do the run IDs, which is why 6 stands first below although its
    // row is the lower one in the list.
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{3, 5}));
    EXPECT_EQ(list.selectedRunIDs(), (std::vector<std::int64_t>{6, 8}));
    EXPECT_EQ(changes, 0);  // the same runs: nothing to compare again

    list.setRuns(runLines({11, 10, 9, 7, 6}));  // run 8 is gone
    EXPECT_EQ(list.selectedRunIDs(), (std::vector<std::int64_t>{6}));
    EXPECT_EQ(changes, 1);
    // Run 6 is now on row 4 and run 7 right above it, as run 8 has left. A list that had lost its
    // current row, or kept the old row number, would not land on 7.
    key(Qt::Key_Up);  // from run 6, the current run still
    EXPECT_EQ(list.selectedRunIDs(), (std::vector<std::int64_t>{7}));
}

TEST_F(RunListViewTest, TheWheelAndTheKeysScrollALongListAndHoverFollowsThePointer) {
    std::vector<std::int64_t> many;
    // Newest first again, so row r holds run 10000 - r.
    for (std::int64_t id = 10000; id >= 1; --id) many.push_back(id);
    list.setRuns(runLines(many));
    QScrollBar* bar = list.verticalScrollBar();
    // The header stays in place while the rows scroll, so the rows have only the rest of the
    // viewport's height, and the bar must cover what does not fit there.
    EXPECT_EQ(bar->maximum(), static_cast<int>(10000 * TableLayout::rowHeight) -
                                  (list.viewport()->height() - static_cast<int>(TableLayout::headerHeight)));

    key(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{9999}));
    EXPECT_TRUE(list.viewport()->rect().contains(list.rowRect(9999)));
    key(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);

    // Qt counts wheel angles in eighths of a degree, so 120 is one notch of 15 degrees; the minus
    // sign scrolls towards the end of the list.
    QWheelEvent wheel(QPointF(20, 60), list.viewport()->mapToGlobal(QPointF(20, 60)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the bar can be read on the next line without waiting.
    QCoreApplication::sendEvent(list.viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    // Probes the first pixel row under the header. The row found there must match the scroll
    // offset divided by the row height.
    const int top = list.rowAt(QPoint(20, static_cast<int>(TableLayout::headerHeight) + 1));
    EXPECT_EQ(top, static_cast<int>(bar->value() / TableLayout::rowHeight));

    // The list is scrolled now, so this fails if hover ignores the offset and counts rows from the
    // top of the viewport.
    QTest::mouseMove(list.viewport(), centreOf(top + 2));
    EXPECT_EQ(list.hoveredRow(), top + 2);
    QTest::mouseMove(list.viewport(), QPoint(20, 4));  // over the header
    EXPECT_EQ(list.hoveredRow(), -1);
}

TEST(RunCellTextTest, EachColumnSaysWhatTheRunWas) {
    ListedRunLine line = runLines({42}).front();
    line.accuracy = true;
    line.completed = 11;
    line.score = 1958.8;
    EXPECT_EQ(runCellText(line, RunColumn::run), QStringLiteral("42"));
    EXPECT_EQ(runCellText(line, RunColumn::started), QStringLiteral("2026-12-19 05:55:52"));
    EXPECT_EQ(runCellText(line, RunColumn::mode), QStringLiteral("Accuracy"));
    EXPECT_EQ(runCellText(line, RunColumn::tests), QStringLiteral("11/13"));
    EXPECT_EQ(runCellText(line, RunColumn::score), QStringLiteral("1958.8 pts"));
    EXPECT_EQ(runCellText(line, RunColumn::source), QStringLiteral("app"));
}

// A comparison of CPU Multi-Core and CPU Single-Core between two runs, with the verdict the rule found.
Comparison comparisonOf(double before, double after, Verdict verdict, std::size_t passes) {
    // The verdict is the caller's and is not worked out from the scores, so a case can pair
    // "slower" with a rise from 1000 to 1100: only the wording is under test. The score before
    // must not be zero, as the change is divided by it.
    BenchmarkComparison entry;
    entry.id = BenchmarkID::cpuInteger;
    entry.before.score = before;
    entry.after.score = after;
    entry.before.passes.assign(passes, before);
    entry.after.passes.assign(passes, after);
    // A single pass has nothing to spread over, so its spread is zero and its p is left unset.
    entry.before.spreadPercent = passes > 1 ? 0.4 : 0;
    entry.after.spreadPercent = passes > 1 ? 0.6 : 0;
    entry.changePercent = (after - before) / before * 100;
    if (passes > 1) entry.pValue = 0.012;
    entry.verdict = verdict;
    Comparison comparison;
    comparison.benchmarks.push_back(entry);
    // push_back has stored a copy, so the entry can be reused for the second row; both rows differ
    // only in their benchmark.
    entry.id = BenchmarkID::cpuFloating;
    comparison.benchmarks.push_back(entry);
    return comparison;
}

// The verdict in the app's words; the spreads and p only where the rule had them.
TEST(CompareRowTextsTest, TheVerdictSaysWhatTheRuleFoundAndNoSpreadWhereThereIsNone) {
    struct Case {
        Verdict verdict;
        std::size_t passes;
        // The column has the short verdict and the tooltip the full one. With one pass the tooltip
        // gives the reason instead of a spread and a p.
        QString column;
        QString tooltip;
    };
    const Case cases[] = {
        {Verdict::faster, 3, QStringLiteral("faster"), QStringLiteral("faster\nspread 0.4% / 0.6%, p 0.012")},
        {Verdict::slower, 3, QStringLiteral("slower"), QStringLiteral("slower\nspread 0.4% / 0.6%, p 0.012")},
        {Verdict::withinNoise, 3, QStringLiteral("within the noise"),
         QStringLiteral("within the noise\nspread 0.4% / 0.6%, p 0.012")},
        {Verdict::onePass, 1, QStringLiteral("not comparable"),
         QStringLiteral("not comparable: one pass each; switch on Accuracy Mode")},
    };
    for (const Case& c : cases) {
        const auto rows = compareRowTexts(comparisonOf(1000, 1100, c.verdict, c.passes));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].verdict, c.column);
        EXPECT_EQ(rows[0].verdictText, c.tooltip);
        EXPECT_EQ(rows[0].before, QStringLiteral("1000.0 pts"));
    }
}

// Every cell's text fits its column at the table's least width, however large the score.
TEST(CompareTableViewTest, ScoresOfAnySizeShowWholeAtTheLeastWidth) {
    // The last pair is the hard one for two columns at once: eleven digits before, and a fall to 1
    // that makes the change almost -100%.
    for (const auto& [before, after] : {std::pair{1482.6, 1500.1}, std::pair{144'250'286.0, 150'000'000.5},
                                        std::pair{99'999'999'999.0, 1.0}}) {
        CompareTableView table;
        table.setRows(compareRowTexts(comparisonOf(before, after, Verdict::withinNoise, 3)));
        table.resize(table.minimumSizeHint().width(), 300);
        table.show();
        const QFont font = look::TableLayout::cellFont();
        for (int row = 0; row < table.rowCount(); ++row) {
            for (int c = 0; c < table.columnCount(); ++c) {
                // The padding is taken off on both sides, which leaves the room the text really
                // has.
                const double room = table.cellRect(row, c).width() - 2 * look::TableLayout::cellPadding;
                // A text may overrun its room by half a pixel at most.
                EXPECT_GE(room + 0.5, look::paint::textWidth(font, table.cellText(row, c)))
                    << table.cellText(row, c).toStdString();
            }
        }
        // Guards against passing the width check by shortening: the cell must still carry the
        // whole score.
        EXPECT_EQ(table.cellText(0, 1), look::paint::qtext(scoreText(before)) + QStringLiteral(" pts"));
    }
    RunListView list;
    // The same check for the run list, with a six-digit run ID and a nine-digit score in the first
    // row, the only row measured.
    auto lines = runLines({123456, 2});
    lines[0].score = 144'250'286;
    list.setRuns(lines);
    list.resize(list.minimumSizeHint().width(), 300);
    list.show();
    for (int c = 0; c < list.columnCount(); ++c) {
        EXPECT_GE(list.cellRect(0, c).width() - 2 * look::TableLayout::cellPadding + 0.5,
                  look::paint::textWidth(look::TableLayout::cellFont(), list.cellText(0, c)))
            << list.cellText(0, c).toStdString();
    }
}

// The comparison takes the focus and the keyboard walks its rows; the row it is on says every
// value in full, the spreads and p too.
TEST(CompareTableViewTest, TheKeyboardReachesEveryRowAndItsValues) {
    CompareTableView table;
    EXPECT_EQ(table.focusPolicy(), Qt::StrongFocus);
    table.setRows(compareRowTexts(comparisonOf(1000, 1100, Verdict::faster, 3)));
    table.resize(table.sizeHint());
    table.show();
    table.activateWindow();
    // Keyboard focus is given only within the active window, so the test waits for that before it
    // calls setFocus and sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    table.setFocus();
    // Created before the first key, so it sees every move that the count below is about.
    QSignalSpy moved(&table, &PaintedTable::currentRowChanged);
    EXPECT_EQ(table.currentRow(), -1);
    // With no row current, Down enters the table at the first row.
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.currentRow(), 0);
    QTest::keyClick(&table, Qt::Key_End);
    EXPECT_EQ(table.currentRow(), 1);
    QTest::keyClick(&table, Qt::Key_Down);  // stays on the last
    EXPECT_EQ(table.currentRow(), 1);
    QTest::keyClick(&table, Qt::Key_Home);
    EXPECT_EQ(table.currentRow(), 0);
    // The moves are none to 0, 0 to 1 and 1 to 0. Down on the last row changes nothing and must
    // not be reported.
    EXPECT_EQ(moved.count(), 3);
    // The verdict in full where the keyboard is, as hovering shows it.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    // Column 4 holds the verdict, whose tooltip carries the spreads and p that the cell itself
    // leaves out.
    EXPECT_EQ(QToolTip::text(), table.cellToolTip(0, 4));
    const QString said = table.rowDescription(table.currentRow());
    for (const char* part : {"Benchmark: CPU Single-Core", "Before: 1000.0 pts", "After: 1100.0 pts",
                             "faster", "spread 0.4% / 0.6%", "p 0.012"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(part))) << part << " in " << said.toStdString();
    table.setRows({});  // a new comparison starts with no row current
    EXPECT_EQ(table.currentRow(), -1);
}

// What a screen reader gets: a table whose header cells name the columns and whose cells hold
// the texts the table paints, the chosen runs selected; read again, the cells say the new rows.
TEST_F(RunListViewTest, AScreenReaderReadsTheRunsAsATable) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 9);
    EXPECT_EQ(cells->columnCount(), 6);
    // The header cells are children too and come first: nine rows and one header make 10 * 6 = 60.
    EXPECT_EQ(table->childCount(), 10 * 6);
    EXPECT_EQ(cells->columnDescription(4), QStringLiteral("Score"));
    QAccessibleInterface* header = table->child(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Run"));
    // The first, a middle and the last row, so that both ends of the index arithmetic are covered.
    for (int row : {0, 4, 8}) {
        for (int c = 0; c < 6; ++c) {
            QAccessibleInterface* cell = cells->cellAt(row, c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->text(QAccessible::Name), list.cellText(row, c));
            EXPECT_EQ(cell->parent(), table);
            // Counts row by row past the header: row 4, column 2 is child 5 * 6 + 2 = 32. The next
            // line asks for the way back and expects the very same interface, not just an equal
            // one.
            EXPECT_EQ(table->indexOfChild(cell), (row + 1) * 6 + c);
            EXPECT_EQ(table->child((row + 1) * 6 + c), cell);
        }
    }
    // Nine rows end at index 8, so 9 is the first one outside and gives null.
    EXPECT_EQ(cells->cellAt(9, 0), nullptr);

    click(1);
    // The Ctrl+click also makes row 3 the current one, which the focus checks below depend on.
    click(3, Qt::ControlModifier);
    EXPECT_EQ(cells->selectedRows(), (QList<int>{1, 3}));
    EXPECT_TRUE(cells->cellAt(3, 0)->state().selected);
    EXPECT_FALSE(cells->cellAt(2, 0)->state().selected);
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.setFocus();
    // Focus belongs to the current row's cell, and only once the list has the keyboard focus; that
    // is why the window is activated first.
    EXPECT_TRUE(cells->cellAt(3, 0)->state().focused);
    EXPECT_EQ(table->focusChild(), cells->cellAt(3, 0));

    list.setRuns(runLines({42, 41}));
    // The table interface fetched before the reload is used again on purpose: it must follow the
    // list and not keep the nine old rows.
    EXPECT_EQ(cells->rowCount(), 2);
    EXPECT_EQ(cells->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("42"));
    EXPECT_EQ(cells->cellAt(2, 0), nullptr);
}

TEST(CompareTableViewTest, AScreenReaderReadsEachVerdictWithItsSpreads) {
    CompareTableView table;
    // The name is set on the widget and has to come through its accessible interface.
    table.setAccessibleName(QStringLiteral("Comparison"));
    table.setRows(compareRowTexts(comparisonOf(1000, 1100, Verdict::faster, 3)));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&table);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Comparison"));
    // Row 1 is the second benchmark of the comparison and column 4 its verdict. The name repeats
    // the painted cell, and the description adds what sighted users get from the tooltip.
    QAccessibleInterface* verdict = face->tableInterface()->cellAt(1, 4);
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(verdict->text(QAccessible::Name), QStringLiteral("faster"));
    EXPECT_EQ(verdict->text(QAccessible::Description), QStringLiteral("faster\nspread 0.4% / 0.6%, p 0.012"));
    EXPECT_EQ(face->tableInterface()->cellAt(1, 0)->text(QAccessible::Name),
              QStringLiteral("CPU Multi-Core"));
}

}  // namespace
}  // namespace tallyforge::app
