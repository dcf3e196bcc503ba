#pragma once

// A PNG writer for the result cards. Qt's writer filters every row adaptively and compresses hard:
// for a 1500 x 1220 card that is most of a save's time. Cards are opaque flat-colour pictures, so
// one fixed row filter (Up: most rows repeat the row above) and fast deflate give a file about as
// small in a fraction of the time. The pixels are exactly those of the image (PNG is lossless).
#include <QByteArray>
#include <QImage>

namespace tallyforge::cards {

// `image` as an 8-bit RGB PNG (any alpha is dropped: cards are opaque); empty for a null image
// or when compression fails.
QByteArray encodeOpaquePNG(const QImage& image);

}  // namespace tallyforge::cards
