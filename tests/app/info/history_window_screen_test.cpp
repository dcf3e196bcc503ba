// The History window as a real window on X: the menu's request shows one window, on screen and
// in front; its plot is painted with the trend's points; hovering a point gives its values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "app/history_window.h"
#include "history/history_test_support.h"
#include "history/machine_identity.h"
#include "model/text_rules.h"

namespace tallyforge::app {
namespace {

TEST(HistoryWindowOnScreen, ShowsOneWindowWithItsTrendPaintedAndHoverValues) {
    testing::TemporaryDirectory directory;
    testing::ScopedEnvironment data("XDG_DATA_HOME", directory.path().c_str());
    testing::ScopedEnvironment server("TALLYFORGE_HISTORY", nullptr);
    auto identity = history::machineIdentity();
    ASSERT_TRUE(identity) << identity.error();
    {
        const auto file = directory.path() / "tallyforge" / "history.sqlite3";
        std::filesystem::create_directories(file.parent_path());
        auto opened = history::RunHistory::open(history::locationFromText(file.string(), file));
        ASSERT_TRUE(opened) << opened.error().message;
        for (int number = 1; number <= 3; ++number) {
            testing::SampleRun run;
            run.number = number;
            run.machineID = identity->id;
            run.accuracy = number != 3;
            ASSERT_TRUE(opened->add(testing::sampleEntry(run, number == 3 ? "cli" : "app")));
        }
    }

    auto& controller = HistoryWindowController::shared();
    controller.show();
    HistoryView* view = controller.window();
    ASSERT_NE(view, nullptr);
    QSignalSpy trend(view, &HistoryView::trendLoaded);
    for (int i = 0; i < 100 && trend.isEmpty(); ++i) trend.wait(50);
    ASSERT_FALSE(trend.isEmpty());
    controller.show();  // a second request: the same window, read again
    EXPECT_EQ(controller.window(), view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    for (int i = 0; i < 100 && trend.size() < 2; ++i) trend.wait(50);

    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        shown += window->isVisible() && window->windowTitle() == QStringLiteral("Tallyforge History");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(view->screen()->availableGeometry().contains(view->frameGeometry()));
    ASSERT_EQ(view->plot()->points().size(), 3u);

    // What the screen shows of the plot: the trend's colour at the newest point.
    QTest::qWait(50);
    const QImage shot = view->plot()->grab().toImage();
    const PlotGeometry geometry =
        plotGeometry(view->plot()->points(),
                     QSizeF(view->plot()->width(), view->plot()->height() - HistoryPlotView::titleHeight));
    const QPoint last = (geometry.points.back().centre + QPointF(0, HistoryPlotView::titleHeight)).toPoint() *
                        shot.devicePixelRatio();
    EXPECT_GT(QColor(shot.pixel(last)).saturation(), 100);

    const QString hover =
        view->plot()->hoverText(geometry.points.back().centre + QPointF(1, HistoryPlotView::titleHeight + 1));
    EXPECT_TRUE(hover.startsWith(QStringLiteral("Run 3,"))) << hover.toStdString();
    EXPECT_TRUE(hover.contains(QString::fromStdString(scoreText(3000.25)) + QStringLiteral(" pts")))
        << hover.toStdString();
    view->close();
    EXPECT_FALSE(view->isVisible());
}

}  // namespace
}  // namespace tallyforge::app
