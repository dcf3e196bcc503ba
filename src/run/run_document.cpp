/*
 * Reads the JSON text of a run into a RunDocument, or returns a one-line reason why it can't.
 * parseRunDocument first scans the nesting depth, then parses, then checks the results one by one
 * and stops at the first fault. It is strict about ids, outcomes and scores, which a comparison
 * calculates with, and lenient about conditions and machine rows, which are left out when their
 * shape is wrong.
 */
#include "run/run_document.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "probes/system_snapshot.h"
#include "run/conditions_json.h"

namespace tallyforge {
namespace {

using json = nlohmann::json;

Expected<RunDocument, std::string> fail(std::string message) {
    return unexpected(std::move(message));
}

// Compares with rawValue instead of its own literals, so the accepted spellings follow the enum's.
// Any other text gives nullopt, which the caller turns into an error.
std::optional<OutcomeStatus> statusFromText(const std::string& text) {
    for (OutcomeStatus status : {OutcomeStatus::ok, OutcomeStatus::skipped, OutcomeStatus::failed}) {
        if (rawValue(status) == text) return status;
    }
    return std::nullopt;
}

// The type check must come first, because get<double>() throws on a value that is not a number.
// Zero is accepted, negative scores are not.
bool isScore(const json& value) {
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

// A run nests a handful of levels deep. The parser takes seconds over a megabyte of "[[[[",
// so anything deeper than this is refused by a scan first.
constexpr int kMaxNesting = 64;

// Counts open brackets without checking that they match: 64 levels pass and the 65th is refused.
// Brackets inside strings don't count. A stray closing bracket may take the depth below zero, but
// the parser rejects the text at that point anyway.
bool nestsTooDeeply(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the next character keeps an escaped quote from ending the string, which
            // would make the scan take the rest of the text for structure.
            if (c == '\\') {
                ++i;  // the escaped character
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Runs saved before the machine rows were named for this platform called the GPU and OS rows
// "Metal GPU" and "macOS"; read under today's labels, they compare with today's runs.
std::string currentMachineLabel(std::string label) {
    if (label == "Metal GPU") return std::string(SystemSnapshot::Labels::gpu);
    if (label == "macOS") return std::string(SystemSnapshot::Labels::os);
    return label;
}

std::string at(std::size_t index) {
    return "results[" + std::to_string(index) + "]";
}

}  // namespace

Expected<RunDocument, std::string> parseRunDocument(std::string_view text) {
    if (text.empty()) return fail("is empty");
    // Has to run before json::parse, as the depth limit is there to spare the parser such text.
    if (nestsTooDeeply(text)) return fail("is not a Tallyforge run (nested too deeply)");
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::exception& error) {
        // Only parse_error carries a byte position; other exceptions of the library get the
        // message without one.
        if (const auto* parse = dynamic_cast<const json::parse_error*>(&error)) {
            return fail("is not valid JSON (error at byte " + std::to_string(parse->byte) + ")");
        }
        return fail("is not valid JSON");
    }
    if (!root.is_object() || !root.contains("results") || !root["results"].is_array()) {
        return fail("is JSON but not a Tallyforge run (no \"results\" list)");
    }

    RunDocument document;
    std::set<BenchmarkID> seen;
    const json& results = root["results"];
    for (std::size_t i = 0; i < results.size(); ++i) {
        const json& entry = results[i];
        // `entry` is const, and the const operator[] requires the key to exist, so each lookup
        // here is preceded by contains().
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) {
            return fail("is not a Tallyforge run (" + at(i) + " has no benchmark id)");
        }
        const std::string name = entry["id"].get<std::string>();
        const auto id = benchmarkIDFromRawValue(name);
        if (!id) return fail("is not a Tallyforge run (" + at(i) + " names no known benchmark)");
        // Keeps every id unique in the document; compareRuns indexes results by id and would
        // otherwise keep only the last.
        if (!seen.insert(*id).second) return fail("is not a Tallyforge run (it lists " + name + " twice)");

        DocumentResult result;
        result.id = *id;
        // A missing outcome and a null one mean the same: the status stays absent and the score 0,
        // which compareRuns reports as "not run".
        const json outcome = entry.contains("outcome") ? entry["outcome"] : json(nullptr);
        if (!outcome.is_null()) {
            if (!outcome.is_object() || !outcome.contains("status") || !outcome["status"].is_string()) {
                return fail("is not a Tallyforge run (" + at(i) + ".outcome has no status)");
            }
            result.status = statusFromText(outcome["status"].get<std::string>());
            if (!result.status)
                return fail("is not a Tallyforge run (" + at(i) + ".outcome has an unknown status)");
            // The score is required whatever the status, so a failed or skipped outcome without
            // one is refused too.
            if (!outcome.contains("score") || !isScore(outcome["score"])) {
                return fail("is not a Tallyforge run (" + at(i) + ".outcome.score is not a finite score)");
            }
            result.score = outcome["score"].get<double>();
        }

        if (entry.contains("passes") && !entry["passes"].is_null()) {
            const json& passes = entry["passes"];
            if (!passes.is_array())
                return fail("is not a Tallyforge run (" + at(i) + ".passes is not a list)");
            for (std::size_t p = 0; p < passes.size(); ++p) {
                const json& pass = passes[p];
                const std::string where = at(i) + ".passes[" + std::to_string(p) + "]";
                // The score of each pass is checked, even of one that failed and is not kept
                // below.
                if (!pass.is_object() || !pass.contains("score") || !isScore(pass["score"])) {
                    return fail("is not a Tallyforge run (" + where + ".score is not a finite score)");
                }
                // A pass without a status counts as ok. One whose status is not a string, or is
                // any text other than "ok", is left out of the scores.
                const bool ok = !pass.contains("status") ||
                                (pass["status"].is_string() && pass["status"].get<std::string>() == "ok");
                if (ok) result.passScores.push_back(pass["score"].get<double>());
            }
        }
        // Gives an ok result at least one pass, also when none of its recorded passes was ok. Its
        // spread is then 0, and verdictFor answers onePass if the minimum is above one.
        if (result.passScores.empty() && result.status == OutcomeStatus::ok)
            result.passScores = {result.score};
        if (entry.contains("conditions") && entry["conditions"].is_object()) {
            result.conditions = resultConditionsFromJSON(entry["conditions"]);
        }
        document.results.push_back(std::move(result));
    }
    if (root.contains("conditions") && root["conditions"].is_object()) {
        document.conditions = runConditionsFromJSON(root["conditions"]);
    }
    if (root.contains("machine") && root["machine"].is_array()) {
        for (const auto& row : root["machine"]) {
            // A row without a text label and a text value is skipped and the rest are still read,
            // since these rows only describe the machine.
            if (row.is_object() && row.contains("label") && row["label"].is_string() &&
                row.contains("value") && row["value"].is_string()) {
                document.machine.push_back(
                    {currentMachineLabel(row["label"].get<std::string>()), row["value"].get<std::string>()});
            }
        }
    }
    return document;
}

}  // namespace tallyforge
