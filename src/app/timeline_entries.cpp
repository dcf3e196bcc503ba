/*
 * Collects the results that have a timeline, either from records in memory or from the JSON text
 * of a run. Both overloads skip a result without a timeline, but only the one that takes text can
 * return an error, namely when the document check refuses it.
 */
#include "app/timeline_entries.h"

#include <nlohmann/json.hpp>

#include "run/run_document.h"
#include "run/timeline_json.h"

namespace tallyforge::app {

std::vector<TimelineEntry> timelineEntries(const std::map<BenchmarkID, ResultRecord>& records) {
    std::vector<TimelineEntry> entries;
    // Walking the catalog instead of the map gives catalog order, whatever order the map's keys
    // have.
    for (const BenchmarkID id : allBenchmarkIDs) {
        const auto found = records.find(id);
        if (found == records.end() || !found->second.timeline) continue;
        entries.push_back({id, *found->second.timeline, found->second.percentiles});
    }
    return entries;
}

Expected<std::vector<TimelineEntry>, std::string> timelineEntries(std::string_view text) {
    // The document's own checks first (size, nesting, shape), so every reader refuses alike.
    if (auto document = parseRunDocument(text); !document) return unexpected(document.error());
    // The last argument turns parse exceptions off; the same text has just passed
    // parseRunDocument.
    const WrittenRun run = readWrittenRun(nlohmann::json::parse(text.begin(), text.end(), nullptr, false));
    std::vector<TimelineEntry> entries;
    // A document without a results list gives an empty list, not an error.
    if (!run.results) return entries;
    for (const WrittenResult& result : *run.results) {
        if (!result.id || !result.timeline) continue;
        auto timeline = timelineFromJSON(*result.timeline);
        if (!timeline) continue;
        TimelineEntry entry{*result.id, std::move(*timeline), {}};
        if (result.percentiles) {
            if (auto percentiles = percentilesFromJSON(*result.percentiles))
                entry.percentiles = std::move(*percentiles);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace tallyforge::app
