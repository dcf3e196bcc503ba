/*
 * Turns benchmark data into plain text for the terminal: the catalog listing, a run's outcomes,
 * temperatures and the closing summary. Both tables are gathered as rows of UTF-8 cells and handed
 * to alignedTable, which measures all rows before it lays out the first. Nothing here prints or
 * keeps state; the functions return strings, and the tables and the summary end with a newline
 * while the temperature line does not.
 */
#include "cli/cli_report.h"

#include <algorithm>

#include "model/text_rules.h"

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

std::string alignedTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; widths grows to the longest row and does not shrink for a
        // shorter one.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // The last cell gets no padding. The subtraction cannot wrap below zero, since
            // widths[c] is the largest width in its column.
            if (c + 1 < row.size()) line += std::string(widths[c] - displayWidth(row[c]) + 2, ' ');
        }
        // Empty trailing cells leave padding behind. If the line is all spaces, find_last_not_of
        // gives npos, npos + 1 is 0, and the whole line is erased.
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

std::string outcomeTable(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids,
                         bool sceneOffscreen) {
    std::vector<std::vector<std::string>> table{
        {"Benchmark", "Status", "Score", "Result", "Also", "Duration"}};
    for (BenchmarkID id : ids) {
        const auto found = rows.find(id);
        // A benchmark that has no row still gets a line, from a default row state.
        const BenchmarkRowState row = found == rows.end() ? BenchmarkRowState{} : found->second;
        std::string name(title(id));
        if (id == BenchmarkID::metalVisual && sceneOffscreen) name += " (off screen)";
        std::vector<std::string> cells{name, std::string(stateName(row.state))};
        if (row.outcome) {
            const auto& o = *row.outcome;
            cells.push_back(o.status == OutcomeStatus::ok ? scoreText(o.score) + " pts" : "-");
            // Without an ok status there is no measurement to show, so the Result column carries
            // the detail text.
            cells.push_back(o.status == OutcomeStatus::ok ? o.primary.cardValue() : o.detail);
            cells.push_back(o.secondary ? o.secondary->label + " " + o.secondary->cardValue() : "");
            cells.push_back(BenchmarkRunner::format(o.duration, 1) + " s");
        } else {
            // Four fillers match the four cells of the other branch and keep the row under the six
            // headings.
            cells.insert(cells.end(), {"-", "", "", ""});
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
    return s.title + ": " + std::to_string(s.completed) + "/" + std::to_string(s.total) + " complete, " +
           std::to_string(s.skipped) + " skipped, " + std::to_string(s.failed) + " failed; run score " +
           scoreText(s.score) + " pts in " + BenchmarkRunner::format(s.duration, 1) + " s; peak CPU " +
           celsiusText(s.peakCPU) + ", peak GPU " + celsiusText(s.peakGPU) +
           "\nTotal score: " + scoreText(totalScore) + " pts\n";
}

}  // namespace tallyforge::cli
