/*
 * Walks the stored run documents in ascending run id, works out each run's figures from its JSON,
 * and writes them to columns of the run and its results and to the percentile and pass energy
 * tables. One run is finished before the next begins. The first failing statement ends the walk
 * and its error goes to the caller, with earlier writes left to the surrounding transaction.
 */
#include "history/figure_backfill.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "history/run_figures.h"
#include "history/table_rows.h"
#include "run/run_document.h"

namespace tallyforge::history {
namespace {

constexpr std::int64_t kRunsPerRead = 50;

// False when there is nothing but nulls, which lets the callers skip an UPDATE that would store no
// figure.
bool anyGiven(const std::vector<Value>& values) {
    return std::any_of(values.begin(), values.end(), [](const Value& value) { return !isNull(value); });
}

// Keeps the rows (of `columns` values each) whose key, the values from position 1 up to
// `keyEnd`, is in `kept`: a row of a result or pass that is not in its table (taken out by
// hand) would fail the reference.
std::vector<Value> rowsOf(std::vector<Value> rows, std::size_t columns, std::size_t keyEnd,
                          const std::set<std::vector<std::string>>& kept) {
    std::vector<Value> out;
    // The rows lie end to end in one flat list, so with 8 columns the second row starts at index
    // 8. The bound leaves out an incomplete row at the end.
    for (std::size_t first = 0; first + columns <= rows.size(); first += columns) {
        std::vector<std::string> key;
        // Position 0 is the run id, the same throughout, so the key leaves it out. A `keyEnd` of 2
        // gives the benchmark alone, and 3 gives the benchmark and the pass number.
        for (std::size_t i = 1; i < keyEnd; ++i) key.push_back(asText(rows[first + i]));
        if (!kept.contains(key)) continue;
        out.insert(out.end(), std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(first)),
                   std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(first + columns)));
    }
    return out;
}

Expected<void, Error> fillRun(Connection& db, std::int64_t runID, const std::string& text) {
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return {};  // kept as it was: nothing to read figures from
    }
    const RunFigures figures = runFigures(readWrittenRun(root));
    const std::vector<Value> energy = runEnergyColumns(figures);
    if (anyGiven(energy)) {
        const Value run[] = {runID, energy[0], energy[1]};
        if (auto done =
                db.execute("UPDATE runs SET energy_joules = $2, energy_basis = $3 WHERE run_id = $1", run);
            !done) {
            return done;
        }
    }
    for (const ResultFigures& result : figures.results) {
        const std::vector<Value> columns = resultFigureColumns(result);
        if (!anyGiven(columns)) continue;
        // The order must follow the statement's parameters: $1 and $2 pick the row, $3 to $7 are
        // the five figures.
        const Value row[] = {runID,      result.benchmark, columns[0], columns[1],
                             columns[2], columns[3],       columns[4]};
        if (auto done =
                db.execute("UPDATE results SET held_pace = $3, power = $4, points_per_watt = $5, watts = $6, "
                           "power_basis = $7 WHERE run_id = $1 AND benchmark_id = $2",
                           row);
            !done) {
            return done;
        }
    }
    std::vector<Value> percentiles = percentileRows(runID, figures);
    std::vector<Value> energies = passEnergyRows(runID, figures);
    if (percentiles.empty() && energies.empty()) return {};
    const Value id[] = {runID};
    auto passes = db.query("SELECT benchmark_id, pass_number FROM passes WHERE run_id = $1", id);
    if (!passes) return unexpected(passes.error());
    auto results = db.query("SELECT benchmark_id FROM results WHERE run_id = $1", id);
    if (!results) return unexpected(results.error());
    // Keys are compared as text, so both sides must spell them alike: pass 2 has to be "2" here
    // and in the rows to insert.
    std::set<std::vector<std::string>> passKeys;
    for (const auto& row : *passes)
        passKeys.insert({asText(row.at(0)), std::to_string(asInteger(row.at(1)))});
    std::set<std::vector<std::string>> resultKeys;
    for (const auto& row : *results) resultKeys.insert({asText(row.at(0))});
    // Percentiles belong to a result and pass energies to a single pass, so each table is filtered
    // by its own set of keys.
    if (auto done = insertAll(db, kPercentileTable,
                              rowsOf(std::move(percentiles), columnCount(kPercentileTable), 2, resultKeys));
        !done)
        return done;
    return insertAll(db, kPassEnergyTable,
                     rowsOf(std::move(energies), columnCount(kPassEnergyTable), 3, passKeys));
}

}  // namespace

Expected<void, Error> backfillRunFigures(Connection& connection) {
    // The walk starts above 0, so it relies on run ids being positive.
    std::int64_t after = 0;
    for (;;) {
        const Value from[] = {after, kRunsPerRead};
        auto rows = connection.query(
            "SELECT run_id, document FROM run_documents WHERE run_id > $1 ORDER BY run_id LIMIT $2", from);
        if (!rows) return unexpected(rows.error());
        for (const auto& row : *rows) {
            // Serves as this run's id and as the point the next read starts after. The ascending
            // order makes the last row's id the highest one seen.
            after = asInteger(row.at(0));
            if (auto done = fillRun(connection, after, asText(row.at(1))); !done) return done;
        }
        // A short read is the last one: 120 documents come as 50, 50 and 20. With exactly 100, a
        // third, empty read ends the walk.
        if (static_cast<std::int64_t>(rows->size()) < kRunsPerRead) return {};
    }
}

}  // namespace tallyforge::history
