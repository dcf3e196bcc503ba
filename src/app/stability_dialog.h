#pragma once

// The "Stability Test..." dialog: which benchmarks (the selected one or the whole suite) and for
// how long (minutes, 1 to 240, or a number of loops), then Start or Cancel. Enter starts, Esc
// cancels, every control has a mnemonic and an accessible name.

#include <QDialog>
#include <vector>

#include "model/benchmark_id.h"
#include "run/stability_loop.h"

class QRadioButton;
class QSpinBox;
class QPushButton;

namespace tallyforge {
class BenchmarkStore;
}

namespace tallyforge::app {

inline constexpr int defaultStabilityLoops = 5;

// What the dialog asks, as plain data.
struct StabilityChoice {
    bool wholeSuite = false;
    bool byLoops = false;
    int minutes = static_cast<int>(defaultStabilityMinutes);
    int loops = defaultStabilityLoops;
    bool operator==(const StabilityChoice&) const = default;
};

// The benchmarks in run order and the plan the choice asks for (bounds clamped as the plan
// functions clamp them).
struct StabilityRequest {
    std::vector<BenchmarkID> ids;
    StabilityPlan plan;
};
StabilityRequest stabilityRequest(const StabilityChoice& choice, BenchmarkID selected);

class StabilityDialog final : public QDialog {
    Q_OBJECT
public:
    // `selected` names the first choice ("CPU Multi-Core only").
    explicit StabilityDialog(BenchmarkID selected, QWidget* parent = nullptr);

    StabilityChoice choice() const;

    QRadioButton* selectedButton() const { return selected_; }
    QRadioButton* suiteButton() const { return suite_; }
    QRadioButton* minutesButton() const { return byMinutes_; }
    QRadioButton* loopsButton() const { return byLoops_; }
    QSpinBox* minutesBox() const { return minutes_; }
    QSpinBox* loopsBox() const { return loops_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void durationChanged();

    QRadioButton* selected_;
    QRadioButton* suite_;
    QRadioButton* byMinutes_;
    QRadioButton* byLoops_;
    QSpinBox* minutes_;
    QSpinBox* loops_;
    QPushButton* start_;
    QPushButton* cancel_;
};

// Opens the dialog over `parent` without blocking; Start runs the test on `store` (which
// outlives the dialog's parent). Nothing opens while a run is active.
void openStabilityDialog(QWidget* parent, BenchmarkStore& store);

}  // namespace tallyforge::app
