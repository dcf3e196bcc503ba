// The trend plot as a keyboard and a screen reader meet it: the arrow keys move the chosen run
// from the newest back and hold at the ends, the chosen run's values reach the accessible
// description, and the plot is a named chart whose description says what it shows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QTest>

#include "app/history_plot_view.h"
#include "model/text_rules.h"

namespace tallyforge::app {
namespace {

TrendPoint point(std::int64_t id, double time, double score, std::vector<std::string> changes = {}) {
    TrendPoint p;
    p.runID = id;
    p.time = time;
    p.score = p.low = p.high = score;
    p.changes = std::move(changes);
    return p;
}

// Three runs on 2025-12-19 from 22:00 UTC into the next day; the last changed its governor.
std::vector<TrendPoint> threeRuns() {
    const double evening = 1766181600;
    return {point(7, evening, 1200), point(8, evening + 3600, 1500),
            point(9, evening + 3 * 3600, 1350, {"governor: performance -> powersave"})};
}

class HistoryPlotViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(700, 300);
        view.setTrend(threeRuns(), BenchmarkID::cpuInteger, QString());
    }
    QString description() {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
        return accessible != nullptr ? accessible->text(QAccessible::Description) : QString();
    }
    HistoryPlotView view;
};

TEST_F(HistoryPlotViewTest, ArrowKeysMoveTheChosenRunAndHoldAtTheEnds) {
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    struct Press {
        Qt::Key key = Qt::Key_Left;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::size_t> chosen;
    };
    const Press presses[] = {
        {Qt::Key_Left, Qt::NoModifier, 2},  // nothing chosen: the newest first
        {Qt::Key_Left, Qt::NoModifier, 1},
        {Qt::Key_Left, Qt::NoModifier, 0},
        {Qt::Key_Left, Qt::NoModifier, 0},
        {Qt::Key_Right, Qt::NoModifier, 1},
        {Qt::Key_End, Qt::NoModifier, 2},
        {Qt::Key_Right, Qt::NoModifier, 2},
        {Qt::Key_Home, Qt::NoModifier, 0},
        {Qt::Key_Right, Qt::ControlModifier, 0},  // not the plot's: left to the window
        {Qt::Key_Escape, Qt::NoModifier, 0},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(QKeySequence(press.key | press.modifiers).toString().toStdString());
        QTest::keyClick(&view, press.key, press.modifiers);
        EXPECT_EQ(view.chosen(), press.chosen);
        ASSERT_TRUE(view.chosen());
        const TrendPoint& chosen = view.points()[*view.chosen()];
        EXPECT_TRUE(description().contains(QStringLiteral("Chosen: Run %1,").arg(chosen.runID)))
            << description().toStdString();
    }
    // The chosen run's values, as the pointer's hover shows them.
    EXPECT_TRUE(description().contains(QString::fromStdString(scoreText(1200)) + QStringLiteral(" pts")));

    // A new trend drops the choice; keys on an empty plot choose nothing.
    view.setTrend({}, BenchmarkID::cpuInteger, QString());
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.chosen(), std::nullopt);
    EXPECT_FALSE(description().contains(QStringLiteral("Chosen")));
}

TEST_F(HistoryPlotViewTest, AScreenReaderMeetsANamedChartWithASummary) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Chart);
    EXPECT_EQ(accessible->text(QAccessible::Name), plotName(BenchmarkID::cpuInteger));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              plotSummary(BenchmarkID::cpuInteger, view.points()));

    view.setTrend({}, BenchmarkID::ssdRandom, QStringLiteral("The history cannot be read: locked"));
    EXPECT_EQ(accessible->text(QAccessible::Name), plotName(BenchmarkID::ssdRandom));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("The history cannot be read: locked"));
}

TEST(PlotSummaryTest, SaysHowManyRunsWhenTheScoresAndTheNewest) {
    const QString name = QString::fromUtf8(title(BenchmarkID::cpuInteger).data());
    const QString pts = QStringLiteral(" pts");
    const auto score = [](double value) { return QString::fromStdString(scoreText(value)); };
    struct Case {
        const char* name = "";
        std::vector<TrendPoint> points;
        QString want;
    };
    const Case cases[] = {
        {"none", {}, name + QStringLiteral(": no runs of this benchmark yet.")},
        {"one",
         {point(4, 1766131200, 980.5)},
         name + QStringLiteral(": 1 run, 2025-12-19 08:00 UTC, ") + score(980.5) +
             QStringLiteral(" pts. Arrow keys move between the runs.")},
        {"three, one changed", threeRuns(),
         name + QStringLiteral(": 3 runs from 2025-12-19 22:00 UTC to 2025-12-20 01:00 UTC. Scores from ") +
             score(1200) + QStringLiteral(" to ") + score(1500) + pts +
             QStringLiteral("; the newest, run 9, ") + score(1350) + pts +
             QStringLiteral(
                 ". 1 run changed settings from the run before. Arrow keys move between the runs.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plotSummary(BenchmarkID::cpuInteger, c.points).toStdString(), c.want.toStdString());
    }
}

TEST_F(HistoryPlotViewTest, TheExportShowsNoChoiceAndTheTimesCarryTheirDates) {
    const QImage before = view.image(QSize(700, 300));
    QTest::keyClick(&view, Qt::Key_Left);
    ASSERT_TRUE(view.chosen());
    EXPECT_EQ(view.image(QSize(700, 300)), before);  // the ring belongs to the screen, not the picture

    // The runs cross midnight: every time label says its day.
    const PlotGeometry geometry =
        plotGeometry(view.points(), QSizeF(700, 300 - HistoryPlotView::titleHeight));
    ASSERT_GE(geometry.timeTicks.size(), 2u);
    EXPECT_TRUE(geometry.timeTicks.front().label.startsWith(QStringLiteral("Dec 19 ")));
    EXPECT_TRUE(geometry.timeTicks.back().label.startsWith(QStringLiteral("Dec 20 ")));
}

}  // namespace
}  // namespace tallyforge::app
