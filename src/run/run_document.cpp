/*
 * Turns the JSON text of a saved run into the form a comparison uses, in two stages. The first
 * copies what the text holds into optional fields and refuses nothing; for outcomes and passes it
 * also keeps a flag, so that a value of the wrong type can be told from an absent one. The second
 * goes through the results in order and gives up at the first it cannot accept, returning an error
 * in place of a partial document. Emptiness and nesting are tested on the raw text, before the
 * parser runs.
 */
#include "run/run_document.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "probes/system_snapshot.h"
#include "run/conditions_json.h"
#include "run/energy_json.h"

namespace tallyforge {
namespace {

using json = nlohmann::json;

Expected<RunDocument, std::string> fail(std::string message) {
    return unexpected(std::move(message));
}

// Matches the exact text, case included. A status missing from this list reads as unknown, and the
// check then refuses the whole document.
std::optional<OutcomeStatus> statusFromText(const std::string& text) {
    for (OutcomeStatus status : {OutcomeStatus::ok, OutcomeStatus::skipped, OutcomeStatus::failed}) {
        if (rawValue(status) == text) return status;
    }
    return std::nullopt;
}

// An absent score fails like a negative or non-finite one, so callers may dereference the value
// once this holds. Zero passes.
bool isScore(const std::optional<double>& value) {
    return value && std::isfinite(*value) && *value >= 0;
}

// A run nests a handful of levels deep. The parser takes seconds over a megabyte of "[[[[",
// so anything deeper than this is refused by a scan first.
constexpr int kMaxNesting = 64;

// Counts open brackets without parsing: 64 levels pass, the 65th opening bracket returns true.
// Brackets inside strings are text and don't count.
bool nestsTooDeeply(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skipping the character after a backslash keeps an escaped quote from ending the
                // string early, which would make later brackets in the text count as nesting.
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

// Returns a pointer into `object`, valid only while that lives. A member that holds null still
// gives a non-null pointer; use given() where null should count as absent.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool given(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && !value->is_null();
}

std::optional<std::string> textOf(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<double> numberOf(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<json> countOf(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return *value;
}

// Copies the value, so the record doesn't depend on the parsed tree staying alive.
std::optional<json> writtenOf(const json& object, const char* key) {
    if (!given(object, key)) return std::nullopt;
    return *member(object, key);
}

std::optional<WrittenLine> lineOf(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_object()) return std::nullopt;
    return WrittenLine{textOf(*value, "label"), textOf(*value, "value"), textOf(*value, "unit")};
}

WrittenOutcome outcomeOf(const json& outcome) {
    // The fields are filled by position, so this order must follow the struct's. Swapping two of
    // the same type would still compile and silently exchange their values.
    return {textOf(outcome, "status"),    numberOf(outcome, "score"),    lineOf(outcome, "primary"),
            lineOf(outcome, "secondary"), numberOf(outcome, "duration"), textOf(outcome, "detail")};
}

// Works for an entry that isn't an object too: each lookup then comes back empty and the first
// flag records why. A null status counts as given, unlike a null outcome.
WrittenPass passOf(const json& pass) {
    return {pass.is_object(),
            member(pass, "status") != nullptr,
            textOf(pass, "status"),
            numberOf(pass, "score"),
            textOf(pass, "primaryValue"),
            textOf(pass, "primaryUnit"),
            numberOf(pass, "testFileCachedPercent"),
            writtenOf(pass, "energy")};
}

WrittenResult resultOf(const json& entry) {
    WrittenResult result;
    // The text is kept even when it names no known benchmark, so the check can tell a missing id
    // from an unknown one.
    result.idText = textOf(entry, "id");
    if (result.idText) result.id = benchmarkIDFromRawValue(*result.idText);
    result.title = textOf(entry, "title");
    result.state = textOf(entry, "state");
    // With "outcome": 5 this is true while the outcome stays empty, which the check refuses; with
    // null it is false and the result simply has no outcome.
    result.outcomeGiven = given(entry, "outcome");
    if (const json* outcome = member(entry, "outcome"); outcome && outcome->is_object())
        result.outcome = outcomeOf(*outcome);
    result.passesGiven = given(entry, "passes");
    if (const json* passes = member(entry, "passes"); passes && passes->is_array()) {
        // Creates the list before filling it, so an empty "passes" list differs from one of the
        // wrong type.
        result.passes.emplace();
        for (const auto& pass : *passes) result.passes->push_back(passOf(pass));
    }
    if (const json* offscreen = member(entry, "offscreen"); offscreen && offscreen->is_boolean())
        result.offscreen = offscreen->get<bool>();
    if (const json* notes = member(entry, "notes"); notes && notes->is_array()) {
        for (const auto& note : *notes) {
            if (note.is_string()) result.notes.push_back(note.get<std::string>());
        }
    }
    result.conditions = writtenOf(entry, "conditions");
    result.timeline = writtenOf(entry, "timeline");
    result.percentiles = writtenOf(entry, "percentiles");
    result.perWatt = writtenOf(entry, "perWatt");
    result.power = writtenOf(entry, "power");
    return result;
}

WrittenSummary summaryOf(const json& summary) {
    return {textOf(summary, "title"),      countOf(summary, "completed"), countOf(summary, "skipped"),
            countOf(summary, "failed"),    countOf(summary, "total"),     numberOf(summary, "score"),
            numberOf(summary, "duration"), numberOf(summary, "peakCPU"),  numberOf(summary, "peakGPU"),
            textOf(summary, "finishedAt")};
}

WrittenRunFacts runFactsOf(const json& run) {
    WrittenRunFacts facts{textOf(run, "id"),   textOf(run, "startedAt"), textOf(run, "endedAt"),
                          textOf(run, "mode"), textOf(run, "version"),   std::nullopt};
    if (const json* machine = member(run, "machine"); machine && machine->is_object()) {
        facts.machine = WrittenRunMachine{textOf(*machine, "id"), textOf(*machine, "hostname"),
                                          textOf(*machine, "cpuModel")};
    }
    return facts;
}

// A pass's figures of power, where its sources give the figure per watt a basis.
void addPassPower(double score, const json& energy, DocumentResult& result) {
    const auto sources = passEnergyFromJSON(energy);
    if (!sources) return;
    const auto power = basisPower(*sources);
    if (!power) return;
    // Joules may be missing where watts are known, so this list can be shorter than the points per
    // watt and the two must not be paired by index. A score of 500 at 25 watts adds 20 points per
    // watt.
    if (power->joules) result.passJoules.push_back(*power->joules);
    result.passPointsPerWatt.push_back(score / power->watts);
}

std::string at(std::size_t index) {
    return "results[" + std::to_string(index) + "]";
}

}  // namespace

// A root that is not an object yields an empty record, which the check then refuses for having no
// results list.
WrittenRun readWrittenRun(const json& root) {
    WrittenRun record;
    if (const json* results = member(root, "results"); results && results->is_array()) {
        record.results.emplace();
        for (const auto& entry : *results) record.results->push_back(resultOf(entry));
    }
    if (const json* summary = member(root, "summary"); summary && summary->is_object())
        record.summary = summaryOf(*summary);
    record.totalScore = numberOf(root, "totalScore");
    if (const json* machine = member(root, "machine"); machine && machine->is_array()) {
        record.machine.emplace();
        for (const auto& row : *machine)
            record.machine->push_back({textOf(row, "label"), textOf(row, "value")});
    }
    record.conditions = writtenOf(root, "conditions");
    if (const json* run = member(root, "run"); run && run->is_object()) record.run = runFactsOf(*run);
    record.energy = writtenOf(root, "energy");
    return record;
}

std::string currentMachineLabel(std::string label) {
    if (label == "Metal GPU") return std::string(SystemSnapshot::Labels::gpu);
    if (label == "macOS") return std::string(SystemSnapshot::Labels::os);
    return label;
}

Expected<RunDocument, std::string> checkedRunDocument(const WrittenRun& record) {
    if (!record.results) return fail("is JSON but not a Tallyforge run (no \"results\" list)");
    RunDocument document;
    std::set<BenchmarkID> seen;
    const auto& results = *record.results;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const WrittenResult& entry = results[i];
        if (!entry.idText) return fail("is not a Tallyforge run (" + at(i) + " has no benchmark id)");
        if (!entry.id) return fail("is not a Tallyforge run (" + at(i) + " names no known benchmark)");
        // insert() reports false for an id already in the set, so the second entry is refused
        // rather than replacing the first.
        if (!seen.insert(*entry.id).second)
            return fail("is not a Tallyforge run (it lists " + *entry.idText + " twice)");

        DocumentResult result;
        result.id = *entry.id;
        // Without an outcome the result stays in the document with no status and a score of 0, so
        // readers must look at the status before using the score.
        if (entry.outcomeGiven) {
            if (!entry.outcome || !entry.outcome->status) {
                return fail("is not a Tallyforge run (" + at(i) + ".outcome has no status)");
            }
            result.status = statusFromText(*entry.outcome->status);
            if (!result.status)
                return fail("is not a Tallyforge run (" + at(i) + ".outcome has an unknown status)");
            // Applies to skipped and failed outcomes as well: they too must carry a score.
            if (!isScore(entry.outcome->score)) {
                return fail("is not a Tallyforge run (" + at(i) + ".outcome.score is not a finite score)");
            }
            result.score = *entry.outcome->score;
        }

        if (entry.passesGiven) {
            if (!entry.passes) return fail("is not a Tallyforge run (" + at(i) + ".passes is not a list)");
            for (std::size_t p = 0; p < entry.passes->size(); ++p) {
                const WrittenPass& pass = (*entry.passes)[p];
                const std::string where = at(i) + ".passes[" + std::to_string(p) + "]";
                // The score is checked before the status is looked at, so a bad score in a failed
                // pass also refuses the document.
                if (!pass.isObject || !isScore(pass.score)) {
                    return fail("is not a Tallyforge run (" + where + ".score is not a finite score)");
                }
                // A pass without a status member counts as ok. Any other status, even an unknown
                // or null one, only keeps the pass out of the lists below.
                const bool ok = !pass.statusGiven || pass.status == "ok";
                if (ok) result.passScores.push_back(*pass.score);
                if (ok && pass.energy) addPassPower(*pass.score, *pass.energy, result);
            }
        }
        // An ok result with no ok pass on record falls back to its own score: 812 without passes
        // becomes the list {812}. Skipped and failed results keep an empty list.
        if (result.passScores.empty() && result.status == OutcomeStatus::ok)
            result.passScores = {result.score};
        // Conditions of another type are ignored, not refused, since the scores can be read
        // without them.
        if (entry.conditions && entry.conditions->is_object()) {
            result.conditions = resultConditionsFromJSON(*entry.conditions);
        }
        document.results.push_back(std::move(result));
    }
    if (record.conditions && record.conditions->is_object()) {
        document.conditions = runConditionsFromJSON(*record.conditions);
    }
    for (const auto& row : record.machine.value_or(std::vector<WrittenMachineRow>{})) {
        // A row lacking its label or value is dropped without an error.
        if (row.label && row.value) document.machine.push_back({currentMachineLabel(*row.label), *row.value});
    }
    return document;
}

Expected<RunDocument, std::string> parseRunDocument(std::string_view text) {
    if (text.empty()) return fail("is empty");
    // Must come before the parse, whose cost the limit is there to bound.
    if (nestsTooDeeply(text)) return fail("is not a Tallyforge run (nested too deeply)");
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::exception& error) {
        // Only a parse_error carries a byte position. The parser can also throw another kind, such
        // as out_of_range for the number 1e999, and that gets the plain message.
        if (const auto* parse = dynamic_cast<const json::parse_error*>(&error)) {
            return fail("is not valid JSON (error at byte " + std::to_string(parse->byte) + ")");
        }
        return fail("is not valid JSON");
    }
    return checkedRunDocument(readWrittenRun(root));
}

}  // namespace tallyforge
