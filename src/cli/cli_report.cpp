#include "cli/cli_report.h"

#include <algorithm>
#include <span>

#include "cli/printable.h"
#include "model/text_rules.h"
#include "run/accuracy.h"
#include "run/held_pace.h"

namespace tallyforge::cli {
namespace {

// A sensor without a reading gives the bare word, with no unit after it.
std::string celsiusText(const std::optional<double>& value) {
    return value ? BenchmarkRunner::format(*value, 1) + " °C" : "Unavailable";
}

// Display width of UTF-8 text (counts code points; the table holds no wide characters).
std::size_t displayWidth(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 and they
    // are not counted: "54.0 °C" is 8 bytes but 7 columns. Counting bytes would push later columns
    // out of line.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string alignedTable(const std::vector<std::vector<std::string>>& cells) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(cells.size());
    for (const auto& row : cells) {
        std::vector<std::string>& shown = rows.emplace_back();
        shown.reserve(row.size());
        for (const auto& cell : row) shown.push_back(printable(cell));
    }
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) line += std::string(widths[c] - displayWidth(row[c]) + 2, ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

std::string listText() {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(allBenchmarkIDs.size());
    for (BenchmarkID id : allBenchmarkIDs) {
        rows.push_back({std::string(rawValue(id)), std::string(title(id)),
                        std::string(rawValue(category(id))),
                        std::to_string(targetSecondsPerPass(id)) + " s"});
    }
    return alignedTable(rows);
}

PassScores passScoresOf(const RunConditionsRecorder& recorder, const std::vector<BenchmarkID>& ids) {
    PassScores scores;
    for (BenchmarkID id : ids) {
        const ResultRecord* record = recorder.result(id);
        if (!record) continue;
        auto& list = scores[id];
        for (const auto& pass : record->passes) {
            if (pass.status == OutcomeStatus::ok) list.push_back(pass.score);
        }
    }
    return scores;
}

void addHeldPace(HeldPaces& paces, BenchmarkID id, const Timeline& timeline) {
    if (!heldPaceApplies(id)) return;
    const auto pace = heldPace(title(id), timeline);
    if (pace && pace->ratio < kHeldPaceLimits.ratio) paces[id] = pace->ratio;
}

HeldPaces heldPacesOf(const RunConditionsRecorder& recorder, const std::vector<BenchmarkID>& ids) {
    HeldPaces paces;
    for (BenchmarkID id : ids) {
        const ResultRecord* record = recorder.result(id);
        if (record && record->timeline) addHeldPace(paces, id, *record->timeline);
    }
    return paces;
}

RunPower runPowerOf(const RunConditionsRecorder& recorder, const std::vector<BenchmarkID>& ids) {
    RunPower power;
    for (BenchmarkID id : ids) {
        const ResultRecord* record = recorder.result(id);
        if (!record) continue;
        power.anyRecord = true;
        if (record->power == PowerState::present ||
            (record->power == PowerState::needsPermission && power.state == PowerState::absent)) {
            power.state = record->power;
        }
        if (record->perWatt) power.perWatt[id] = *record->perWatt;
        for (const PassRecord& pass : record->passes) {
            for (const PassEnergy& source : pass.energy) {
                if (power.permissionHint.empty() && source.status == PassEnergyStatus::needsPermission)
                    power.permissionHint = permissionHint(source.meter);
            }
        }
    }
    return power;
}

std::string powerText(const RunPower& power) {
    if (!power.anyRecord) return {};
    switch (power.state) {
        case PowerState::present:
            return {};
        case PowerState::absent:
            return "Power: " + std::string(powerStateText(power.state)) + "\n";
        case PowerState::needsPermission:
            return "Power: " + std::string(powerStateText(power.state)) + ". " + power.permissionHint + "\n";
    }
    return {};
}

std::string outcomeTable(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids, bool sceneOffscreen,
                         const PassScores& passes, const HeldPaces& paces, const RunPower& power) {
    const auto passesOf = [&](BenchmarkID id) -> std::span<const double> {
        const auto found = passes.find(id);
        return found == passes.end() ? std::span<const double>() : found->second;
    };
    // Only a run with several passes has spreads; a standard run's table stays as it was.
    const bool spreads =
        std::any_of(ids.begin(), ids.end(), [&](BenchmarkID id) { return passesOf(id).size() > 1; });
    std::vector<std::vector<std::string>> table{
        {"Benchmark", "Status", "Score", "Result", "Also", "Duration"}};
    if (spreads) table.front().insert(table.front().end(), {"Spread", "Confidence"});
    if (!paces.empty()) table.front().emplace_back("Held pace");
    const bool perWatt = power.state == PowerState::present;
    if (perWatt) table.front().emplace_back("Points/W");
    for (BenchmarkID id : ids) {
        const auto found = rows.find(id);
        const BenchmarkRowState row = found == rows.end() ? BenchmarkRowState{} : found->second;
        std::string name(title(id));
        if (id == BenchmarkID::metalVisual && sceneOffscreen) name += " (off screen)";
        std::vector<std::string> cells{name, std::string(stateName(row.state))};
        if (row.outcome) {
            const auto& o = *row.outcome;
            cells.push_back(o.status == OutcomeStatus::ok ? scoreText(o.score) + " pts" : "-");
            cells.push_back(o.status == OutcomeStatus::ok ? o.primary.cardValue() : o.detail);
            cells.push_back(o.secondary ? o.secondary->label + " " + o.secondary->cardValue() : "");
            cells.push_back(BenchmarkRunner::format(o.duration, 1) + " s");
        } else {
            cells.insert(cells.end(), {"-", "", "", ""});
        }
        if (spreads) {
            const bool ok = row.outcome && row.outcome->status == OutcomeStatus::ok;
            const auto spread = ok ? passSpreadPercent(passesOf(id), row.outcome->score) : std::nullopt;
            cells.push_back(spread ? BenchmarkRunner::format(*spread, 1) + "%" : "-");
            cells.push_back(spread ? std::string(confidenceWord(*spread)) : "");
        }
        if (!paces.empty()) {
            const auto pace = paces.find(id);
            const bool ok = row.outcome && row.outcome->status == OutcomeStatus::ok;
            cells.push_back(ok && pace != paces.end() ? BenchmarkRunner::format(pace->second, 2) + "x" : "");
        }
        if (perWatt) {
            const auto figure = power.perWatt.find(id);
            const bool ok = row.outcome && row.outcome->status == OutcomeStatus::ok;
            cells.push_back(ok && figure != power.perWatt.end()
                                ? BenchmarkRunner::format(figure->second.pointsPerWatt, 2) + " (" +
                                      BenchmarkRunner::format(figure->second.watts, 1) + " W, " +
                                      std::string(powerBasisText(figure->second.basis)) + ")"
                                : "-");
        }
        table.push_back(std::move(cells));
    }
    return alignedTable(table);
}

std::string temperatureText(const TemperatureSnapshot& snapshot) {
    if (!snapshot.cpuCelsius && !snapshot.gpuCelsius) return "Temperatures: Unavailable";
    return "Temperatures: CPU " + celsiusText(snapshot.cpuCelsius) + ", GPU " +
           celsiusText(snapshot.gpuCelsius);
}

std::string summaryText(const std::optional<RunSummary>& summary, double totalScore) {
    if (!summary) return "No summary: the run was stopped.\n";
    const auto& s = *summary;
    return printable(s.title) + ": " + std::to_string(s.completed) + "/" + std::to_string(s.total) +
           " complete, " + std::to_string(s.skipped) + " skipped, " + std::to_string(s.failed) +
           " failed; run score " + scoreText(s.score) + " pts in " + BenchmarkRunner::format(s.duration, 1) +
           " s; peak CPU " + celsiusText(s.peakCPU) + ", peak GPU " + celsiusText(s.peakGPU) +
           "\nTotal score: " + scoreText(totalScore) + " pts\n";
}

}  // namespace tallyforge::cli
