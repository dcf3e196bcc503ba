/*
 * Reads each result's timeline and percentiles from a run's JSON text, in the file's order, after
 * the run reader has accepted the same text.
 */
#include "run/run_timelines.h"

#include <nlohmann/json.hpp>

#include "run/run_document.h"
#include "run/timeline_json.h"

namespace tallyforge {

Expected<std::vector<ResultTimeline>, std::string> runTimelines(std::string_view text) {
    // The document's own checks first (size, nesting, shape), so both readers refuse alike.
    if (auto document = parseRunDocument(text); !document) return unexpected(document.error());
    // Exceptions can be off because this text has just parsed successfully.
    const auto root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    std::vector<ResultTimeline> timelines;
    // The unguarded lookups here rely on that check: it proved that "results" is a list and that
    // each entry has a text id.
    for (const auto& entry : root["results"]) {
        const auto id = benchmarkIDFromRawValue(entry["id"].get<std::string>());
        if (!id) continue;
        ResultTimeline result{*id, std::nullopt, {}};
        if (const auto found = entry.find("timeline"); found != entry.end() && found->is_object()) {
            // An unreadable timeline is left absent; the result is still listed.
            if (auto timeline = timelineFromJSON(*found)) result.timeline = std::move(*timeline);
        }
        if (const auto found = entry.find("percentiles"); found != entry.end()) {
            if (auto series = percentilesFromJSON(*found)) result.percentiles = std::move(*series);
        }
        timelines.push_back(std::move(result));
    }
    return timelines;
}

}  // namespace tallyforge
