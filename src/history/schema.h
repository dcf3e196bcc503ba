#pragma once

// The history's tables, the same in both back ends (docs/history.md describes them), and the
// steps that bring an older history up to this version.

#include <string>
#include <string_view>

#include "history/sql_connection.h"

namespace tallyforge::history {

// The version of the tables this program writes; a history above it is refused untouched.
inline constexpr int kSchemaVersion = 3;
// tallyforge_meta's "application", and SQLite's application_id ("TFHI"), say whose file it is.
inline constexpr std::string_view kApplicationName = "tallyforge-history";
inline constexpr int kSQLiteApplicationID = 0x54464849;

// The history's schema version as found, without writing anything: 0 for an empty database.
// Refuses (foreign) a database that is not a Tallyforge history, and (newer) one of a version
// above kSchemaVersion; an older one reads as it is.
Expected<int, Error> schemaVersion(Connection& connection);

// Makes `connection`'s database a history of kSchemaVersion for writing: creates the tables in
// an empty database, or migrates an older one, each step of versions in one transaction; refuses
// a foreign or newer one, changing nothing.
Expected<void, Error> prepareSchema(Connection& connection);

}  // namespace tallyforge::history
