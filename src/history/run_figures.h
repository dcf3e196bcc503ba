#pragma once

// The figures of a run beyond its scores that the history keeps in columns and tables of their
// own, so SQL can ask for them: each result's held pace (worked out from its stored timeline),
// power state, points per watt and percentiles, each pass's energy per source, and the run's
// energy. Read out of the run's JSON by one function, which both a new run's write and the
// migration of the runs kept before use, so the two can never fill them differently.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/sql_connection.h"
#include "probes/power_accumulator.h"
#include "probes/power_meter.h"
#include "probes/power_per_watt.h"
#include "run/energy_json.h"
#include "run/result_percentiles.h"
#include "run/run_document.h"

namespace tallyforge::history {

struct ResultFigures {
    std::string benchmark;  // the result's id as written
    std::int64_t position = 0;
    std::optional<double> heldPace;  // last third's rate over the first third's
    std::optional<PowerState> power;
    std::optional<ScorePerWatt> perWatt;
    std::vector<PercentileSeries> percentiles;  // each name once, by name
    // Per pass, in pass order (pass_number - 1); each source id once per pass, by id.
    std::vector<std::vector<PassEnergy>> passEnergy;
    friend bool operator==(const ResultFigures&, const ResultFigures&) = default;
};

struct RunFigures {
    std::optional<RunEnergy> energy;
    std::vector<ResultFigures> results;  // in the run's order
    friend bool operator==(const RunFigures&, const RunFigures&) = default;
};

// What `run` says. A member that does not read (an imported file's own idea of a timeline, a
// source with an unknown word) leaves its figures out; the run's JSON still holds it as written.
// A result whose first and last third hold no rate has no held pace.
RunFigures runFigures(const WrittenRun& run);

// The table texts (with their column lists) and rows of a run's figures, for insertAll.
inline constexpr const char* kPercentileTable =
    "percentiles (run_id, benchmark_id, name, count, p50_ms, p99_ms, p999_ms, longest_ms, "
    "one_percent_low_fps)";
inline constexpr const char* kPassEnergyTable =
    "pass_energy (run_id, benchmark_id, pass_number, source_id, name, role, interface, status, joules, "
    "mean_watts, seconds)";
std::vector<Value> percentileRows(std::int64_t runID, const RunFigures& figures);
std::vector<Value> passEnergyRows(std::int64_t runID, const RunFigures& figures);

// A result's columns held_pace, power, points_per_watt, watts, power_basis, in that order.
std::vector<Value> resultFigureColumns(const ResultFigures& result);
// A run's columns energy_joules, energy_basis.
std::vector<Value> runEnergyColumns(const RunFigures& figures);

}  // namespace tallyforge::history
