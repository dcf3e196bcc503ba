/*
 * Gathers the results of repeated runs and turns them into text. Each addRun files a score or a
 * not-ok count for every benchmark, then stores one census and one finished line, so the number of
 * censuses is the number of runs. lastRunLine returns a stored line, while processSteady and
 * report work from the stored data on each call and change nothing, so they can be called between
 * runs or before the first.
 */
#include "cli/repeat_run.h"

#include <algorithm>

#include "cli/census_text.h"
#include "cli/cli_report.h"
#include "model/text_rules.h"
#include "run/accuracy.h"

namespace tallyforge::cli {

RepeatTally::RepeatTally(std::vector<BenchmarkID> ids, int plannedRuns)
    : ids_(std::move(ids)), plannedRuns_(plannedRuns) {}

void RepeatTally::addRun(const BenchmarkRows& rows, const std::optional<RunSummary>& summary,
                         const ProcessCensus& census) {
    for (BenchmarkID id : ids_) {
        const auto row = rows.find(id);
        // A benchmark with no row or no outcome counts as not ok, just like one with another
        // status, so each run adds to exactly one of the two maps.
        if (row != rows.end() && row->second.outcome && row->second.outcome->status == OutcomeStatus::ok) {
            scores_[id].push_back(row->second.outcome->score);
        } else {
            notOK_[id] += 1;
        }
    }
    censuses_.push_back(census);
    // The census is already stored, so the size is this run's number counted from 1.
    std::string line = "Run " + std::to_string(censuses_.size()) + "/" + std::to_string(plannedRuns_) + ": ";
    // Without a summary the line goes straight from the run number to the census.
    if (summary) {
        line += std::to_string(summary->completed) + "/" + std::to_string(summary->total) +
                " complete, run score " + scoreText(summary->score) + " pts in " +
                BenchmarkRunner::format(summary->duration, 1) + " s; ";
    }
    runLines_.push_back(line + censusText(census));
}

std::string RepeatTally::lastRunLine() const {
    return runLines_.empty() ? std::string() : runLines_.back();
}

bool RepeatTally::processSteady() const {
    // With no censuses the lambda is never called, so front() is not reached on an empty vector.
    return std::all_of(censuses_.begin(), censuses_.end(),
                       [this](const ProcessCensus& c) { return c.sameHoldings(censuses_.front()); });
}

std::string RepeatTally::report() const {
    std::vector<std::vector<std::string>> table{
        {"Benchmark", "Runs ok", "Median", "Lowest", "Highest", "Spread"}};
    for (BenchmarkID id : ids_) {
        const auto found = scores_.find(id);
        // A copy, so that sorting below leaves the stored scores in run order.
        std::vector<double> scores = found == scores_.end() ? std::vector<double>{} : found->second;
        const int total = static_cast<int>(scores.size()) + (notOK_.contains(id) ? notOK_.at(id) : 0);
        std::vector<std::string> row{std::string(title(id)),
                                     std::to_string(scores.size()) + "/" + std::to_string(total)};
        if (scores.empty()) {
            row.insert(row.end(), {"-", "-", "-", "-"});
        } else {
            std::sort(scores.begin(), scores.end());
            // With an even count this is the upper of the two middle scores: for 10, 20, 30, 40 it
            // is index 2, so 30.
            const double median = scores[scores.size() / 2];
            // Across runs as across passes; a single run shows 0.0%, as this table always has.
            const double spread = passSpreadPercent(scores, median).value_or(0.0);
            row.push_back(scoreText(median) + " pts");
            row.push_back(scoreText(scores.front()));
            row.push_back(scoreText(scores.back()));
            row.push_back(BenchmarkRunner::format(spread, 1) + "%");
        }
        table.push_back(std::move(row));
    }
    std::string text = "Across " + std::to_string(runs()) + " runs:\n" + alignedTable(table);
    // The lines below take the first and last census, which must exist.
    if (censuses_.empty()) return text;

    const ProcessCensus& first = censuses_.front();
    const ProcessCensus& last = censuses_.back();
    text += processSteady() ? "Process after every run: " + holdingsText(first) + "\n"
                            : std::string("Process changed between runs: see the run lines above\n");
    // The first run still grows caches and thread pools; the second is the baseline.
    const ProcessCensus& baseline = censuses_.size() > 1 ? censuses_[1] : first;
    // Runs are numbered from 1, so the census at index 1 belongs to run 2.
    const std::size_t baselineRun = censuses_.size() > 1 ? 2 : 1;
    // The sign is chosen here and the size formatted without one; no change shows as "+".
    const auto change = [](std::int64_t from, std::int64_t to) {
        std::string sign = to >= from ? "+" : "-";  // appended, not concatenated: GCC 12 -Wrestrict
        sign.append(megabytesText(static_cast<double>(std::abs(to - from))));
        return sign;
    };
    text += "Resident memory: run " + std::to_string(baselineRun) + " " +
            megabytesText(static_cast<double>(baseline.residentBytes)) + ", run " +
            std::to_string(censuses_.size()) + " " + megabytesText(static_cast<double>(last.residentBytes)) +
            " (" + change(baseline.residentBytes, last.residentBytes) + "; anonymous " +
            change(baseline.residentAnonymousBytes, last.residentAnonymousBytes) + ")\n";
    return text;
}

}  // namespace tallyforge::cli
