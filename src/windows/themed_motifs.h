#pragma once

// The themed animations' pictures: a function of the canvas size and the clock alone, so two
// canvases of the same size at the same instant show the same picture.
#include <QPainter>
#include <QSizeF>

#include "model/benchmark_id.h"

namespace tallyforge::windows {

enum class ThemedMotif {
    cpu,
    memory,
    tiles,
    computeField,
    raw,
    sequentialStorage,
    realSpeedStorage,
    randomStorage,
};

ThemedMotif motifFor(BenchmarkID id);

// How the shapes reach the raster engine. Qt's raster engine hands a blend of 96 spans or more
// (an antialiased shape taller than about 26 rows, a tall fill, a slanted line) to its thread
// pool, waking threads on the processors a benchmark beside this picture measures. `bands` draws
// each tall shape clipped band by band, few enough spans a band to stay on the painting thread,
// with the same pixels (slanted lines within a level or three of 255); `whole` draws each shape
// in one call, the reference the bands are checked against.
enum class ShapeDrawing { bands, whole };

// The dark ground with its faint grid.
void drawBackground(QPainter& painter, QSizeF size, ShapeDrawing drawing = ShapeDrawing::bands);
// One frame: the background, then the motif of `id`, at wall-clock time `t` seconds.
void drawThemedAnimation(QPainter& painter, BenchmarkID id, QSizeF size, double t,
                         ShapeDrawing drawing = ShapeDrawing::bands);

void drawCPU(QPainter& painter, BenchmarkID id, QSizeF size, double t,
             ShapeDrawing drawing = ShapeDrawing::bands);
void drawMemory(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing = ShapeDrawing::bands);
void drawTiles(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing = ShapeDrawing::bands);
void drawComputeField(QPainter& painter, BenchmarkID id, QSizeF size, double t,
                      ShapeDrawing drawing = ShapeDrawing::bands);
void drawRAW(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing = ShapeDrawing::bands);
void drawSequentialStorage(QPainter& painter, QSizeF size, double t,
                           ShapeDrawing drawing = ShapeDrawing::bands);
void drawRealSpeedStorage(QPainter& painter, QSizeF size, double t,
                          ShapeDrawing drawing = ShapeDrawing::bands);
void drawRandomStorage(QPainter& painter, QSizeF size, double t, ShapeDrawing drawing = ShapeDrawing::bands);

}  // namespace tallyforge::windows
