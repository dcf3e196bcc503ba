#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "history/sql_connection.h"

struct sqlite3;

namespace tallyforge::history {

// A SQLite file opened for the history: the busy timeout set, statements prepared once and kept.
// Opening checks nothing of what is inside; the history's open does, before it writes.
// With `write`, a missing file (and its directory, mode 0700) is made; without, the file is
// opened only to read (read-only where this user cannot write) and never written, and a missing
// one is an error of kind `missing`.
Expected<std::unique_ptr<Connection>, Error> openSQLite(const std::filesystem::path& file, bool write,
                                                        std::chrono::milliseconds busyTimeout);

}  // namespace tallyforge::history
