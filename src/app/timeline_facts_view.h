#pragma once

// The column beside a timeline: the held-pace figure with its note, and the percentiles of the
// result's short units of work, as text a screen reader reads and a grab keeps.

#include <QWidget>
#include <vector>

#include "model/benchmark_id.h"
#include "run/result_percentiles.h"
#include "run/timeline.h"

class QLabel;

namespace tallyforge::app {

class TimelineFactsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 270;

    explicit TimelineFactsView(QWidget* parent = nullptr);

    void setResult(BenchmarkID benchmark, const Timeline& timeline,
                   const std::vector<PercentileSeries>& percentiles);
    QLabel* pace() const { return pace_; }
    QLabel* percentiles() const { return percentiles_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* pace_;
    QLabel* percentiles_;
};

}  // namespace tallyforge::app
