#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace tallyforge::assets {

// The application's own icon, drawn by code so it is sharp at every size: a dark tile with a
// six-colour gauge (one segment per benchmark category) and a needle near the top of its range.
void paintAppIcon(QPainter& painter, const QRectF& box);
// The icon rendered into a square image of `pixels` x `pixels` (transparent outside the tile).
QImage appIconImage(int pixels);
// The icon at the usual desktop sizes, for window icons.
QIcon appIcon();

}  // namespace tallyforge::assets
