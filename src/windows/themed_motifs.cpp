/*
 * Paints one frame of a themed picture from its arguments alone. drawThemedAnimation lays the
 * opaque ground, then motifFor selects the painter that places shapes by fractions of the canvas
 * and moves them by sines or fractional parts of the time. Shapes sent through the fill, stroke
 * and line helpers get bounds and a row budget and end in drawInBands, which may run the same
 * drawing several times under successive clips. A drawing passed to it must therefore be
 * repeatable and leave the painter's state alone. The helpers leave their pen and brush set, so
 * code that draws directly afterwards sets its own first.
 */
#include "windows/themed_motifs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "look/app_theme.h"
#include "look/text_styles.h"
#include "model/benchmark_category.h"

namespace tallyforge::windows {
namespace {

constexpr double pi = std::numbers::pi;

// Truncation keeps the sign: 2.75 gives 0.75 but -2.75 gives -0.75, so the result lies in [0, 1)
// only for a non-negative time.
double frac(double x) {
    return x - std::trunc(x);
}

// Replaces the colour's own alpha instead of multiplying it, and clamps first because QColor
// accepts alpha only from 0 to 1.
QColor opacity(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

QColor categoryColour(BenchmarkCategory category) {
    const CategoryColor c = color(category);
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue));
}

QColor accentOf(BenchmarkID id) {
    return categoryColour(category(id));
}

QColor white(double alpha) {
    return opacity(Qt::white, alpha);
}
QColor black(double alpha) {
    return opacity(Qt::black, alpha);
}
QColor cyan(double alpha) {
    return opacity(look::SystemColor::cyan(), alpha);
}
QColor green(double alpha) {
    return opacity(look::SystemColor::green(), alpha);
}

// Device rows a band may hold, by how many spans a row of the shape takes: an antialiased fill has
// an edge pixel or two at each side and the run between, more in its corners; an outline crosses
// a row four times; a slanted line leaves a few edge pixels a row; an aliased rectangle is one
// span a row. Each stays well below the 96 spans at which a blend goes to the thread pool.
constexpr int fillRows = 16;
// Four crossings a row make about 32 spans in a band of eight rows, which leaves room for the
// fuller rows at the corners.
constexpr int outlineRows = 8;
constexpr int lineRows = 12;
constexpr int rectRows = 64;

// Draws `draw` once, or, when the shape's `bounds` (in the painter's coordinates, everything it
// paints included) is taller than `rows` device rows, once per band of `rows` rows with the band
// as its clip. Bands are whole device rows, so every pixel is blended exactly once, with the
// coverage the whole shape gives it. A transform other than a whole-number scale and translation
// (a rotated painter, a fractional screen scale) cannot be cut on whole rows: it draws whole.
template <class Draw>
void drawInBands(QPainter& painter, ShapeDrawing drawing, const QRectF& bounds, int rows, Draw&& draw) {
    // The device transform includes the canvas's pixel ratio, so the rows counted here are
    // physical ones.
    const QTransform device = painter.deviceTransform();
    const double scale = device.m22();
    // A scale of 1.5 fails the whole-number test and the shape is drawn in one call. Requiring at
    // least 1 also excludes mirrored and zero scales, which the divisions below rely on.
    const bool wholeRows = device.type() <= QTransform::TxScale && scale == device.m11() && scale >= 1 &&
                           scale == std::floor(scale) && device.dx() == std::floor(device.dx()) &&
                           device.dy() == std::floor(device.dy());
    const QRectF onDevice = device.mapRect(bounds);
    const int top = static_cast<int>(std::floor(onDevice.top()));
    const int bottom = static_cast<int>(std::ceil(onDevice.bottom()));
    // The largest int, which penRows returns for a thin pen, makes the last test hold at any
    // height.
    if (drawing == ShapeDrawing::whole || !wholeRows || bottom - top <= rows) {
        draw();
        return;
    }
    // Back from device to painter coordinates, with one device pixel to spare on each side so that
    // the clip cuts only between rows. With scale 2 and an offset of 10, a device left of 50
    // becomes (50 - 1 - 10) / 2 = 19.5.
    const double left = (std::floor(onDevice.left()) - 1 - device.dx()) / scale;
    const double right = (std::ceil(onDevice.right()) + 1 - device.dx()) / scale;
    const bool clipped = painter.hasClipping();
    // From top 3 to bottom 40 with 16 rows, the bands start at 3, 19 and 35. The last one reaches
    // past the shape, where there is nothing to paint.
    for (int y = top; y < bottom; y += rows) {
        const QRectF band(left, (y - device.dy()) / scale, right - left, rows / scale);
        if (clipped) {
            // Restoring after each band brings back the caller's clip. Without it the second band
            // would be intersected with the first and come out empty.
            painter.save();
            painter.setClipRect(band, Qt::IntersectClip);
            draw();
            painter.restore();
        } else {
            // With no clip to preserve, each band simply replaces the one before, and clipping is
            // switched off again after the loop.
            painter.setClipRect(band);
            draw();
        }
    }
    if (!clipped) painter.setClipping(false);
}

// The rows above are for one device pixel a point: on a denser screen corners and edges take as
// many more pixels a row, so the bands shrink by the scale.
int curvedRows(const QPainter& painter, int rows) {
    // Sixteen rows become 8 at scale 2 and 5 at scale 3. The floor of 2 also keeps the band loop
    // advancing, because a step of zero rows would never end.
    const double scale = std::max(1.0, std::abs(painter.deviceTransform().m22()));
    return std::max(2, static_cast<int>(rows / scale));
}

// Rows for a pen of `width`: a pen at most one device pixel wide is drawn by Qt's cosmetic stroker,
// which blends a few pixels at a time and never reaches the pool.
int penRows(const QPainter& painter, double width, int rows) {
    // A pen of width 1 is drawn whole at scale 1. At scale 2 it covers two device pixels, so an
    // outline budget of 8 rows becomes bands of 4.
    return width * std::abs(painter.deviceTransform().m22()) <= 1 ? std::numeric_limits<int>::max()
                                                                  : curvedRows(painter, rows);
}

void fillRounded(QPainter& painter, ShapeDrawing drawing, const QRectF& rect, double radius,
                 const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The extra point on each side covers the partly filled pixels at fractional edges. Bounds
    // that were too tight would leave those rows outside every band.
    drawInBands(painter, drawing, rect.adjusted(-1, -1, 1, 1), curvedRows(painter, fillRows),
                [&] { painter.drawRoundedRect(rect, radius, radius); });
}

void strokeRounded(QPainter& painter, ShapeDrawing drawing, const QRectF& rect, double radius,
                   const QColor& colour, double width) {
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // Half the pen lies outside the rectangle's edge, and one more point covers the antialiasing:
    // a width of 2 gives a margin of 2.
    const double margin = width / 2 + 1;
    drawInBands(painter, drawing, rect.adjusted(-margin, -margin, margin, margin),
                penRows(painter, width, outlineRows), [&] { painter.drawRoundedRect(rect, radius, radius); });
}

// An aliased, axis-aligned rectangle.
void fillRect(QPainter& painter, ShapeDrawing drawing, const QRectF& rect, const QColor& colour) {
    // The budget is not shrunk by the scale, because an aliased rectangle stays one span a row on
    // a denser screen.
    drawInBands(painter, drawing, rect.adjusted(-1, -1, 1, 1), rectRows,
                [&] { painter.fillRect(rect, colour); });
}

void line(QPainter& painter, ShapeDrawing drawing, QPointF from, QPointF to, const QColor& colour,
          double width) {
    // A flat cap ends the line exactly at its endpoints instead of half a width beyond them.
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    const double margin = width / 2 + 2;
    // Endpoints may run leftwards or upwards, which gives a rectangle of negative width or height
    // until it is normalised. The margin also gives a horizontal line bounds with some height.
    drawInBands(painter, drawing, QRectF(from, to).normalized().adjusted(-margin, -margin, margin, margin),
                penRows(painter, width, lineRows), [&] { painter.drawLine(from, to); });
}

}  // namespace

// The switch has no default, so a compiler can warn when a new id lacks a case. The return after
// it covers a value that no case matches.
ThemedMotif motifFor(BenchmarkID id) {
    switch (id) {
        case BenchmarkID::cpuInteger:
        case BenchmarkID::cpuFloating:
        case BenchmarkID::cpuCrypto:
            return ThemedMotif::cpu;
        case BenchmarkID::memoryStream:
            return ThemedMotif::memory;
        case BenchmarkID::cineTile:
            return ThemedMotif::tiles;
        case BenchmarkID::metalVisual:
        case BenchmarkID::metalCompute:
        case BenchmarkID::openCLCompute:
            return ThemedMotif::computeField;
        case BenchmarkID::rawCPUDecode:
        case BenchmarkID::rawMetalDecode:
            return ThemedMotif::raw;
        case BenchmarkID::ssdSequential:
            return ThemedMotif::sequentialStorage;
        case BenchmarkID::ssdRealSpeed:
            return ThemedMotif::realSpeedStorage;
        case BenchmarkID::ssdRandom:
            return ThemedMotif::randomStorage;
    }
    return ThemedMotif::computeField;
}

void drawBackground(QPainter& painter, QSizeF size, ShapeDrawing drawing) {
    const double w = size.width(), h = size.height();
    // Axis-aligned and square: filled as pixel-aligned rectangles without antialiasing (a 1-wide
    // line is a 1-wide rectangle). The opaque ground is a plain fill that blends nothing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int width = static_cast<int>(std::ceil(w)), height = static_cast<int>(std::ceil(h));
    // Covers the whole canvas with an opaque colour, which removes the previous picture from a
    // reused image. Rounding up keeps a fractional last column or row covered: a width of 100.5
    // fills 101.
    painter.fillRect(QRect(0, 0, width, height), QColor::fromRgbF(0.025f, 0.031f, 0.036f));
    for (int i = 0; i <= 11; ++i) {
        // The last line would fall just outside the canvas and is pulled in by one: for a width of
        // 1100 the lines stand at 0, 100 and so on to 1000, then at 1099.
        const int x = std::min(static_cast<int>(std::floor(w * i / 11.0)), width - 1);
        fillRect(painter, drawing, QRect(x, 0, 1, height), white(0.025));
    }
    for (int j = 0; j <= 6; ++j) {
        const int y = std::min(static_cast<int>(std::floor(h * j / 6.0)), height - 1);
        // A single row needs no bands, however wide it is.
        painter.fillRect(QRect(0, y, width, 1), white(0.02));
    }
    painter.restore();
}

void drawCPU(QPainter& painter, BenchmarkID id, QSizeF size, double t, ShapeDrawing drawing) {
    const double w = size.width(), h = size.height();
    const QColor accent = accentOf(id);
    // The smaller of the two limits keeps the grid inside both dimensions. On a 960 x 640 canvas
    // the cell is 80, the pitch 88 and the grid 704 x 440, so x0 is 480 - 352 = 128 and y0 is 320
    // - 220 = 100.
    const double cell = std::min(w / 12, h * 0.125);
    const double x0 = w / 2 - 8 * cell * 0.55;
    const double y0 = h / 2 - 5 * cell * 0.55;
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 8; ++c) {
            const QRectF square(x0 + cell * c * 1.1, y0 + cell * r * 1.1, cell * 0.88, cell * 0.88);
            // The negative half of the sine is cut off, so a cell rests at opacity 0.18 for half
            // its cycle and then swells to 0.5. The row and column terms shift the phase so that
            // neighbours do not pulse together.
            const double s = std::max(std::sin(4 * t + (5 * r + 3 * c)), 0.0);
            fillRounded(painter, drawing, square, 7, opacity(accent, 0.18 + 0.32 * s));
            strokeRounded(painter, drawing, square, 7, white(0.2), 1);
        }
    }
    for (int i = 0; i < 12; ++i) {
        const double y = h * (0.16 + 0.09 * (i % 8));
        line(painter, drawing, {0, y}, {w * frac(0.2 * t + 0.057 * i), y}, opacity(accent, 0.2), 1);
    }
}

void drawMemory(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing) {
    const double w = size.width(), h = size.height();
    const QColor packet = QColor::fromRgbF(0.92f, 0.32f, 0.36f, 0.55f);
    for (int i = 0; i < 7; ++i) {
        const double y = h * (0.22 + 0.09 * i);
        fillRounded(painter, drawing, QRectF(0.14 * w, y, 0.72 * w, 6), 3, white(0.09));
        for (int j = 0; j < 8; ++j) {
            // One crossing takes four seconds, and the packets on a track follow each other at
            // 0.14 of its length.
            const double p = frac(0.05 * i + 0.25 * t + 0.14 * j);
            // The left edge moves from 0.14 w to 0.86 w, so at the end of its run a packet sticks
            // out past the track. Starting 10 above the track centres its 26 points on the track's
            // 6.
            fillRounded(painter, drawing, QRectF(w * (0.14 + 0.72 * p), y - 10, 34, 26), 5, packet);
        }
    }
}

void drawTiles(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing) {
    const double w = size.width(), h = size.height();
    const double cellWidth = 0.72 * w / 14, cellHeight = 0.56 * h / 8;
    const QColor tile = QColor::fromRgbF(0.54f, 0.88f, 0.68f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);  // square tiles: pixel-aligned fills
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 14; ++c) {
            // The phase falls by 0.2 for each tile in reading order, so the bright wave runs along
            // the rows at 5.2 / 0.2 = 26 tiles a second. Opacity stays between 0.12 and 0.62.
            const double a = 0.12 + 0.5 * std::max(std::sin(5.2 * t - 0.2 * (14 * r + c)), 0.0);
            fillRect(
                painter, drawing,
                QRectF(0.14 * w + c * cellWidth, 0.22 * h + r * cellHeight, cellWidth - 3, cellHeight - 3),
                opacity(tile, a));
        }
    }
    painter.restore();
}

void drawComputeField(QPainter& painter, BenchmarkID id, QSizeF size, double t, ShapeDrawing) {
    const double w = size.width(), h = size.height();
    const QColor accent = accentOf(id);
    const QPointF centre(w / 2, h / 2);
    const double m = std::min(w, h);
    painter.setBrush(Qt::NoBrush);
    // The rings stay whole calls: a big ring's top and bottom rows are each dozens of edge pixels,
    // so no band short enough to stay below the pool's threshold is cheap enough to draw.
    for (int k = 0; k < 9; ++k) {
        // Radii run from 0.1 to 0.46 of the shorter side, so the outermost ring still fits: for a
        // side of 600, from 60 to 276.
        const double radius = m * (0.1 + 0.045 * k);
        painter.setPen(QPen(opacity(accent, 0.08 + 0.025 * k), 2));
        painter.drawEllipse(centre, radius, radius);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(opacity(accent, 0.7));
    for (int i = 0; i < 52; ++i) {
        const double a = 0.9 * t + 0.618 * i;
        const double rho = m * (0.1 + 0.015 * (i % 20));
        // The vertical angle runs 1.31 times as fast as the horizontal one, so the dots weave
        // through the rings instead of circling along them. Their distance from the centre stays
        // within 0.385 of the shorter side on each axis.
        painter.drawEllipse(QPointF(w / 2 + rho * std::cos(a), h / 2 + rho * std::sin(1.31 * a)), 3.0, 3.0);
    }
    painter.setBrush(Qt::NoBrush);
}

void drawRAW(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing) {
    const double w = size.width(), h = size.height();
    for (int k = 0; k < 6; ++k) {
        // Tiles k and k + 3 share a row and are half a crossing apart, since 3 / 6 = 0.5.
        const double p = frac(0.18 * t + k / 6.0);
        const int row = k % 3;
        const QRectF tile(w * (0.1 + 0.8 * p) - 70, h * (0.28 + 0.16 * row) - 42, 140, 84);
        fillRounded(painter, drawing, tile, 8, black(0.34));
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 6; ++c) {
                QColor colour;
                // Green-red rows alternate with blue-green rows, which gives the 2 x 2 Bayer
                // pattern of a camera sensor.
                if (r % 2 == 0) {
                    colour = c % 2 == 0 ? green(0.55) : opacity(look::SystemColor::red(), 0.55);
                } else {
                    colour = c % 2 == 0 ? opacity(look::SystemColor::blue(), 0.55) : green(0.55);
                }
                // The mosaic fits the fixed 140 x 84 tile: its last column ends at 6 + 110 + 14 =
                // 130 and its last row at 7 + 54 + 12 = 73. A change to the pitch or counts has to
                // keep within that.
                fillRounded(painter, drawing, QRectF(tile.x() + 6 + 22 * c, tile.y() + 7 + 18 * r, 14, 12), 2,
                            colour);
            }
        }
    }
}

void drawSequentialStorage(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing) {
    const double w = size.width(), h = size.height();
    const QColor storage = categoryColour(BenchmarkCategory::storage);
    const QRectF panel(0.18 * w, 0.28 * h, 0.64 * w, 0.44 * h);
    fillRounded(painter, drawing, panel, 18, black(0.34));
    strokeRounded(painter, drawing, panel, 18, opacity(storage, 0.34), 2);
    for (int i = 0; i < 4; ++i) {
        const double y = panel.top() + panel.height() * (0.22 + 0.18 * i);
        const QRectF bar(panel.left() + 42, y, panel.width() - 84, 10);
        fillRounded(painter, drawing, bar, 5, white(0.09));
        for (int j = 0; j < 8; ++j) {
            const double p = frac(0.06 * i + 0.34 * t + 0.13 * j);
            // Centred on its position along the bar, a block overhangs the bar's ends by up to 22
            // points. The bar's inset of 42 leaves 20 of them before the panel's edge.
            const QRectF block(bar.left() + bar.width() * p - 22, y - 12, 44, 34);
            fillRounded(painter, drawing, block, 7, i % 2 == 0 ? cyan(0.42) : green(0.42));
            strokeRounded(painter, drawing, block, 7, white(0.16), 1);
        }
    }
    painter.setFont(look::sizedFont(18, {QFont::Bold}));
    painter.setPen(white(0.7));
    // The caption's box ends 6 points above the panel and starts 46 above it.
    const QPointF anchor(panel.center().x(), panel.top() - 26);
    painter.drawText(QRectF(anchor.x() - 200, anchor.y() - 20, 400, 40), Qt::AlignCenter, "SEQUENTIAL");
}

void drawRealSpeedStorage(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing) {
    const double w = size.width(), h = size.height();
    const QColor storage = categoryColour(BenchmarkCategory::storage);
    const QPointF centre(0.5 * w, 0.47 * h);
    const double radius = 0.25 * std::min(w, h);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white(0.1), 12));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(opacity(storage, 0.42), 3));
    painter.drawEllipse(centre, radius - 18, radius - 18);
    // With y growing downwards, angles between pi and 2 pi lie above the centre, so increasing
    // angles sweep from the left over the top to the right.
    const auto onCircle = [&](double angle, double r) {
        return QPointF(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
    };
    for (int i = 0; i <= 16; ++i) {
        // The scale spans 1.15 pi to 1.85 pi, with tick 8 pointing straight up at 1.5 pi. Every
        // fourth tick is a major one.
        const double theta = pi * (1.15 + 0.7 * i / 16.0);
        const bool major = i % 4 == 0;
        line(painter, drawing, onCircle(theta, 0.78 * radius), onCircle(theta, 0.92 * radius),
             white(major ? 0.42 : 0.2), major ? 2 : 1);
    }
    // The sine is mapped from [-1, 1] to [0, 1], so the needle swings over exactly the range of
    // the ticks.
    const double needle = pi * (1.15 + 0.7 * (std::sin(1.35 * t) + 1) / 2);
    line(painter, drawing, centre, onCircle(needle, 0.72 * radius), cyan(0.85), 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.75));
    painter.drawEllipse(centre, 8.0, 8.0);
    painter.setBrush(Qt::NoBrush);

    painter.setFont(look::sizedFont(12, {QFont::Bold}));
    const auto bar = [&](double top, double level, const QColor& fill, const char* label) {
        const QRectF track(0.16 * w, top, 0.68 * w, 16);
        fillRounded(painter, drawing, track, 8, white(0.08));
        fillRounded(painter, drawing,
                    QRectF(track.left(), track.top(), track.width() * level, track.height()), 8, fill);
        // Set after the fills because fillRounded leaves the painter without a pen, and text is
        // drawn with the pen.
        painter.setPen(white(0.62));
        painter.drawText(QRectF(track.left() - 12 - 200, track.center().y() - 12, 200, 24),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    };
    // The levels follow the clock, not a measured speed. They swing between 0.45 and 0.92 of the
    // track, at different rates so the two bars drift apart.
    bar(0.72 * h, 0.45 + 0.47 * (std::sin(1.9 * t) + 1) / 2, cyan(0.56), "READ");
    bar(0.82 * h, 0.45 + 0.47 * (std::sin(1.6 * t + 0.45) + 1) / 2, green(0.56), "WRITE");
}

void drawRandomStorage(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing) {
    const double w = size.width(), h = size.height();
    const double cell = std::min(0.055 * w, 0.075 * h);
    const double x0 = w / 2 - 12 * cell * 0.56;
    const double y0 = h / 2 - 7 * cell * 0.56;
    const QColor sand = QColor::fromRgbF(0.84f, 0.83f, 0.72f);
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 12; ++c) {
            // This is 17 times the cell's index, so the remainder by 29 scatters the phases: the
            // first row starts 0, 17, 5, 22. Adjacent cells then flash at unrelated moments.
            const int k = 204 * r + 17 * c;
            const double s = std::max(std::sin(7 * t + (k % 29)), 0.0);
            const QRectF square(x0 + cell * c * 1.12, y0 + cell * r * 1.12, cell * 0.92, cell * 0.92);
            // The colour switches at once when the pulse passes 0.72, where the opacity has
            // reached about 0.42.
            const QColor base = s > 0.72 ? look::SystemColor::cyan() : sand;
            fillRounded(painter, drawing, square, 5, opacity(base, 0.1 + 0.45 * s));
            strokeRounded(painter, drawing, square, 5, white(0.12 + 0.2 * s), 1);
        }
    }
    for (int i = 0; i < 9; ++i) {
        const double p = frac(0.42 * t + 0.11 * i);
        // Multiplying by 7 modulo 10 gives the nine lines different starting columns: 0, 7, 4, 1,
        // 8, 5, 2, 9, 6. The ends below take only the values 3 and 8, so the lines converge on
        // 0.37 w and 0.72 w.
        const double xa = w * (0.15 + 0.07 * ((7 * i) % 10));
        const double xb = w * (0.16 + 0.07 * ((3 + 5 * i) % 10));
        line(painter, drawing, {xa, 0.2 * h}, {xa + p * (xb - xa), 0.2 * h + p * 0.58 * h}, cyan(0.2), 2);
    }
}

void drawThemedAnimation(QPainter& painter, BenchmarkID id, QSizeF size, double t, ShapeDrawing drawing) {
    // The motif painters leave pen, brush and font changed. Saving here and restoring at the end
    // keeps that from the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawBackground(painter, size, drawing);
    switch (motifFor(id)) {
        case ThemedMotif::cpu:
            drawCPU(painter, id, size, t, drawing);
            break;
        case ThemedMotif::memory:
            drawMemory(painter, size, t, drawing);
            break;
        case ThemedMotif::tiles:
            drawTiles(painter, size, t, drawing);
            break;
        case ThemedMotif::computeField:
            drawComputeField(painter, id, size, t, drawing);
            break;
        case ThemedMotif::raw:
            drawRAW(painter, size, t, drawing);
            break;
        case ThemedMotif::sequentialStorage:
            drawSequentialStorage(painter, size, t, drawing);
            break;
        case ThemedMotif::realSpeedStorage:
            drawRealSpeedStorage(painter, size, t, drawing);
            break;
        case ThemedMotif::randomStorage:
            drawRandomStorage(painter, size, t, drawing);
            break;
    }
    painter.restore();
}

}  // namespace tallyforge::windows
