#pragma once

// How a painted chart meets a screen reader: as a chart with the name and description its view
// sets, not as an unnamed filler. The History window's trend and a benchmark's timeline alike.

class QWidget;

namespace tallyforge::app {

// Marks `view` as a chart for the accessibility layer; call before it is first shown.
void presentAsChart(QWidget& view);

}  // namespace tallyforge::app
