/*
 * Renders a vertical scroll bar with a test look off screen and reads single pixels to find where
 * handle and groove lie. The helper bar applies the look first, then takes range, value and size,
 * and the tests check drawing, minimum handle length and paging by click.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include "ui/scroll_bar_look.h"

namespace tallyforge::ui {
namespace {

// Pure red, blue and green keep handle, groove and hover apart, so one pixel tells which part was
// drawn.
ScrollBarLook testLook() {
    ScrollBarLook look;
    look.width = 10;
    look.groove = QColor(0, 0, 255);
    look.handle = QColor(255, 0, 0);
    look.handleHover = QColor(0, 255, 0);
    look.minimumHandleLength = 30;
    return look;
}

// A 10 x 200 bar over 0 .. range with a page of 100.
struct Bar {
    explicit Bar(int range, int value = 0) {
        bar.setOrientation(Qt::Vertical);
        applyScrollBarLook(&bar, testLook());
        // The range comes before the value, since a slider clamps its value to the range it has.
        bar.setRange(0, range);
        bar.setPageStep(100);
        bar.setValue(value);
        bar.resize(bar.sizeHint().width(), 200);
    }
    QImage picture() {
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        bar.render(&image);
        return image;
    }
    QScrollBar bar;
};

TEST(ScrollBarLook, TakesItsWidthAndDrawsGrooveAndHandleWithoutArrows) {
    // 200 px * 100 / (100 + 100) gives a 100 px handle, so y 98 is red and y 102 blue.
    Bar half(100);  // the page is half of the content: the handle is half of the bar
    EXPECT_EQ(half.bar.sizeHint().width(), 10);
    const QImage picture = half.picture();
    EXPECT_EQ(picture.pixelColor(5, 1), QColor(255, 0, 0)) << "the handle starts at the top: no arrow";
    EXPECT_EQ(picture.pixelColor(5, 98), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(5, 102), QColor(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(5, 198), QColor(0, 0, 255)) << "the groove runs to the bottom: no arrow";

    Bar end(100, 100);
    EXPECT_EQ(end.picture().pixelColor(5, 198), QColor(255, 0, 0));

    Bar tiny(100000);  // a long list still has a handle one can grab
    QStyleOptionSlider option;
    option.initFrom(&tiny.bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 100000;
    option.pageStep = 100;
    // In proportion the handle would be 200 * 100 / 100100, under 1 px, so the minimum of 30 takes
    // over.
    const QRect handle = tiny.bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                          QStyle::SC_ScrollBarSlider, &tiny.bar);
    EXPECT_EQ(handle.height(), 30);
}

TEST(ScrollBarLook, AClickBelowTheHandlePagesDown) {
    Bar bar(1000);
    bar.bar.show();
    // At value 0 the 30 px handle ends far above y 190, so the click lands on the groove and adds
    // one page step.
    QTest::mouseClick(&bar.bar, Qt::LeftButton, {}, QPoint(5, 190));
    EXPECT_EQ(bar.bar.value(), 100);
}

}  // namespace
}  // namespace tallyforge::ui
