/*
 * Turns the shared table texts into statements one back end can run, and its stored times into ISO
 * text. The statement lists are built by passing each text, in array order, through inDialect(),
 * which asks the dialect for the words that differ; version 3 also takes a whole view from the
 * dialect. Nothing is executed here: the functions return strings, and whoever runs them must keep
 * their order, since later statements refer to tables that earlier ones create. The version 3 list
 * alters and references version 1 tables, so those must exist first.
 */
#include "history/sql_dialect.h"

#include <array>
#include <chrono>
#include <utility>

#include "history/run_entry.h"

namespace tallyforge::history {
namespace {

// One text for both back ends; the words in braces differ (SQLite's loose types, PostgreSQL's
// identity keys, doubles and time stamps). A finished version is never edited: the next one is
// a migration.
constexpr std::array kVersion1 = {
    "CREATE TABLE tallyforge_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE machines ("
    " machine_id TEXT PRIMARY KEY,"
    " hostname TEXT NOT NULL,"
    " cpu_model TEXT NOT NULL,"
    " first_run_at {TIME} NOT NULL)",
    "CREATE TABLE runs ("
    " run_id {ID_KEY},"
    " run_key TEXT NOT NULL UNIQUE,"
    " machine_id TEXT NOT NULL REFERENCES machines (machine_id),"
    " started_at {TIME} NOT NULL,"
    " ended_at {TIME} NOT NULL,"
    " mode TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " completed INTEGER NOT NULL,"
    " skipped INTEGER NOT NULL,"
    " failed INTEGER NOT NULL,"
    " total INTEGER NOT NULL,"
    " score {REAL} NOT NULL,"
    " total_score {REAL} NOT NULL,"
    " duration {REAL} NOT NULL,"
    " peak_cpu {REAL},"
    " peak_gpu {REAL},"
    " program_version TEXT,"
    " source TEXT NOT NULL,"
    " conditions TEXT,"
    " recorded_at {TIME} NOT NULL)",
    "CREATE INDEX runs_by_machine ON runs (machine_id, started_at)",
    "CREATE INDEX runs_by_time ON runs (started_at)",
    "CREATE TABLE run_documents ("
    " run_id {ID} PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
    " document TEXT NOT NULL)",
    "CREATE TABLE run_machine_rows ("
    " run_id {ID} NOT NULL REFERENCES runs (run_id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " label TEXT NOT NULL,"
    " value TEXT NOT NULL,"
    " PRIMARY KEY (run_id, position))",
    "CREATE TABLE results ("
    " run_id {ID} NOT NULL REFERENCES runs (run_id) ON DELETE CASCADE,"
    " benchmark_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " title TEXT NOT NULL,"
    " state TEXT NOT NULL,"
    " status TEXT,"
    " score {REAL},"
    " primary_label TEXT,"
    " primary_value TEXT,"
    " primary_unit TEXT,"
    " secondary_label TEXT,"
    " secondary_value TEXT,"
    " secondary_unit TEXT,"
    " duration {REAL},"
    " detail TEXT,"
    " offscreen INTEGER,"
    " conditions TEXT,"
    " PRIMARY KEY (run_id, benchmark_id))",
    "CREATE INDEX results_by_benchmark ON results (benchmark_id, run_id, status, score)",
    "CREATE TABLE passes ("
    " run_id {ID} NOT NULL,"
    " benchmark_id TEXT NOT NULL,"
    " pass_number INTEGER NOT NULL,"
    " status TEXT NOT NULL,"
    " score {REAL} NOT NULL,"
    " primary_value TEXT,"
    " primary_unit TEXT,"
    " test_file_cached_percent {REAL},"
    " PRIMARY KEY (run_id, benchmark_id, pass_number),"
    " FOREIGN KEY (run_id, benchmark_id) REFERENCES results (run_id, benchmark_id) ON DELETE CASCADE)",
    "CREATE INDEX passes_by_benchmark ON passes (benchmark_id, run_id, pass_number, status, score)",
    "CREATE TABLE notes ("
    " run_id {ID} NOT NULL,"
    " benchmark_id TEXT NOT NULL,"
    " note_number INTEGER NOT NULL,"
    " note TEXT NOT NULL,"
    " PRIMARY KEY (run_id, benchmark_id, note_number),"
    " FOREIGN KEY (run_id, benchmark_id) REFERENCES results (run_id, benchmark_id) ON DELETE CASCADE)",
};

// Version 3: the figures beside a result's score that SQL may ask for. Held pace, power and
// points per watt are a result's columns, the run's energy the run's; percentiles and each
// pass's energy per source are rows of their own. The timelines stay in the run's JSON, which
// carries them already, and the dialect's timeline_samples view lays them out as rows.
constexpr std::array kVersion3 = {
    "ALTER TABLE results ADD COLUMN held_pace {REAL}",
    "ALTER TABLE results ADD COLUMN power TEXT",
    "ALTER TABLE results ADD COLUMN points_per_watt {REAL}",
    "ALTER TABLE results ADD COLUMN watts {REAL}",
    "ALTER TABLE results ADD COLUMN power_basis TEXT",
    "ALTER TABLE runs ADD COLUMN energy_joules {REAL}",
    "ALTER TABLE runs ADD COLUMN energy_basis TEXT",
    "CREATE TABLE percentiles ("
    " run_id {ID} NOT NULL,"
    " benchmark_id TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " count {COUNT} NOT NULL,"
    " p50_ms {REAL},"
    " p99_ms {REAL},"
    " p999_ms {REAL},"
    " longest_ms {REAL},"
    " one_percent_low_fps {REAL},"
    " PRIMARY KEY (run_id, benchmark_id, name),"
    " FOREIGN KEY (run_id, benchmark_id) REFERENCES results (run_id, benchmark_id) ON DELETE CASCADE)",
    "CREATE INDEX percentiles_by_benchmark ON percentiles (benchmark_id, name, run_id)",
    "CREATE TABLE pass_energy ("
    " run_id {ID} NOT NULL,"
    " benchmark_id TEXT NOT NULL,"
    " pass_number INTEGER NOT NULL,"
    " source_id TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " role TEXT NOT NULL,"
    " interface TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " joules {REAL},"
    " mean_watts {REAL},"
    " seconds {REAL},"
    " PRIMARY KEY (run_id, benchmark_id, pass_number, source_id),"
    " FOREIGN KEY (run_id, benchmark_id, pass_number) REFERENCES passes (run_id, benchmark_id, pass_number)"
    " ON DELETE CASCADE)",
};

}  // namespace

// Works on its own copy of the text, one placeholder at a time, replacing every occurrence before
// moving to the next word. A text without placeholders comes back unchanged.
std::string inDialect(std::string text, const SqlDialect& dialect) {
    // A new placeholder in the table texts must be added to this list too, or it stays in the
    // statement with its braces. The order is free: the closing brace is part of each word, so
    // "{ID}" does not match inside "{ID_KEY}".
    for (const std::string_view word : {"{ID_KEY}", "{ID}", "{REAL}", "{TIME}", "{COUNT}"}) {
        const std::string_view replacement = dialect.word(word);
        // The search resumes just after the inserted words, counted by their length and not the
        // placeholder's. With a word found at 10 and a replacement of 16 characters, it goes on
        // from 26. This skips no text when the replacement is shorter, and cannot loop for ever if
        // a replacement contains the placeholder itself.
        for (auto at = text.find(word); at != std::string::npos;
             at = text.find(word, at + replacement.size())) {
            text.replace(at, word.size(), replacement);
        }
    }
    return text;
}

// The order of kVersion1 is kept because foreign keys point backwards: machines comes before runs,
// runs before results, and results before passes and notes. The CREATE statements have no IF NOT
// EXISTS, so they fail on a database that already holds these tables.
std::vector<std::string> versionOneTables(const SqlDialect& dialect) {
    std::vector<std::string> statements;
    statements.reserve(kVersion1.size());
    for (const char* statement : kVersion1) statements.push_back(inDialect(statement, dialect));
    return statements;
}

// The columns added to results and runs allow NULL and have no default, so existing rows stay
// valid and read NULL there. A new column that is NOT NULL without a default would break the
// migration of a history that has rows. The list cannot be run twice on the same tables, as adding
// a column that is already there is an error.
std::vector<std::string> versionThreeChanges(const SqlDialect& dialect) {
    std::vector<std::string> statements;
    statements.reserve(kVersion3.size() + 1);
    for (const char* statement : kVersion3) statements.push_back(inDialect(statement, dialect));
    // The view goes last, after all table changes, and takes the extra place reserved above. It
    // arrives as the dialect's finished text and does not pass through inDialect(), so a
    // placeholder in it would not be replaced here.
    statements.push_back(dialect.timelineView());
    return statements;
}

// The type of the value decides, not the back end: an integer is taken as milliseconds since 1970,
// so 1500 is one and a half seconds after the start of that year.
std::string readTime(const Value& value) {
    if (const auto* milliseconds = std::get_if<std::int64_t>(&value)) {
        return isoMilliseconds(WallTime(std::chrono::milliseconds(*milliseconds)));
    }
    // Text passes through as it stands, without a check that it is a time, and NULL becomes an
    // empty string. Digits held as text are not converted either, so a query must hand
    // milliseconds over as an integer.
    return asText(value);
}

}  // namespace tallyforge::history
