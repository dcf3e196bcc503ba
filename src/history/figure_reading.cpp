// RunHistory::figures: a kept run's figures read back from their columns and tables, each
// query in the order of its table's key.

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "history/run_history.h"
#include "history/schema.h"
#include "run/energy_json.h"
#include "run/run_document.h"

namespace tallyforge::history {
namespace {

constexpr int kFiguresVersion = 3;  // the first version with their columns

// Keeps a null column apart from a stored 0.
std::optional<double> numberOf(const Value& value) {
    if (isNull(value)) return std::nullopt;
    return asNumber(value);
}

}  // namespace

// Gives none when the run does not exist, and figures with gaps when it exists but some were not
// kept. The order of the queries matters: the results create the entries that later rows attach to
// by benchmark, and the passes size the lists that the energy rows then fill.
Expected<std::optional<RunFigures>, Error> RunHistory::figures(std::int64_t runID) {
    using Found = std::optional<RunFigures>;
    // An older history lacks the columns queried below, so its figures are worked out from the
    // stored document, and this branch returns before any of those queries run.
    if (version_ < kFiguresVersion) {
        auto text = document(runID);
        if (!text) return unexpected(text.error());
        if (!*text) return Found();
        try {
            return Found(runFigures(readWrittenRun(nlohmann::json::parse(**text))));
        } catch (const nlohmann::json::exception&) {
            // The run exists but its JSON does not read, so the answer is empty figures rather
            // than none, which would mean an unknown run.
            return Found(RunFigures{});
        }
    }
    Connection& db = *connection_;
    const Value id[] = {runID};
    auto run = db.query("SELECT energy_joules, energy_basis FROM runs WHERE run_id = $1", id);
    if (!run) return unexpected(described(run.error()));
    if (run->empty()) return Found();
    RunFigures figures;
    // The basis is read only beside a stored energy; without joules the run has no energy at all.
    if (const auto joules = numberOf(run->front().at(0))) {
        figures.energy = RunEnergy{*joules, asText(run->front().at(1))};
    }

    auto results = db.query(
        "SELECT benchmark_id, position, held_pace, power, points_per_watt, watts, power_basis FROM results "
        "WHERE run_id = $1 ORDER BY run_id, benchmark_id",
        id);
    if (!results) return unexpected(described(results.error()));
    std::map<std::string, ResultFigures*> byBenchmark;
    figures.results.reserve(results->size());
    for (const auto& row : *results) {
        ResultFigures& result = figures.results.emplace_back();
        result.benchmark = asText(row.at(0));
        result.position = asInteger(row.at(1));
        result.heldPace = numberOf(row.at(2));
        if (!isNull(row.at(3))) result.power = powerStateFromText(asText(row.at(3)));
        const auto pointsPerWatt = numberOf(row.at(4));
        const auto watts = numberOf(row.at(5));
        const auto basis = isNull(row.at(6)) ? std::nullopt : powerBasisFromText(asText(row.at(6)));
        // The three values only mean something together, so one null, or a basis text that is not
        // recognised, leaves the whole score per watt out.
        if (pointsPerWatt && watts && basis) result.perWatt = ScorePerWatt{*pointsPerWatt, *watts, *basis};
    }
    // A handful of results: put in the run's order here rather than through an index of its own.
    std::sort(figures.results.begin(), figures.results.end(),
              [](const ResultFigures& a, const ResultFigures& b) { return a.position < b.position; });
    // The pointers are taken after the sort and nothing is added to the results later. Taken
    // earlier, they would still point at the same slots, but the sort could have put another
    // benchmark's figures there.
    for (ResultFigures& result : figures.results) byBenchmark[result.benchmark] = &result;

    auto percentiles = db.query(
        "SELECT benchmark_id, name, count, p50_ms, p99_ms, p999_ms, longest_ms, one_percent_low_fps "
        "FROM percentiles WHERE run_id = $1 ORDER BY run_id, benchmark_id, name",
        id);
    if (!percentiles) return unexpected(described(percentiles.error()));
    for (const auto& row : *percentiles) {
        const auto result = byBenchmark.find(asText(row.at(0)));
        // A row whose benchmark has no result is passed over, not treated as an error.
        if (result == byBenchmark.end()) continue;
        // The count is clamped before the cast, since -1 would otherwise become the largest
        // unsigned value. A null p999 or one percent low stays absent, while the other null times
        // read as 0.
        result->second->percentiles.push_back(
            {asText(row.at(1)), static_cast<std::uint64_t>(std::max<std::int64_t>(0, asInteger(row.at(2)))),
             numberOf(row.at(3)).value_or(0), numberOf(row.at(4)).value_or(0), numberOf(row.at(5)),
             numberOf(row.at(6)).value_or(0), numberOf(row.at(7))});
    }

    // The passes are read before their energy so that a pass without energy rows still has its
    // place: with passes 1 to 3 and energy for pass 2 only, the list has three entries, the first
    // and last empty.
    auto passes = db.query(
        "SELECT benchmark_id, pass_number FROM passes WHERE run_id = $1 ORDER BY run_id, benchmark_id, "
        "pass_number",
        id);
    if (!passes) return unexpected(described(passes.error()));
    for (const auto& row : *passes) {
        const auto result = byBenchmark.find(asText(row.at(0)));
        const auto number = asInteger(row.at(1));
        // Pass numbers count from 1 and pass n is kept at index n - 1, so a lower number has no
        // place.
        if (result == byBenchmark.end() || number < 1) continue;
        auto& list = result->second->passEnergy;
        // Grows the list and never shrinks it. If the numbers are 1 and 3, it ends with three
        // entries and the second stays empty.
        list.resize(std::max(list.size(), static_cast<std::size_t>(number)));
    }
    auto energy = db.query(
        "SELECT benchmark_id, pass_number, source_id, name, role, interface, status, joules, mean_watts, "
        "seconds "
        "FROM pass_energy WHERE run_id = $1 ORDER BY run_id, benchmark_id, pass_number, source_id",
        id);
    if (!energy) return unexpected(described(energy.error()));
    for (const auto& row : *energy) {
        const auto result = byBenchmark.find(asText(row.at(0)));
        const auto number = asInteger(row.at(1));
        if (result == byBenchmark.end() || number < 1) continue;
        auto& list = result->second->passEnergy;
        // Energy for a pass beyond the highest one listed is left out, which also keeps the index
        // below in range.
        if (list.size() < static_cast<std::size_t>(number)) continue;
        PassEnergy source;
        source.meter.id = asText(row.at(2));
        source.meter.name = asText(row.at(3));
        // A name that is not recognised falls back to a fixed value here and in the next two
        // conversions, so the source is still listed with its readings.
        source.meter.role = powerRoleFromName(asText(row.at(4))).value_or(PowerRole::component);
        source.meter.interface = powerInterfaceFromName(asText(row.at(5))).value_or(PowerInterface::powercap);
        source.status = passEnergyStatusFromName(asText(row.at(6))).value_or(PassEnergyStatus::unavailable);
        source.joules = numberOf(row.at(7));
        source.meanWatts = numberOf(row.at(8));
        source.seconds = numberOf(row.at(9)).value_or(0);
        // One pass can have several sources; they are appended in the query's order, by source id.
        list[static_cast<std::size_t>(number - 1)].push_back(std::move(source));
    }
    return Found(std::move(figures));
}

}  // namespace tallyforge::history
