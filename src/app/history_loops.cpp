/*
 * Turns the JSON of a kept stability test into the points of one benchmark's loops. The document
 * is parsed without exceptions, its benchmarks are collected in order, one of them is chosen, and
 * its loops are sorted into scored points and a count of failures. A document without a usable
 * benchmark gives no result, while gaps further in fall back to 0 or are skipped.
 */
#include "app/history_loops.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace tallyforge::app {
namespace {

// Gives seconds since the epoch with the milliseconds kept as a fraction:
// "1970-01-01T00:01:00.500Z" gives 60.5. A missing, non-text or unreadable time gives 0, and the
// loops' times then count from the epoch.
double startedAtSeconds(const nlohmann::json& run) {
    if (!run.is_object()) return 0;
    const auto found = run.find("startedAt");
    if (found == run.end() || !found->is_string()) return 0;
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(found->get<std::string>()), Qt::ISODateWithMs);
    return when.isValid() ? static_cast<double>(when.toMSecsSinceEpoch()) / 1000.0 : 0;
}

double number(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0;
}

}  // namespace

std::optional<StabilityLoops> stabilityLoopsOf(std::string_view document, BenchmarkID wanted) {
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception.
    const nlohmann::json run = nlohmann::json::parse(document, nullptr, false);
    if (run.is_discarded() || !run.is_object()) return std::nullopt;
    const auto stability = run.find("stability");
    if (stability == run.end() || !stability->is_object()) return std::nullopt;
    const auto benchmarks = stability->find("benchmarks");
    if (benchmarks == stability->end() || !benchmarks->is_array()) return std::nullopt;

    StabilityLoops loops;
    // Runs parallel to loops.benchmarks, so one index serves both; an entry that is skipped must
    // be left out of both. The pointers lead into run, which must not change while they are used.
    std::vector<const nlohmann::json*> entries;
    for (const auto& entry : *benchmarks) {
        // The order of the tests matters: operator[] on a const object requires the key to exist.
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) continue;
        const auto id = benchmarkIDFromRawValue(entry["id"].get<std::string>());
        if (!id) continue;
        loops.benchmarks.push_back(*id);
        entries.push_back(&entry);
    }
    if (loops.benchmarks.empty()) return std::nullopt;
    const auto at = std::find(loops.benchmarks.begin(), loops.benchmarks.end(), wanted);
    const std::size_t index =
        at == loops.benchmarks.end() ? 0 : static_cast<std::size_t>(at - loops.benchmarks.begin());
    loops.shown = loops.benchmarks[index];

    const double start = startedAtSeconds(run.value("run", nlohmann::json()));
    const auto found = entries[index]->find("loops");
    if (found == entries[index]->end() || !found->is_array()) return loops;
    int counted = 0;
    for (const auto& loop : *found) {
        // Counted before any skip, so a loop without its own number gets its position in the list:
        // the third entry becomes 3 even when the second one failed.
        ++counted;
        if (!loop.is_object()) continue;
        const auto status = loop.find("status");
        // A loop without a status counts as failed, too; an entry that is no object counts as
        // neither scored nor failed.
        if (status == loop.end() || !status->is_string() || status->get<std::string>() != "ok") {
            ++loops.failedLoops;
            continue;
        }
        const double score = number(loop, "score");
        history::TrendPoint point;
        point.runID = loop.contains("loop") && loop["loop"].is_number_integer()
                          ? loop["loop"].get<std::int64_t>()
                          : counted;
        point.time = start + number(loop, "startSeconds");
        point.score = score;
        // A loop has one score and no spread, so low and high equal it.
        point.low = score;
        point.high = score;
        loops.points.push_back(std::move(point));
    }
    return loops;
}

}  // namespace tallyforge::app
