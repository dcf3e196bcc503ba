/*
 * Chooses the history a process uses and controls how its target is shown. The chosen text becomes
 * a server location when it starts with a PostgreSQL scheme and a file path otherwise. Either way
 * the location carries the default file's path, which a server location needs to find its rescue
 * directory.
 */
#include "history/history_location.h"

#include "history/postgres_conninfo.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace tallyforge::history {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    // The substring is cut to the text's length, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool isServerURL(std::string_view text) {
    return startsWith(text, "postgresql://") || startsWith(text, "postgres://");
}

}  // namespace

std::string maskedURL(std::string_view url) {
    return maskedConnectionText(url);
}

std::vector<std::string> passwordsInURL(std::string_view url) {
    const auto secrets = connectionSecrets(url);
    std::vector<std::string> passwords = secrets.values;
    // These are cut from `url` itself and so keep its spelling. Nothing here removes duplicates.
    for (const auto& [offset, length] : secrets.spans) passwords.emplace_back(url.substr(offset, length));
    return passwords;
}

std::string Location::shown() const {
    return kind == Kind::postgresql ? maskedURL(target) : target;
}

std::filesystem::path Location::rescueDirectory() const {
    // Empty when no default file could be worked out.
    if (kind == Kind::postgresql) return defaultFile.parent_path();
    const auto parent = std::filesystem::path(target).parent_path();
    // A bare name such as "runs.sqlite3" has no parent, so the current directory is named
    // outright.
    return parent.empty() ? std::filesystem::path(".") : parent;
}

Location locationFromText(std::string_view text, std::filesystem::path defaultFile) {
    Location location;
    location.kind = isServerURL(text) ? Location::Kind::postgresql : Location::Kind::sqlite;
    location.target = std::string(text);
    location.defaultFile = std::move(defaultFile);
    return location;
}

Expected<std::filesystem::path, std::string> defaultHistoryFile(const char* xdgDataHome, const char* home) {
    std::filesystem::path base;
    if (xdgDataHome && *xdgDataHome && xdgDataHome[0] == '/') {
        base = xdgDataHome;
    } else if (home && home[0] == '/') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        return unexpected(std::string(
            "no place for the history: neither XDG_DATA_HOME nor HOME names an absolute directory "
            "(give one with --history or TALLYFORGE_HISTORY)"));
    }
    return base / "tallyforge" / "history.sqlite3";
}

Expected<Location, std::string> resolveLocation(const std::optional<std::string>& option,
                                                const char* environment, const char* xdgDataHome,
                                                const char* home) {
    const auto fallback = defaultHistoryFile(xdgDataHome, home);
    // A missing default is not yet an error: a history named outright works without HOME. The
    // failure is returned below only when nothing else was chosen.
    const std::filesystem::path defaultFile = fallback ? *fallback : std::filesystem::path();
    std::string_view chosen;
    // An option that is given but empty still hides the environment, and the default file is used.
    if (option) {
        chosen = *option;
    } else if (environment && *environment) {
        chosen = environment;
    }
    if (!chosen.empty()) return locationFromText(chosen, defaultFile);
    if (!fallback) return unexpected(fallback.error());
    return locationFromText(fallback->string(), defaultFile);
}

Expected<Location, std::string> resolveLocation(const std::optional<std::string>& option) {
    return resolveLocation(option, std::getenv("TALLYFORGE_HISTORY"), std::getenv("XDG_DATA_HOME"),
                           std::getenv("HOME"));
}

}  // namespace tallyforge::history
