#pragma once

#include <QWidget>
#include <functional>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "run/run_summary.h"

namespace tallyforge::ui {

// What the two "Save Result Card" buttons do. The app installs them; an empty function
// leaves its button disabled (tooltip unchanged).
struct ResultCardActions {
    std::function<void(QWidget* parent, BenchmarkID id, const BenchmarkOutcome& outcome,
                       const TemperatureSnapshot& temperature)>
        saveBenchmark;
    std::function<void(QWidget* parent, const RunSummary& summary, const BenchmarkRows& rows,
                       double globalScore)>
        saveSuite;
};

}  // namespace tallyforge::ui
