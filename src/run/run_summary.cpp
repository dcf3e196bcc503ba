/*
 * Scores a set of benchmark rows and condenses a run into a RunSummary. contribution decides which
 * rows count, and contributingScore combines them; totalScore divides by the whole catalog while
 * makeRunSummary divides by the number of requested ids, so the same rows can give different
 * scores.
 */
#include "run/run_summary.h"

#include <algorithm>
#include <cmath>

namespace tallyforge {

std::optional<double> contribution(const BenchmarkRowState& row) {
    // The negated comparison also turns away a NaN score.
    if (row.state != TestRunState::done || !row.outcome || !(row.outcome->score > 0)) return std::nullopt;
    return row.outcome->score;
}

double contributingScore(const std::vector<double>& scores, double divisor) {
    if (scores.empty()) return 0;
    double logSum = 0;
    // Summing logarithms avoids the overflow a direct product could reach; the floor of 1 keeps a
    // score of 0.5 from adding a negative logarithm.
    for (double s : scores) logSum += std::log(std::max(1.0, s));
    const auto k = static_cast<double>(scores.size());
    // Scores 100 and 400 with divisor 4 give a mean of 200, times 2 / 4, so 100.
    return std::exp(logSum / k) * k / divisor;
}

double totalScore(const BenchmarkRows& rows) {
    std::vector<double> scores;
    for (const auto& [id, row] : rows) {
        if (const auto s = contribution(row)) scores.push_back(*s);
    }
    return contributingScore(scores, static_cast<double>(benchmarkCount));
}

int completedCount(const BenchmarkRows& rows) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const auto& entry) {
        return entry.second.state == TestRunState::done;
    }));
}

RunSummary makeRunSummary(const std::string& title, const std::vector<BenchmarkID>& ids,
                          const BenchmarkRows& rows, const RunSummaryInputs& inputs) {
    RunSummary summary;
    summary.title = title;
    std::vector<double> scores;
    for (BenchmarkID id : ids) {
        const auto found = rows.find(id);
        const BenchmarkRowState row = found == rows.end() ? BenchmarkRowState{} : found->second;
        summary.completed += row.state == TestRunState::done ? 1 : 0;
        summary.skipped += row.state == TestRunState::skipped ? 1 : 0;
        summary.failed += row.state == TestRunState::failed ? 1 : 0;
        if (const auto s = contribution(row)) scores.push_back(*s);
    }
    summary.total = static_cast<int>(ids.size());
    summary.score = contributingScore(scores, static_cast<double>(std::max<std::size_t>(1, ids.size())));
    // Without a recorded start the run counts as starting now, which gives duration 0; a negative
    // span, as after a clock set back, also becomes 0.
    const WallTime start = inputs.activeRunStartedAt.value_or(inputs.now);
    const double duration = std::chrono::duration<double>(inputs.now - start).count();
    summary.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    summary.peakCPU = inputs.peakCPU;
    summary.peakGPU = inputs.peakGPU;
    summary.finishedAt = inputs.now;
    return summary;
}

std::string runSummaryTitle(std::size_t idCount, bool accuracy) {
    const std::string scope = idCount == benchmarkCount ? "Full Suite" : "Selected Test";
    return scope + (accuracy ? " Accuracy Summary" : " Summary");
}

}  // namespace tallyforge
