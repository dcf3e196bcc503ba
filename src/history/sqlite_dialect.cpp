// SQLite's words and steps for the history.

#include <chrono>
#include <iterator>
#include <string>

#include "history/run_entry.h"
#include "history/schema.h"
#include "history/sql_dialect.h"

namespace tallyforge::history {
namespace {

// Milliseconds since 1970 from a version-1 time text ("2026-12-19T05:55:00.123Z"); julianday()
// keeps whole milliseconds, so the rounding gives them back exactly.
#define TF_MILLISECONDS(column) "CAST(round((julianday(" column ") - 2440587.5) * 86400000.0) AS INTEGER)"

// Version 2: run numbers are never given twice (AUTOINCREMENT: a deleted run's number, and its
// leftover rows, stay its own), a missing total or pass score is NULL, times are milliseconds
// since 1970 so that SQL compares them as times, and the listing's indexes give its order. SQLite
// cannot change a column, so each changed table is made anew and filled from the old one.
constexpr const char* kVersion2[] = {
    "CREATE TABLE machines_v2 ("
    " machine_id TEXT PRIMARY KEY,"
    " hostname TEXT NOT NULL,"
    " cpu_model TEXT NOT NULL,"
    " first_run_at INTEGER NOT NULL)",
    "INSERT INTO machines_v2 SELECT machine_id, hostname, cpu_model, " TF_MILLISECONDS("first_run_at")
    " FROM machines",
    "DROP TABLE machines",
    "ALTER TABLE machines_v2 RENAME TO machines",
    "CREATE TABLE runs_v2 ("
    " run_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " run_key TEXT NOT NULL UNIQUE,"
    " machine_id TEXT NOT NULL REFERENCES machines (machine_id),"
    " started_at INTEGER NOT NULL,"
    " ended_at INTEGER NOT NULL,"
    " mode TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " completed INTEGER NOT NULL,"
    " skipped INTEGER NOT NULL,"
    " failed INTEGER NOT NULL,"
    " total INTEGER NOT NULL,"
    " score REAL NOT NULL,"
    " total_score REAL,"
    " duration REAL NOT NULL,"
    " peak_cpu REAL,"
    " peak_gpu REAL,"
    " program_version TEXT,"
    " source TEXT NOT NULL,"
    " conditions TEXT,"
    " recorded_at INTEGER NOT NULL)",
    "INSERT INTO runs_v2 SELECT run_id, run_key, machine_id, " TF_MILLISECONDS("started_at") ", "
    TF_MILLISECONDS("ended_at") ", mode, title, completed, skipped, failed, total, score, total_score, "
    "duration, peak_cpu, peak_gpu, program_version, source, conditions, " TF_MILLISECONDS("recorded_at")
    " FROM runs",
    "DROP TABLE runs",
    "ALTER TABLE runs_v2 RENAME TO runs",
    "CREATE INDEX runs_by_machine ON runs (machine_id, started_at, run_id)",
    "CREATE INDEX runs_by_time ON runs (started_at, run_id)",
    // The next number is past every number a row still names, the leftovers of a run deleted
    // by hand included.
    "DELETE FROM sqlite_sequence WHERE name = 'runs'",
    "INSERT INTO sqlite_sequence (name, seq) SELECT 'runs', COALESCE(MAX(run_id), 0) FROM ("
    " SELECT run_id FROM runs UNION ALL SELECT run_id FROM run_documents"
    " UNION ALL SELECT run_id FROM run_machine_rows UNION ALL SELECT run_id FROM results"
    " UNION ALL SELECT run_id FROM passes UNION ALL SELECT run_id FROM notes)",
    "CREATE TABLE passes_v2 ("
    " run_id INTEGER NOT NULL,"
    " benchmark_id TEXT NOT NULL,"
    " pass_number INTEGER NOT NULL,"
    " status TEXT NOT NULL,"
    " score REAL,"
    " primary_value TEXT,"
    " primary_unit TEXT,"
    " test_file_cached_percent REAL,"
    " PRIMARY KEY (run_id, benchmark_id, pass_number),"
    " FOREIGN KEY (run_id, benchmark_id) REFERENCES results (run_id, benchmark_id) ON DELETE CASCADE)",
    "INSERT INTO passes_v2 SELECT run_id, benchmark_id, pass_number, status, score, primary_value, "
    "primary_unit, test_file_cached_percent FROM passes",
    "DROP TABLE passes",
    "ALTER TABLE passes_v2 RENAME TO passes",
    "CREATE INDEX passes_by_benchmark ON passes (benchmark_id, run_id, pass_number, status, score)",
};

#undef TF_MILLISECONDS

class SQLiteDialect final : public SqlDialect {
public:
    std::string_view word(std::string_view placeholder) const override {
        if (placeholder == "{ID_KEY}") return "INTEGER PRIMARY KEY";
        if (placeholder == "{ID}") return "INTEGER";
        if (placeholder == "{REAL}") return "REAL";
        if (placeholder == "{COUNT}") return "INTEGER";
        return "TEXT";  // {TIME}: version 1 kept times as text
    }
    std::string_view tableNamesQuery() const override {
        return "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
               "'\\'";
    }
    bool sharesItsDatabase() const override { return false; }
    Expected<bool, Error> marksAnotherProgram(Connection& connection) const override {
        auto id = connection.query("PRAGMA application_id", {});
        if (!id) return unexpected(id.error());
        const auto value = id->empty() ? 0 : asInteger(id->front().at(0));
        return value != 0 && value != kSQLiteApplicationID;
    }

    Value timeValue(std::string_view iso) const override {
        const auto when = parseISOTime(iso);
        if (!when) return Value(std::string(iso));
        return Value(static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(when->time_since_epoch()).count()));
    }
    std::string timeText(std::string_view column) const override { return std::string(column); }
    std::string jsonMember(std::string_view column,
                           std::initializer_list<std::string_view> path) const override {
        std::string text = "json_extract(";
        text.append(column).append(", '$");
        for (const std::string_view step : path) {
            const bool index =
                !step.empty() && step.find_first_not_of("0123456789") == std::string_view::npos;
            text.append(index ? "[" : ".").append(step).append(index ? "]" : "");
        }
        return text.append("')");
    }
    std::string throughIndex(std::string_view table, std::string_view index) const override {
        std::string text(table);
        return text.append(" INDEXED BY ").append(index);
    }
    // SQLite's default bound since 3.32; Debian builds allow more.
    std::size_t parameterLimit() const override { return 32766; }

    Expected<void, Error> prepareWriting(Connection& connection) const override {
        auto mode = connection.query("PRAGMA journal_mode = WAL", {});
        if (!mode) return unexpected(mode.error());
        if (mode->empty() || asText(mode->front().at(0)) != "wal") {
            return unexpected(Error{ErrorKind::unopenable, "cannot keep a write-ahead log beside it"});
        }
        return {};
    }
    Expected<void, Error> beginSchemaChange(Connection& connection) const override {
        // A table made anew is dropped first: with foreign keys on, that would delete every
        // row that names it. They are off only for this transaction (the pragma is ignored
        // inside one), and on again after it.
        if (auto off = connection.execute("PRAGMA foreign_keys = OFF"); !off) return off;
        auto begun = connection.beginWrite();
        if (!begun) endSchemaChange(connection);
        return begun;
    }
    void endSchemaChange(Connection& connection) const override {
        (void)connection.execute("PRAGMA foreign_keys = ON");
    }
    std::vector<std::string> migration(int from) const override {
        if (from == 0) return versionOneTables(*this);
        if (from == 1) return {std::begin(kVersion2), std::end(kVersion2)};
        if (from == 2) return versionThreeChanges(*this);
        return {};
    }
    std::string timelineView() const override {
        // json_each walks the results and each one's times; a channel is read at the time's
        // index, and anything there but a number (an imported file's own idea) is NULL.
        std::string view =
            "CREATE VIEW timeline_samples AS SELECT d.run_id AS run_id,"
            " json_extract(r.value, '$.id') AS benchmark_id, t.key AS sample, t.value AS seconds,"
            " CASE WHEN json_type(r.value, '$.timeline.unit') = 'text'"
            " THEN json_extract(r.value, '$.timeline.unit') END AS unit";
        for (const TimelineColumn& channel : kTimelineColumns) {
            const std::string at = "'$.timeline." + std::string(channel.key) + "[' || t.key || ']'";
            view.append(", CASE WHEN json_type(r.value, ").append(at);
            view.append(") IN ('integer', 'real') THEN json_extract(r.value, ").append(at);
            view.append(") END AS ").append(channel.column);
        }
        return view +
               " FROM run_documents d, json_each(d.document, '$.results') r, json_each(r.value, "
               "'$.timeline.t') t"
               " WHERE json_type(r.value, '$.timeline.t') = 'array' AND t.type IN ('integer', 'real')";
    }
    Expected<void, Error> stampVersion(Connection& connection, int version) const override {
        // Constants of this program, not outside text: PRAGMA takes no parameters.
        const std::string pragmas[] = {"PRAGMA application_id = " + std::to_string(kSQLiteApplicationID),
                                       "PRAGMA user_version = " + std::to_string(version)};
        for (const auto& pragma : pragmas) {
            if (auto set = connection.execute(pragma); !set) return set;
        }
        return {};
    }
};

}  // namespace

const SqlDialect& sqliteDialect() {
    static const SQLiteDialect dialect;
    return dialect;
}

}  // namespace tallyforge::history
