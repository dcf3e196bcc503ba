#include "windows/frame_difference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tallyforge::windows {
namespace {

// Small enough that a moving shape marks little more than itself, large enough that a region
// stays a few dozen rectangles.
constexpr int blockWidth = 32;
constexpr int blockRows = 16;

// Device pixels [left, right) x [top, bottom) as the points that cover them.
QRect inPoints(int left, int top, int right, int bottom, double ratio) {
    const int x0 = static_cast<int>(std::floor(left / ratio));
    const int y0 = static_cast<int>(std::floor(top / ratio));
    const int x1 = static_cast<int>(std::ceil(right / ratio));
    const int y1 = static_cast<int>(std::ceil(bottom / ratio));
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

QRegion changedRegion(const QImage& before, const QImage& after) {
    const double ratio = after.devicePixelRatio();
    const int width = after.width(), height = after.height();
    if (before.isNull() || before.size() != after.size() || before.format() != after.format() ||
        before.devicePixelRatio() != ratio || after.depth() % 8 != 0)
        return QRegion(inPoints(0, 0, width, height, ratio));
    const int bytes = after.depth() / 8;
    QRegion changed;
    for (int top = 0; top < height; top += blockRows) {
        const int bottom = std::min(top + blockRows, height);
        int runStart = -1;  // first column of the run of changed blocks in this band
        for (int left = 0; left < width; left += blockWidth) {
            const int right = std::min(left + blockWidth, width);
            bool differs = false;
            for (int y = top; y < bottom && !differs; ++y)
                differs = std::memcmp(before.constScanLine(y) + static_cast<std::ptrdiff_t>(left) * bytes,
                                      after.constScanLine(y) + static_cast<std::ptrdiff_t>(left) * bytes,
                                      static_cast<std::size_t>(right - left) * bytes) != 0;
            if (differs && runStart < 0) runStart = left;
            if (!differs && runStart >= 0) {
                changed += inPoints(runStart, top, left, bottom, ratio);
                runStart = -1;
            }
        }
        if (runStart >= 0) changed += inPoints(runStart, top, width, bottom, ratio);
    }
    return changed;
}

}  // namespace tallyforge::windows
