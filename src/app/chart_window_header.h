#pragma once

// The header row the History and Timeline windows share: the window's name over a caption on
// the left, then a benchmark chooser and "Export PNG…" on the right. A window adds its own
// buttons to `row` after these.

#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tallyforge::app {

struct ChartWindowHeader {
    QHBoxLayout* row = nullptr;
    QLabel* caption = nullptr;  // secondary text under the name, plain text
    QComboBox* benchmarks = nullptr;
    QPushButton* exportButton = nullptr;
};

// `exportTip` says what the PNG holds. The caller adds `row` to its layout.
ChartWindowHeader makeChartWindowHeader(const QString& name, const QString& caption,
                                        const QString& exportTip);

}  // namespace tallyforge::app
