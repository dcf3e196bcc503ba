// The one rule that keeps every window on its screen, as numbers.
#include "windows/screen_fit.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace tallyforge::windows {
namespace {

// Each case gives the frame a window asks for, the area it may cover and the frame expected back.
// The name becomes part of the test's name, so it has to be unique and hold only letters, digits
// and underscores.
struct FrameCase {
    const char* name;
    QRect frame;
    QRect available;
    QRect fitted;
};

class FittedFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FittedFrameTest, LiesInsideTheAvailableArea) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(fittedFrame(c.frame, c.available), c.fitted);
}

INSTANTIATE_TEST_SUITE_P(
    , FittedFrameTest,
    ::testing::Values(
        FrameCase{"AlreadyInsideStays", {100, 80, 600, 400}, {0, 0, 960, 600}, {100, 80, 600, 400}},
        // The main window's default centred on a 2x screen: once at (-110,-80), Run beyond the edge.
        FrameCase{
            "LargerThanTheScreenShrinksToIt", {-110, -80, 1180, 760}, {0, 0, 960, 600}, {0, 0, 960, 600}},
        FrameCase{"WiderOnlyKeepsItsHeightAndTop", {-30, 50, 1020, 400}, {0, 0, 960, 600}, {0, 50, 960, 400}},
        FrameCase{
            "PastTheBottomRightMovesBack", {800, 500, 300, 200}, {0, 0, 960, 600}, {660, 400, 300, 200}},
        FrameCase{"APanelAtTheTopIsRespected", {0, 0, 400, 300}, {0, 32, 960, 568}, {0, 32, 400, 300}},
        FrameCase{
            "ASecondScreenToTheRight", {1800, 10, 800, 600}, {1920, 0, 1280, 1024}, {1920, 10, 800, 600}},
        FrameCase{"NoScreenChangesNothing", {-50, -50, 100, 100}, {}, {-50, -50, 100, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// The decorations are taken off the screen before the wanted minimum is compared with it. With 30
// and 2 pixels above and below, 600 - 32 = 568 remain, so a height of 580 drops to 568, while the
// width of 840 still fits and stays.
TEST(FittedMinimumTest, IsNoLargerThanTheScreenLessTheDecorations) {
    const QRect screen(0, 0, 960, 600);
    EXPECT_EQ(fittedMinimum({840, 560}, {}, screen), QSize(840, 560));
    EXPECT_EQ(fittedMinimum({1007, 421}, {}, screen), QSize(960, 421));
    EXPECT_EQ(fittedMinimum({840, 580}, {2, 30, 2, 2}, screen), QSize(840, 568));
    EXPECT_EQ(fittedMinimum({5000, 5000}, {}, screen), QSize(960, 600));
}

TEST(FitOnScreenTest, AWindowLargerThanTheAreaGetsAMinimumAndASizeThatFit) {
    // The minimum width of 1007 is itself more than the area's 960. Qt holds a resize at the
    // minimum, so the minimum has to come down first or the window would stay 1007 wide.
    QWidget window;
    window.setMinimumSize(1007, 300);
    window.resize(1180, 760);
    window.move(-110, -80);
    fitOnScreen(window, QRect(0, 0, 960, 600));
    EXPECT_EQ(window.minimumSize(), QSize(960, 300));
    EXPECT_EQ(window.size(), QSize(960, 600));
    EXPECT_EQ(window.pos(), QPoint(0, 0));

    // A fixed size is an equal minimum and maximum, so both must follow the height from 700 to
    // 600.
    QWidget fixed;
    fixed.setFixedSize(520, 700);
    fitOnScreen(fixed, QRect(0, 0, 960, 600));
    EXPECT_EQ(fixed.size(), QSize(520, 600));
    EXPECT_EQ(fixed.maximumSize(), QSize(520, 600)) << "a fixed window stays fixed";

    QWidget unplaced;
    unplaced.resize(1180, 760);
    unplaced.move(-110, -80);
    // With false as the last argument the size is still fitted but the position is left alone.
    fitOnScreen(unplaced, QRect(0, 0, 960, 600), false);
    EXPECT_EQ(unplaced.size(), QSize(960, 600));
    EXPECT_EQ(unplaced.pos(), QPoint(-110, -80)) << "where the window system places windows, no move";
}

}  // namespace
}  // namespace tallyforge::windows
