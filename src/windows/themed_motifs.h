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

// The dark ground with its faint grid.
void drawBackground(QPainter& painter, QSizeF size);
// One frame: the background, then the motif of `id`, at wall-clock time `t` seconds.
void drawThemedAnimation(QPainter& painter, BenchmarkID id, QSizeF size, double t);

void drawCPU(QPainter& painter, BenchmarkID id, QSizeF size, double t);
void drawMemory(QPainter& painter, QSizeF size, double t);
void drawTiles(QPainter& painter, QSizeF size, double t);
void drawComputeField(QPainter& painter, BenchmarkID id, QSizeF size, double t);
void drawRAW(QPainter& painter, QSizeF size, double t);
void drawSequentialStorage(QPainter& painter, QSizeF size, double t);
void drawRealSpeedStorage(QPainter& painter, QSizeF size, double t);
void drawRandomStorage(QPainter& painter, QSizeF size, double t);

}  // namespace tallyforge::windows
