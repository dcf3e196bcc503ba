#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/benchmark_id.h"
#include "platform/counters_board.h"
#include "platform/unit_timings.h"
#include "platform/uuid.h"
#include "platform/wall_time.h"

namespace tallyforge {

// `skipped`: this machine cannot run the benchmark. `failed`: it was attempted and produced nothing.
enum class OutcomeStatus { ok, skipped, failed };
std::string_view rawValue(OutcomeStatus status);

struct MeasurementLine {
    std::string label;
    std::string value;  // already formatted
    std::string unit;   // may be empty

    // Value and trimmed unit as one text, as the result cards show it.
    std::string cardValue() const;
    friend bool operator==(const MeasurementLine&, const MeasurementLine&) = default;
};

struct BenchmarkOutcome {
    OutcomeStatus status = OutcomeStatus::failed;
    double score = 0;  // points
    MeasurementLine primary;
    std::optional<MeasurementLine> secondary;
    double duration = 0;  // seconds
    std::string detail;

    // The two fixed shapes of an outcome without a result.
    static BenchmarkOutcome skipped(std::string reason);
    static BenchmarkOutcome failed(std::string reason);
    friend bool operator==(const BenchmarkOutcome&, const BenchmarkOutcome&) = default;
};

enum class TestRunState { idle, running, done, skipped, failed };

// The row state a finished benchmark leaves: ok is done, skipped is skipped, failed is failed.
TestRunState stateAfter(OutcomeStatus status);

struct BenchmarkRowState {
    TestRunState state = TestRunState::idle;
    std::optional<BenchmarkOutcome> outcome;
    friend bool operator==(const BenchmarkRowState&, const BenchmarkRowState&) = default;
};

struct RunSummary {
    std::string title;
    int completed = 0;
    int skipped = 0;
    int failed = 0;
    int total = 0;
    double score = 0;
    double duration = 0;
    std::optional<double> peakCPU;
    std::optional<double> peakGPU;
    WallTime finishedAt{};
    friend bool operator==(const RunSummary&, const RunSummary&) = default;
};

struct TemperatureSnapshot {
    std::optional<double> cpuCelsius;
    std::optional<double> gpuCelsius;
    std::optional<WallTime> updatedAt;

    static TemperatureSnapshot unavailable() { return {}; }
    friend bool operator==(const TemperatureSnapshot&, const TemperatureSnapshot&) = default;
};

struct VisualBenchmarkRequest {
    Uuid id;
    double seconds = 0;
    int workload = 0;  // 2: the measured scene, 1: a decorative themed window
    // Where the measured scene tells its frames: counted on this board (one member, its span
    // from the first frame to the finish) and their times in the "frame" series of these timings.
    // Null: nowhere. Shared, so they outlive a scene that goes on drawing after its pass ended.
    std::shared_ptr<CountersBoard> counters = nullptr;
    std::shared_ptr<UnitTimings> timings = nullptr;
    friend bool operator==(const VisualBenchmarkRequest&, const VisualBenchmarkRequest&) = default;
};

struct VisualBenchmarkLiveStats {
    int frames = 0;
    double averageFPS = 0;
    double minFPS = 0;
    double maxFPS = 0;
    friend bool operator==(const VisualBenchmarkLiveStats&, const VisualBenchmarkLiveStats&) = default;
};

}  // namespace tallyforge
