#pragma once

// Where the two back ends differ, each in a file of its own (sqlite_dialect.cpp,
// postgres_dialect.cpp): the words of their column types, how each keeps and reads a time and a
// JSON member, how many parameters one statement may bind, and what a change of the tables needs
// around its one transaction. The history's own code never asks which back end it talks to.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "history/sql_connection.h"

namespace tallyforge::history {

// A channel of a stored timeline ("clockMean" in run/timeline_json.h) and its column in the
// view timeline_samples, in the view's order.
struct TimelineColumn {
    std::string_view key;
    std::string_view column;
};
inline constexpr std::array<TimelineColumn, 9> kTimelineColumns{{
    {"rate", "rate"},
    {"clockMean", "clock_mean_mhz"},
    {"clockMin", "clock_min_mhz"},
    {"clockMax", "clock_max_mhz"},
    {"cpuC", "cpu_c"},
    {"gpuC", "gpu_c"},
    {"watts", "watts"},
    {"busy", "busy_percent"},
    {"steal", "steal_percent"},
}};

class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // The replacement for a word in braces of the shared table texts: {ID_KEY}, {ID}, {REAL},
    // {TIME}, {COUNT} (a 64-bit whole number).
    virtual std::string_view word(std::string_view placeholder) const = 0;
    // One column of table names: the tables of the history's schema (or file).
    virtual std::string_view tableNamesQuery() const = 0;
    // Whether the database may hold tables of other programs beside the history's (a server's
    // schema may; a SQLite file is the history's alone).
    virtual bool sharesItsDatabase() const = 0;
    // Whether the file says it belongs to another program before any table is read.
    virtual Expected<bool, Error> marksAnotherProgram(Connection& connection) const = 0;

    // A time as this back end keeps it, from "2026-12-19T05:55:00.123Z".
    virtual Value timeValue(std::string_view iso) const = 0;
    // The expression that reads a time column back; readTime() makes its value the ISO text.
    virtual std::string timeText(std::string_view column) const = 0;
    // One member of a JSON column, by its path of keys and indexes, as text.
    virtual std::string jsonMember(std::string_view column,
                                   std::initializer_list<std::string_view> path) const = 0;
    // A table of a join read through `index`, where the back end takes such a hint (SQLite's
    // planner picks a key over a covering index that would read a fraction of the pages).
    virtual std::string throughIndex(std::string_view table, std::string_view index) const = 0;
    // The most parameters one statement binds here.
    virtual std::size_t parameterLimit() const = 0;

    // Before the first write of a session: SQLite switches its file to a write-ahead log.
    virtual Expected<void, Error> prepareWriting(Connection& connection) const = 0;
    // Opens the one transaction a change of the tables runs in (nothing else may change them
    // meanwhile); after its commit or rollback, endSchemaChange undoes what it needed.
    virtual Expected<void, Error> beginSchemaChange(Connection& connection) const = 0;
    virtual void endSchemaChange(Connection& connection) const = 0;
    // The statements that bring the tables of version `from` to `from + 1` (0: none yet).
    virtual std::vector<std::string> migration(int from) const = 0;
    // The view timeline_samples: one row per sample of every result's stored timeline, read out
    // of the run's JSON by the database itself (docs/history.md names its columns).
    virtual std::string timelineView() const = 0;
    // Marks the file with the version it now holds, inside the transaction.
    virtual Expected<void, Error> stampVersion(Connection& connection, int version) const = 0;
};

// The shared text with each word in braces replaced by `dialect`'s.
std::string inDialect(std::string text, const SqlDialect& dialect);

// The tables of version 1, the same text for both back ends.
std::vector<std::string> versionOneTables(const SqlDialect& dialect);

// The changes of version 3, the same text for both back ends but for the timeline view.
std::vector<std::string> versionThreeChanges(const SqlDialect& dialect);

// A time column's value as "2026-12-19T05:55:00.123Z": SQLite keeps milliseconds since 1970
// (text in a version-1 history), PostgreSQL gives the text timeText() makes.
std::string readTime(const Value& value);

const SqlDialect& sqliteDialect();
const SqlDialect& postgreSQLDialect();

}  // namespace tallyforge::history
