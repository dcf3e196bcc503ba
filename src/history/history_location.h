#pragma once

// Where the history lives: a SQLite file (the default, one per user) or a PostgreSQL server that
// a lab's machines share.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

namespace tallyforge::history {

struct Location {
    enum class Kind { sqlite, postgresql };
    Kind kind = Kind::sqlite;
    std::string target;  // the file's path, or the server's URL as given
    // The SQLite file that would be the default; where a PostgreSQL history puts rescue files.
    std::filesystem::path defaultFile;

    // The path, or the URL with any password replaced by "***": the only form shown or logged.
    std::string shown() const;
    // Where a run that could not be written is saved instead: beside the SQLite file, or in the
    // default file's directory for a server.
    std::filesystem::path rescueDirectory() const;
};

// `url` with every password libpq finds in it (the user part's, a "password" parameter, ...)
// replaced by "***"; a URL libpq cannot read has its whole user part and password values hidden.
std::string maskedURL(std::string_view url);
// The passwords `url` carries, as libpq reads them and as written, so a message that repeats
// one can hide it.
std::vector<std::string> passwordsInURL(std::string_view url);

// A "postgresql://" or "postgres://" URL names a server; anything else is a SQLite file's path.
Location locationFromText(std::string_view text, std::filesystem::path defaultFile);

// $XDG_DATA_HOME/tallyforge/history.sqlite3, or ~/.local/share/tallyforge/history.sqlite3 when
// XDG_DATA_HOME is unset, empty or relative (which the base-directory rules say to ignore).
// An error when neither it nor HOME gives an absolute directory.
Expected<std::filesystem::path, std::string> defaultHistoryFile(const char* xdgDataHome, const char* home);

// The history to use: `option` (--history), else `environment` (TALLYFORGE_HISTORY) when set and
// not empty, else the default file.
Expected<Location, std::string> resolveLocation(const std::optional<std::string>& option,
                                                const char* environment, const char* xdgDataHome,
                                                const char* home);
// The same from this process's environment.
Expected<Location, std::string> resolveLocation(const std::optional<std::string>& option);

}  // namespace tallyforge::history
