#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace tallyforge::ui::testing {

// How many pixels inside `region` (less `ignore`) a repaint of just that region draws
// differently from a repaint of the whole widget. The partial repaint starts on a canvas of a
// colour no view uses, so a piece it leaves out shows.
inline int partialPaintDifferences(QWidget& widget, const QRect& region, const QRect& ignore = {}) {
    QImage full(widget.size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::magenta);
    widget.render(&full);
    QImage partial(widget.size(), QImage::Format_ARGB32_Premultiplied);
    partial.fill(Qt::magenta);
    widget.render(&partial, region.topLeft(), QRegion(region));
    int differences = 0;
    const QRect inside = region.intersected(widget.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (ignore.contains(x, y)) continue;
            if (full.pixel(x, y) != partial.pixel(x, y)) ++differences;
        }
    }
    return differences;
}

}  // namespace tallyforge::ui::testing
