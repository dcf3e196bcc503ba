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

namespace tallyforge::app {
namespace {

// Makes one line per ID, in the order given; the tests pass the IDs newest first, as the window
// lists them.
std::vector<ListedRunLine> runLines(const std::vector<std::int64_t>& ids) {
    std::vector<ListedRunLine> lines;
    for (std::int64_t id : ids) {
        ListedRunLine line;
        line.runID = id;
        // The seconds stay between 10 and 59, so they have two digits for every ID: 42 gives 10 +
        // 42 = 52. Above 49 they repeat, so they do not order the runs.
        const std::string started = "2026-12-19 05:55:" + std::to_string(10 + id % 50);
        // std::string::copy writes no terminating zero; the limit of size - 1 leaves the last
        // element as it was.
        started.copy(line.startedAt.data(), line.startedAt.size() - 1);
        std::string("app").copy(line.source.data(), line.source.size() - 1);
        line.completed = 13;
        line.total = 13;
        line.score = 1000.0 * static_cast<double>(id);
        lines.push_back(line);
    }
    return lines;
}

class RunListViewTest : public ::testing::Test {
public:  // for the steps of a table
    void SetUp() override {
        list.resize(list.minimumSizeHint().width() + 40, 300);
        // Row r shows run 9 - r, which is how the tests get from a clicked row to a run ID.
        list.setRuns(runLines({9, 8, 7, 6, 5, 4, 3, 2, 1}));  // newest first
        list.show();
    }

    // rowRect is in the viewport's coordinates, so mouse events go to the viewport, while keys go
    // to the list itself.
    QPoint centreOf(int row) const { return list.rowRect(row).center(); }
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, centreOf(row));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&list, key, modifiers); }

    RunListView list;
};

TEST_F(RunListViewTest, TheMouseAndTheKeyboardChooseRunsAsInADesktopList) {
    struct Step {
        const char* what;
        std::function<void(RunListViewTest&)> act;
        std::vector<int> rows;  // chosen after the step
    };
    // Each step starts from the selection, current row and anchor left by the one before, so the
    // order matters. The Shift+click on row 6 chooses from row 1, for instance, because the last
    // click was there, even though that click removed row 1 from the selection.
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
             // A plain click moves the anchor from row 1 to row 4, so the range now starts there.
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
             // The step before moved the current row from 5 to 4 without choosing it. Two more
             // moves lead to row 2, which Space adds to rows 5 and 6.
             t.key(Qt::Key_Up, Qt::ControlModifier);
             t.key(Qt::Key_Up, Qt::ControlModifier);
             t.key(Qt::Key_Space);
         },
         {2, 5, 6}},
        {"Home", [](auto& t) { t.key(Qt::Key_Home); }, {0}},
        {"End", [](auto& t) { t.key(Qt::Key_End); }, {8}},
        {"a click below the rows keeps nothing chosen",
         [](auto& t) {
             // Two pixels above the lower edge of the viewport, below the nine rows. The expected
             // row 8 is the one End chose, so such a click leaves the selection alone.
             QTest::mouseClick(t.list.viewport(), Qt::LeftButton, {},
                               QPoint(20, t.list.viewport()->height() - 2));
         },
         {8}},
    };
    for (const Step& step : steps) {
        step.act(*this);
        // The rows are expected in ascending order, not in the order of the clicks: 4 and then 1
        // gives {1, 4}.
        EXPECT_EQ(list.selectedRows(), step.rows) << step.what;
    }
}

TEST_F(RunListViewTest, TheChoiceFollowsItsRunsWhenTheListIsReadAgain) {
    click(1);                       // run 8
    click(3, Qt::ControlModifier);  // run 6
    int changes = 0;
    // Connected after the clicks, so only changes caused by reading the list again are counted.
    QObject::connect(&list, &RunListView::selectionChanged, [&changes] { ++changes; });

    list.setRuns(runLines({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));  // two runs more, on top
    // Two new rows on top push run 8 from row 1 to row 3 and run 6 from row 3 to row 5. The
    // selection is kept by run ID, not by row.
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{3, 5}));
    EXPECT_EQ(list.selectedRunIDs(), (std::vector<std::int64_t>{6, 8}));
    EXPECT_EQ(changes, 0);  // the same runs: nothing to compare again

    list.setRuns(runLines({11, 10, 9, 7, 6}));  // run 8 is gone
    // Run 7 has moved into row 3, where run 8 was, but must not inherit its selection.
    EXPECT_EQ(list.selectedRunIDs(), (std::vector<std::int64_t>{6}));
    EXPECT_EQ(changes, 1);
    // Run 6 was clicked last and is now in row 4, so Up leads to run 7 in row 3. This shows that
    // the current row follows its run as well.
    key(Qt::Key_Up);  // from run 6, the current run still
    EXPECT_EQ(list.selectedRunIDs(), (std::vector<std::int64_t>{7}));
}

TEST_F(RunListViewTest, TheWheelAndTheKeysScrollALongListAndHoverFollowsThePointer) {
    std::vector<std::int64_t> many;
    for (std::int64_t id = 10000; id >= 1; --id) many.push_back(id);
    list.setRuns(runLines(many));
    QScrollBar* bar = list.verticalScrollBar();
    // The header does not scroll, so only the viewport's height below it shows rows. The maximum
    // is the height of all rows less that part.
    EXPECT_EQ(bar->maximum(), static_cast<int>(10000 * TableLayout::rowHeight) -
                                  (list.viewport()->height() - static_cast<int>(TableLayout::headerHeight)));

    key(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{9999}));
    // The last row must be visible in full, not just touch the lower edge.
    EXPECT_TRUE(list.viewport()->rect().contains(list.rowRect(9999)));
    key(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);

    // An angle delta of -120 is one notch of a common wheel towards the user, which scrolls down.
    QWheelEvent wheel(QPointF(20, 60), list.viewport()->mapToGlobal(QPointF(20, 60)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    // One pixel below the header lies the topmost visible row, possibly cut off. Its index is the
    // scroll value divided by the row height, rounded down.
    const int top = list.rowAt(QPoint(20, static_cast<int>(TableLayout::headerHeight) + 1));
    EXPECT_EQ(top, static_cast<int>(bar->value() / TableLayout::rowHeight));

    // Two rows further down, so that the centre is clear of the header even if the top row is
    // partly hidden.
    QTest::mouseMove(list.viewport(), centreOf(top + 2));
    EXPECT_EQ(list.hoveredRow(), top + 2);
    QTest::mouseMove(list.viewport(), QPoint(20, 4));  // over the header
    EXPECT_EQ(list.hoveredRow(), -1);
}

TEST(RunCellTextTest, EachColumnSaysWhatTheRunWas) {
    ListedRunLine line = runLines({42}).front();
    // Changed from what runLines sets, so that the mode, an incomplete count and a fractional
    // score each show in their own column.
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

// The least width holds every column's widest text: nothing is cut in a window at its least size.
TEST(TableLayoutTest, ColumnsHoldTheirWidestTextAndOneStretches) {
    const std::vector<TableColumn> columns{
        {QStringLiteral("Run"), QStringLiteral("99999"), true},
        {QStringLiteral("Started (UTC)"), QStringLiteral("2026-12-19 08:05:00")},
        {QStringLiteral("From"), QStringLiteral("import"), false, true}};
    const auto widths = TableLayout::columnWidths(columns);
    // The sum of the column widths is the narrowest table in which nothing is cut.
    double least = 0;
    for (double w : widths) least += w;
    const auto tight = TableLayout::columnEdges(columns, widths, least);
    // Of the 100 extra pixels the first two columns get none: the right edge of the second stays
    // put and only the last edge moves.
    const auto wide = TableLayout::columnEdges(columns, widths, least + 100);
    ASSERT_EQ(tight.size(), 3u);
    EXPECT_DOUBLE_EQ(tight.back().second, least);
    EXPECT_DOUBLE_EQ(wide[1].second, tight[1].second);  // the fixed ones stay
    EXPECT_DOUBLE_EQ(wide.back().second, least + 100);  // the stretching one takes the rest
    for (std::size_t c = 0; c < columns.size(); ++c)
        EXPECT_DOUBLE_EQ(tight[c].second - tight[c].first, widths[c]);
}

}  // namespace
}  // namespace tallyforge::app
