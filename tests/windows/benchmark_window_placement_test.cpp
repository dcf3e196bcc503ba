#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/uuid.h"
#include "windows/animation_window_controller.h"
#include "windows/benchmark_window_placement.h"
#include "windows/window_presenter.h"

namespace tallyforge::windows {
namespace {

constexpr QSize benchmarkContent(960, 540);

// A main window of frame `frame`, its decorations 1 px at the sides and the bottom and 30 px
// on top (a title bar), its sidebar `sidebarWidth` wide at the left of the client area.
MainWindowArea mainAt(QRect frame, int sidebarWidth = 288) {
    const QRect content = frame.adjusted(1, 30, -1, -1);
    return {frame, content, QRect(content.topLeft(), QSize(sidebarWidth, content.height()))};
}

struct PlacementCase {
    const char* name;
    QRect available;
    std::optional<MainWindowArea> main;
    QPoint expected;  // the frame's top-left
};

class BenchmarkWindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(BenchmarkWindowPlacement, ClearOfTheControlsAndWholeOnTheScreen) {
    const PlacementCase& c = GetParam();
    const QPoint at = benchmarkWindowPosition(c.available, c.main, benchmarkContent);
    EXPECT_EQ(at, c.expected);
    const QSize frame =
        c.main ? benchmarkContent + (c.main->frame.size() - c.main->content.size()) : benchmarkContent;
    const QRect placed(at, frame);
    if (frame.width() <= c.available.width() && frame.height() <= c.available.height()) {
        EXPECT_TRUE(c.available.contains(placed)) << placed.x() << "," << placed.y();
    }
    // Wherever the screen leaves room beside the sidebar, none of it is covered.
    if (c.main && c.main->controls.right() + frame.width() <= c.available.right()) {
        EXPECT_FALSE(placed.intersects(c.main->controls)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BenchmarkWindowPlacement,
    ::testing::Values(
        // No main window: centred, as before.
        PlacementCase{"noMainWindow", QRect(0, 0, 1920, 1200), std::nullopt, QPoint(480, 330)},
        // The default main window, centred on 1920 x 1200: no room beside it, so over the
        // dashboard side, centred there as far as the sidebar allows.
        PlacementCase{"defaultOnFullHD", QRect(0, 0, 1920, 1200), mainAt(QRect(370, 220, 1180, 760)),
                      QPoint(659, 314)},
        // Room to the right of the main window on a wide screen: beside it, level with its top.
        PlacementCase{"besideOnAWideScreen", QRect(0, 0, 2560, 1440), mainAt(QRect(100, 200, 1180, 760)),
                      QPoint(1280, 200)},
        // The main window at the right edge: beside it on the left.
        PlacementCase{"besideOnTheLeft", QRect(0, 0, 2560, 1440), mainAt(QRect(1380, 100, 1180, 760)),
                      QPoint(418, 100)},
        // A panel at the top and a small maximised main window: over the dashboard, centred on it.
        PlacementCase{"smallScreenWithAPanel", QRect(0, 32, 1366, 736), mainAt(QRect(0, 32, 1366, 736)),
                      QPoint(346, 114)},
        // Too narrow to clear the sidebar: as far right as the screen allows.
        PlacementCase{"narrowScreen", QRect(0, 0, 1024, 768), mainAt(QRect(0, 0, 1024, 768)), QPoint(62, 98)},
        // A second screen to the right: placed on the main window's screen, not off it.
        PlacementCase{"secondScreen", QRect(1920, 0, 1920, 1080), mainAt(QRect(2290, 160, 1180, 760)),
                      QPoint(2579, 254)},
        // A main window on another screen than `available`: centred, as without one.
        PlacementCase{"mainElsewhere", QRect(0, 0, 1920, 1200), mainAt(QRect(2290, 160, 1180, 760)),
                      QPoint(479, 314)}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// A real window: the presenter asks for the main window and opens the benchmark window clear of its
// sidebar, at its size and title.
TEST(BenchmarkWindowPlacementOnScreen, ThePresenterOpensTheWindowBesideTheSidebar) {
    QWidget main;
    QWidget* sidebar = new QWidget(&main);
    main.setGeometry(370, 220, 1180, 760);
    sidebar->setGeometry(0, 0, 288, 760);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    WindowPresenterOptions options;
    options.mainWindow = [&]() -> std::optional<MainWindowArea> {
        return MainWindowArea{main.frameGeometry(), main.geometry(),
                              QRect(sidebar->mapToGlobal(QPoint(0, 0)), sidebar->size())};
    };
    auto presenter = makeWindowPresenter(std::move(options));
    BenchmarkWindowRequest request;
    request.benchmarkID = BenchmarkID::cineTile;
    request.request = {makeUuidV4(), 20.0, 1};
    request.title = "Tallyforge - CPU Tile Render";
    request.liveUpdate = [](const VisualBenchmarkLiveStats&) {};
    auto shown = presenter->present(request);
    auto* controller = dynamic_cast<BenchmarkAnimationWindowController*>(shown.get());
    ASSERT_NE(controller, nullptr);
    QWidget* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), benchmarkContent);
    EXPECT_EQ(window->windowTitle(), "Tallyforge - CPU Tile Render");
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        shown->setCompleted(true);
        shown->close();
        GTEST_SKIP() << "the compositor places windows under Wayland";
    }
    const QRect sidebarOnScreen(sidebar->mapToGlobal(QPoint(0, 0)), sidebar->size());
    EXPECT_FALSE(window->frameGeometry().intersects(sidebarOnScreen));
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
    shown->setCompleted(true);
    shown->close();
}

}  // namespace
}  // namespace tallyforge::windows
