#pragma once

#include <QImage>
#include <QRegion>

namespace tallyforge::windows {

// Where `after` differs from `before`, in the points of `after` (its device pixel ratio applied),
// as whole blocks of pixels; the whole canvas when the two are not frames of one size, format and
// ratio. A window then copies and hands the window system only what moved.
QRegion changedRegion(const QImage& before, const QImage& after);

}  // namespace tallyforge::windows
