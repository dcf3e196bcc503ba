#pragma once

// What one finished run puts into the history, read from the run JSON the runner writes (the
// same text `run --json` and the result cards carry), so a run written live, a run imported
// from a file and a rescued run are one thing.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "history/machine_identity.h"
#include "platform/expected.h"
#include "platform/wall_time.h"

namespace tallyforge::history {

// The facts of a run the results JSON does not hold by itself.
struct RunFacts {
    std::string runID;  // a UUID: the same run is never kept twice
    WallTime startedAt;
    WallTime endedAt;
    bool accuracy = false;
    bool stability = false;  // a stability test; its report holds the loops
    std::string version;     // of the program that ran it
    MachineIdentity machine;
};

// Adds them to a run's report as its "run" member:
// {"id", "startedAt", "endedAt", "mode": "standard" | "accuracy" | "stability", "version",
//  "machine": {"id", "hostname", "cpuModel"}}
void addRunFacts(nlohmann::ordered_json& report, const RunFacts& facts);

struct RunEntry {     // NOLINT(bugprone-exception-escape): its members' moves are noexcept
    std::string key;  // the run's id, or "sha256:<digest of its JSON>" for a file without one
    MachineIdentity machine;
    std::string startedAt;  // "2026-12-19T05:55:00.123Z"
    std::string endedAt;
    std::string mode;                    // "standard", "accuracy" or "stability"
    std::optional<std::string> version;  // absent for a file that does not say
    std::string source;                  // "cli", "app" or "import"
    nlohmann::json document;
    std::string documentText;  // as given: a rescue file holds it, the history keeps it minified
};

// The entry for a run's JSON text. A file without "run" (written before runs were kept) takes
// its times from the summary, its mode from the summary's title and its machine from the
// machine rows. Refused, with one line: text that is not a Tallyforge run, and a stopped run
// or a single benchmark's card (no summary, so no time of its own).
Expected<RunEntry, std::string> runEntry(std::string_view text, std::string_view source);

// This program's version, the project's.
std::string_view programVersion();

// "2026-12-19T05:55:00.123Z"
std::string isoMilliseconds(WallTime when);
// "2026-12-19T05:55:00Z" or with a fraction of a second; none for anything else.
std::optional<WallTime> parseISOTime(std::string_view text);

}  // namespace tallyforge::history
