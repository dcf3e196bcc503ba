/*
 * Turns the loosely written members of a run's JSON into typed figures, then flattens those
 * figures into SQL values. runFigures comes first and walks the results in their order; the row
 * and column functions take what it returned and read no JSON themselves. The row functions append
 * to one flat list, a fixed number of values per row in the order of the header's table texts,
 * while the column functions return a piece of fixed width for a wider row. A member that does not
 * read, or a number that is not finite, ends as an absent figure or NULL rather than an error.
 */
#include "history/run_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "run/held_pace.h"
#include "run/timeline_json.h"

namespace tallyforge::history {
namespace {

Value number(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? Value(*value) : Value();
}

Value number(double value) {
    return std::isfinite(value) ? Value(value) : Value();
}

// A ratio that is not finite is dropped here and not only at the write: a NaN differs from itself,
// so it would make a RunFigures unequal to its own copy.
std::optional<double> heldPaceOf(const WrittenResult& result) {
    if (!result.timeline) return std::nullopt;
    const auto timeline = timelineFromJSON(*result.timeline);
    if (!timeline) return std::nullopt;
    const auto pace = heldPace(result.title.value_or(""), *timeline);
    if (!pace || !std::isfinite(pace->ratio)) return std::nullopt;
    return pace->ratio;
}

// Each name once (the table's key: a second series of one name is left out), by name.
std::vector<PercentileSeries> percentilesOf(const WrittenResult& result) {
    if (!result.percentiles) return {};
    auto series = percentilesFromJSON(*result.percentiles);
    if (!series) return {};
    std::vector<PercentileSeries> kept;
    std::set<std::string> names;
    for (auto& one : *series) {
        // The first series of a name wins: of p, q, p the third is dropped. The set copies the
        // name before the series is moved out.
        if (names.insert(one.name).second) kept.push_back(std::move(one));
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return kept;
}

// An empty list stands both for a pass without energy and for energy that does not read.
std::vector<PassEnergy> energyOf(const WrittenPass& pass) {
    if (!pass.energy) return {};
    auto sources = passEnergyFromJSON(*pass.energy);
    if (!sources) return {};
    std::vector<PassEnergy> kept;
    std::set<std::string> ids;
    for (auto& source : *sources) {
        if (ids.insert(source.meter.id).second) kept.push_back(std::move(source));
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.meter.id < b.meter.id; });
    return kept;
}

}  // namespace

RunFigures runFigures(const WrittenRun& run) {
    RunFigures figures;
    if (run.energy) {
        // Two layers are opened here: whether the member reads, and whether it holds an energy at
        // all. Without finite joules the basis is left out too.
        if (auto energy = runEnergyFromJSON(*run.energy);
            energy && *energy && std::isfinite((*energy)->joules))
            figures.energy = **energy;
    }
    std::int64_t position = 0;
    for (const WrittenResult& result : run.results.value_or(std::vector<WrittenResult>{})) {
        ResultFigures& out = figures.results.emplace_back();
        out.benchmark = result.idText.value_or("");
        out.position = position++;
        out.heldPace = heldPaceOf(result);
        if (result.power) {
            if (auto state = powerStateFromJSON(*result.power)) out.power = *state;
        }
        if (result.perWatt) {
            if (auto perWatt = scorePerWattFromJSON(*result.perWatt)) out.perWatt = *perWatt;
        }
        out.percentiles = percentilesOf(result);
        // A pass without energy still gets its empty entry, since passEnergyRows takes the pass
        // number from the place in this list.
        for (const WrittenPass& pass : result.passes.value_or(std::vector<WrittenPass>{}))
            out.passEnergy.push_back(energyOf(pass));
    }
    return figures;
}

std::vector<Value> percentileRows(std::int64_t runID, const RunFigures& figures) {
    std::vector<Value> rows;
    for (const ResultFigures& result : figures.results) {
        for (const PercentileSeries& series : result.percentiles) {
            // The cap keeps the cast to a signed value from turning negative: a count of 2^63 is
            // stored as 9223372036854775807.
            constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            rows.insert(rows.end(), {runID, result.benchmark, series.name,
                                     static_cast<std::int64_t>(std::min(series.count, kMost)),
                                     number(series.p50Milliseconds), number(series.p99Milliseconds),
                                     number(series.p999Milliseconds), number(series.longestMilliseconds),
                                     number(series.onePercentLowFPS)});
        }
    }
    return rows;
}

std::vector<Value> passEnergyRows(std::int64_t runID, const RunFigures& figures) {
    std::vector<Value> rows;
    for (const ResultFigures& result : figures.results) {
        std::int64_t passNumber = 0;
        for (const auto& pass : result.passEnergy) {
            // Counted before the sources are looked at: with energy in passes 1 and 3 only, the
            // rows say 1 and 3.
            ++passNumber;
            for (const PassEnergy& source : pass) {
                rows.insert(rows.end(),
                            {runID, result.benchmark, passNumber, source.meter.id, source.meter.name,
                             std::string(powerRoleName(source.meter.role)),
                             std::string(powerInterfaceName(source.meter.interface)),
                             std::string(passEnergyStatusName(source.status)), number(source.joules),
                             number(source.meanWatts), number(source.seconds)});
            }
        }
    }
    return rows;
}

std::vector<Value> resultFigureColumns(const ResultFigures& result) {
    std::vector<Value> columns{number(result.heldPace),
                               result.power ? Value(std::string(powerStateText(*result.power))) : Value()};
    if (result.perWatt) {
        columns.insert(columns.end(), {number(result.perWatt->pointsPerWatt), number(result.perWatt->watts),
                                       std::string(powerBasisText(result.perWatt->basis))});
    } else {
        // Three NULLs hold the places, so the list is five values wide either way and the caller's
        // next row is not shifted.
        columns.insert(columns.end(), {Value(), Value(), Value()});
    }
    return columns;
}

std::vector<Value> runEnergyColumns(const RunFigures& figures) {
    if (!figures.energy) return {Value(), Value()};
    return {number(figures.energy->joules), figures.energy->basis};
}

}  // namespace tallyforge::history
