#pragma once

// The history's tables, the same in both back ends (docs/history.md describes them), and the
// steps that bring an older history up to this version.

#include <string>
#include <string_view>

#include "history/sql_connection.h"

namespace tallyforge::history {

// The version of the tables this program writes; a history above it is refused untouched.
inline constexpr int kSchemaVersion = 1;
// tallyforge_meta's "application", and SQLite's application_id ("TFHI"), say whose file it is.
inline constexpr std::string_view kApplicationName = "tallyforge-history";
inline constexpr int kSQLiteApplicationID = 0x54464849;

// The history's schema version as found: 0 for an empty database.
Expected<int, Error> schemaVersion(Connection& connection);

// Makes `connection`'s database a history of kSchemaVersion, in one write transaction: creates
// the tables in an empty database, migrates an older one, and refuses one that is not a
// Tallyforge history (foreign) or comes from a newer version (newer), changing nothing.
// `shown` names the history in the messages.
Expected<void, Error> prepareSchema(Connection& connection, const std::string& shown);

// The column holding a time as the text "2026-12-19T05:55:00.123Z" (UTC, milliseconds).
std::string timeColumn(Dialect dialect, std::string_view column);

}  // namespace tallyforge::history
