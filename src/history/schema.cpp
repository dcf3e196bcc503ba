/*
 * Decides whether a database is this program's history and at which version, and brings an older
 * or empty one up to the current version. prepareSchema() first reads the version through
 * schemaVersion(), which only queries, and prepares the connection for writing once that has
 * passed. It then climbs one version per transaction, each held by a SchemaChange that undoes the
 * step on any early return. The SQL that differs between the back ends comes from the connection's
 * dialect.
 */
#include "history/schema.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "history/figure_backfill.h"
#include "history/sql_dialect.h"

namespace tallyforge::history {
namespace {

// The tables (and the view) this program owns; any of them without tallyforge_meta means someone else's.
constexpr std::array<std::string_view, 11> kTables = {
    "tallyforge_meta", "machines", "runs",        "run_documents", "run_machine_rows", "results",
    "passes",          "notes",    "percentiles", "pass_energy",   "timeline_samples"};

Expected<std::vector<std::string>, Error> tableNames(Connection& connection) {
    auto rows = connection.query(connection.dialect().tableNamesQuery(), {});
    if (!rows) return unexpected(rows.error());
    std::vector<std::string> names;
    for (const auto& row : *rows) names.push_back(asText(row.at(0)));
    return names;
}

Error notOurs(std::string why = {}) {
    return {ErrorKind::foreign, std::move(why)};
}

Error newer(int found) {
    return Error{ErrorKind::newer, "was written by a newer Tallyforge (history version " +
                                       std::to_string(found) + "; this one reads up to " +
                                       std::to_string(kSchemaVersion) + ") and is left as it is"};
}

// A transaction that changes the tables, with what the back end needs around it; rolled back
// unless committed.
class SchemaChange {
public:
    explicit SchemaChange(Connection& connection) : connection_(connection) {}
    // The two flags differ after a successful commit: there is nothing left to roll back, but what
    // beginSchemaChange() set up must still be ended. When begin() failed, neither is done.
    ~SchemaChange() {
        if (!begun_) return;
        if (open_) connection_.rollback();
        connection_.dialect().endSchemaChange(connection_);
    }
    SchemaChange(const SchemaChange&) = delete;
    SchemaChange& operator=(const SchemaChange&) = delete;

    Expected<void, Error> begin() {
        auto begun = connection_.dialect().beginSchemaChange(connection_);
        begun_ = open_ = static_cast<bool>(begun);
        return begun;
    }
    Expected<void, Error> commit() {
        // After a failed commit open_ stays true, so the destructor rolls back.
        auto committed = connection_.commit();
        if (committed) open_ = false;
        return committed;
    }

private:
    Connection& connection_;
    bool begun_ = false;
    bool open_ = false;
};

}  // namespace

// Returns 0 for a database with none of our tables, which prepareSchema() takes as the start of
// the migrations; otherwise a version from 1 to kSchemaVersion. Anything else is an error, and
// nothing is written on any path.
Expected<int, Error> schemaVersion(Connection& connection) {
    auto names = tableNames(connection);
    if (!names) {
        if (names.error().kind == ErrorKind::foreign) return unexpected(notOurs());  // SQLite: not a database
        return unexpected(names.error());
    }
    const auto has = [&](std::string_view name) {
        return std::find(names->begin(), names->end(), name) != names->end();
    };
    const SqlDialect& dialect = connection.dialect();
    // Asked before the tables are looked at, because a marked database that has no tables yet
    // would otherwise pass as an empty one and be filled with ours.
    auto marked = dialect.marksAnotherProgram(connection);
    if (!marked) return unexpected(marked.error());
    if (*marked) return unexpected(notOurs());
    // A file holding anything but our tables belongs to another program.
    if (!dialect.sharesItsDatabase() && !has("tallyforge_meta") && !names->empty())
        return unexpected(notOurs());
    if (!has("tallyforge_meta")) {
        // In a shared database other programs' tables are no obstacle, but one with a name of ours
        // is: the migrations would run into it.
        for (auto table : kTables) {
            if (has(table)) return unexpected(notOurs());
        }
        return 0;
    }
    auto meta = connection.query("SELECT key, value FROM tallyforge_meta", {});
    if (!meta) return unexpected(meta.error());
    std::string application;
    std::string version;
    for (const auto& row : *meta) {
        if (asText(row.at(0)) == "application") application = asText(row.at(1));
        if (asText(row.at(0)) == "schema_version") version = asText(row.at(1));
    }
    // Digits only and at most six of them, so std::stoi below can neither throw nor overflow: the
    // largest value it sees is 999999. A missing row leaves its string empty and is refused here
    // too.
    if (application != kApplicationName || version.empty() ||
        version.find_first_not_of("0123456789") != std::string::npos || version.size() > 6) {
        return unexpected(notOurs());
    }
    const int found = std::stoi(version);
    // 0 is kept for a database without tables, so a stored "0" must not be returned as a version.
    if (found < 1) {
        return unexpected(notOurs("its tallyforge_meta gives schema_version " + version +
                                  ", a version no Tallyforge writes"));
    }
    if (found > kSchemaVersion) return unexpected(newer(found));
    return found;
}

Expected<void, Error> prepareSchema(Connection& connection) {
    // Checked before anything is written: neither a foreign nor a newer history is touched, not
    // even by switching the journal.
    auto found = schemaVersion(connection);
    if (!found) return unexpected(found.error());
    const SqlDialect& dialect = connection.dialect();
    if (auto prepared = dialect.prepareWriting(connection); !prepared) return unexpected(prepared.error());
    // One transaction per version, so that a step that fails leaves the version before whole.
    for (int version = *found; version < kSchemaVersion;) {
        SchemaChange change(connection);
        if (auto begun = change.begin(); !begun) return unexpected(begun.error());
        // Read again inside the transaction, as the version found earlier may be out of date. If
        // another process has finished the work, the loop ends here with nothing changed; if it
        // did only some steps, this one goes on from the version it left.
        auto current = schemaVersion(connection);  // another process may have got here first
        if (!current) return unexpected(current.error());
        version = *current;
        if (version >= kSchemaVersion) return change.commit();
        // migration(n) leads from version n to n + 1. A history at version 2 runs migration(2),
        // has its figures filled in and is committed as version 3.
        for (const std::string& statement : dialect.migration(version)) {
            if (auto done = connection.execute(statement); !done) return unexpected(done.error());
        }
        // Version 3's figures come out of each kept run's JSON through the program's own readers.
        if (version == 2) {
            if (auto filled = backfillRunFigures(connection); !filled) return unexpected(filled.error());
        }
        ++version;
        const Value meta[] = {std::string(kApplicationName), std::to_string(version)};
        // The first step inserts both rows and later ones overwrite them. As this is in the same
        // transaction as the table changes, the recorded version cannot run ahead of the tables or
        // lag behind them.
        if (auto written = connection.execute(
                "INSERT INTO tallyforge_meta (key, value) VALUES ('application', $1), ('schema_version', $2) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                meta);
            !written) {
            return unexpected(written.error());
        }
        if (auto stamped = dialect.stampVersion(connection, version); !stamped)
            return unexpected(stamped.error());
        if (auto committed = change.commit(); !committed) return unexpected(committed.error());
    }
    return {};
}

}  // namespace tallyforge::history
