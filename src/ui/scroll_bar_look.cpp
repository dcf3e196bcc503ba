/*
 * Gives a scroll bar a style with flat colours and, when vertical, no arrow buttons.
 * subControlRect() alone works out where the handle and the page areas are; drawComplexControl()
 * paints the handle from it and hitTestComplexControl() finds the part under a point from it, so
 * what is seen and what is clicked agree. In these three, horizontal bars and other controls fall
 * through to QProxyStyle. applyScrollBarLook() creates the style and ties its life to the bar.
 */
#include "ui/scroll_bar_look.h"

#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <algorithm>

namespace tallyforge::ui {
namespace {

class ScrollBarLookStyle : public QProxyStyle {
public:
    explicit ScrollBarLookStyle(const ScrollBarLook& look) : look_(look) {}

    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        widget->setAttribute(Qt::WA_Hover);  // the handle lights up under the pointer
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent) return look_.width;
        if (metric == PM_ScrollBarSliderMin) return look_.minimumHandleLength;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr || bar->orientation != Qt::Vertical)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect groove = bar->rect;
        const int length = groove.height();
        const int range = bar->maximum - bar->minimum;
        // With nothing to scroll the handle keeps the whole length of the groove.
        int handle = length;
        if (range > 0) {
            // The handle takes the share of the groove that one page takes of the whole content:
            // page 100, range 300 and length 200 give 100 * 200 / 400 = 50. qint64 keeps the
            // product from overflowing int.
            const qint64 page = std::max(bar->pageStep, 1);
            handle = static_cast<int>(page * length / (range + page));
            // A range of 9900 would give 2, raised to 24 when that is the minimum. The lower bound
            // is itself capped at length because std::clamp needs low <= high, even in a groove
            // shorter than the minimum.
            handle = std::clamp(handle, std::min(look_.minimumHandleLength, length), length);
        }
        // The handle travels over length - handle, so it stays inside the groove: position 150 of
        // 0..300 with a handle of 50 in 200 puts its top 75 below the groove's.
        const int top =
            groove.top() + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                   length - handle, bar->upsideDown);
        switch (part) {
            case SC_ScrollBarGroove:
                return groove;
            case SC_ScrollBarSlider:
                return {groove.left(), top, groove.width(), handle};
            case SC_ScrollBarSubPage:
                return {groove.left(), groove.top(), groove.width(), top - groove.top()};
            case SC_ScrollBarAddPage:
                // QRect::bottom() is top + height - 1, hence the + 1 to reach the groove's real
                // end.
                return {groove.left(), top + handle, groove.width(), groove.bottom() + 1 - (top + handle)};
            default:  // no arrow buttons, no first/last buttons
                return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr || bar->orientation != Qt::Vertical) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->save();
        if (look_.groove.alpha() > 0) painter->fillRect(bar->rect, look_.groove);
        if (bar->maximum > bar->minimum) {
            const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget)
                                     .adjusted(look_.handleMargin, look_.handleMargin, -look_.handleMargin,
                                               -look_.handleMargin);
            const bool hovered =
                (bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
            // An unset handleHover is an invalid QColor, and the handle then keeps its normal
            // colour under the pointer.
            const QColor colour = hovered && look_.handleHover.isValid() ? look_.handleHover : look_.handle;
            if (look_.handleRadius > 0) {
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(colour);
                painter->drawRoundedRect(QRectF(handle), look_.handleRadius, look_.handleRadius);
            } else {
                painter->fillRect(handle, colour);
            }
        }
        painter->restore();
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& point, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr || bar->orientation != Qt::Vertical)
            return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
            if (subControlRect(control, option, part, widget).contains(point)) return part;
        }
        return SC_None;
    }

private:
    ScrollBarLook look_;
};

}  // namespace

void applyScrollBarLook(QScrollBar* bar, const ScrollBarLook& look) {
    auto* style = new ScrollBarLookStyle(look);
    // QWidget::setStyle() does not take ownership, so this parent is what deletes the style along
    // with the bar.
    style->setParent(bar);
    bar->setStyle(style);
}

}  // namespace tallyforge::ui
