/*
 * Turns benchmark rows, an optional run summary and machine facts into ordered JSON, so keys come
 * out in the order they are written here. resultsJSON builds the whole document; benchmarkCardJSON
 * wraps one outcome in a one-row table and passes it through the same builder, so both share a
 * single shape. Machine rows are prepared separately: snapshotMachineRows gathers the live values
 * and machineRows merges the processor counts into them, ready to pass to either builder.
 */
#include "run/run_report.h"

#include <ctime>

#include "platform/processors.h"
#include "probes/system_snapshot.h"
#include "run/system_snapshot_rows.h"

namespace tallyforge {
namespace {

using json = nlohmann::ordered_json;

json lineJSON(const MeasurementLine& line) {
    return {{"label", line.label}, {"value", line.value}, {"unit", line.unit}};
}

// Both branches must be json for the conditional to have one type; an absent reading becomes null,
// so its key stays present.
json optionalNumber(const std::optional<double>& value) {
    return value ? json(*value) : json(nullptr);
}

}  // namespace

std::string_view stateName(TestRunState state) {
    switch (state) {
        case TestRunState::idle:
            return "idle";
        case TestRunState::running:
            return "running";
        case TestRunState::done:
            return "done";
        case TestRunState::skipped:
            return "skipped";
        case TestRunState::failed:
            return "failed";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new state lacks a name.
    return "";
}

std::string isoTime(WallTime when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    // The literal Z in the format below holds only because this converts to UTC; fractions of a
    // second are lost.
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

nlohmann::ordered_json resultsJSON(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids,
                                   const std::optional<RunSummary>& summary, double totalScore,
                                   const std::vector<MachineRow>& machine, bool sceneOffscreen) {
    json results = json::array();
    for (BenchmarkID id : ids) {
        const auto found = rows.find(id);
        // An id without a row still gets an entry, built from a default row, so the array matches
        // ids in length and order.
        const BenchmarkRowState row = found == rows.end() ? BenchmarkRowState{} : found->second;
        json outcome = nullptr;
        if (row.outcome) {
            const auto& o = *row.outcome;
            outcome = {{"status", std::string(rawValue(o.status))},
                       {"score", o.score},
                       {"primary", lineJSON(o.primary)},
                       {"secondary", o.secondary ? lineJSON(*o.secondary) : json(nullptr)},
                       {"duration", o.duration},
                       {"detail", o.detail}};
        }
        json result = {{"id", std::string(rawValue(id))},
                       {"title", std::string(title(id))},
                       {"state", std::string(stateName(row.state))},
                       {"outcome", outcome}};
        if (id == BenchmarkID::metalVisual) result["offscreen"] = sceneOffscreen;
        results.push_back(std::move(result));
    }
    json summaryJSON = nullptr;
    if (summary) {
        summaryJSON = {{"title", summary->title},
                       {"completed", summary->completed},
                       {"skipped", summary->skipped},
                       {"failed", summary->failed},
                       {"total", summary->total},
                       {"score", summary->score},
                       {"duration", summary->duration},
                       {"peakCPU", optionalNumber(summary->peakCPU)},
                       {"peakGPU", optionalNumber(summary->peakGPU)},
                       {"finishedAt", isoTime(summary->finishedAt)}};
    }
    json machineJSON = json::array();
    for (const auto& row : machine) machineJSON.push_back({{"label", row.label}, {"value", row.value}});
    return {
        {"results", results}, {"summary", summaryJSON}, {"totalScore", totalScore}, {"machine", machineJSON}};
}

nlohmann::ordered_json benchmarkCardJSON(BenchmarkID id, const BenchmarkOutcome& outcome,
                                         const std::vector<MachineRow>& machine) {
    // The state comes from the outcome's status, and totalScore counts a row only when that state
    // is done. A lone done score of 900 gives 900 divided by benchmarkCount, not 900.
    const BenchmarkRows rows{{id, BenchmarkRowState{stateAfter(outcome.status), outcome}}};
    return resultsJSON(rows, {id}, std::nullopt, totalScore(rows), machine);
}

std::vector<MachineRow> machineRows(const std::vector<SystemSnapshot::Row>& snapshot, int logical,
                                    int usable) {
    std::vector<MachineRow> machine;
    machine.reserve(snapshot.size() + 1);
    for (const auto& row : snapshot) {
        machine.push_back({row.label, row.value});
        // Matched by label text, so renaming that snapshot row would drop the extra one. With 16
        // logical and 8 usable processors the added value is "8 of 16"; equal counts add nothing.
        if (row.label == "Cores" && usable < logical) {
            machine.push_back({"Usable cores", std::to_string(usable) + " of " + std::to_string(logical)});
        }
    }
    return machine;
}

std::vector<MachineRow> snapshotMachineRows() {
    return machineRows(SystemSnapshot::rows(), SystemSnapshot::logicalProcessorCount(),
                       activeProcessorCount());
}

}  // namespace tallyforge
