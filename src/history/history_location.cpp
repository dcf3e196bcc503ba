/*
 * Decides where the history lives and how that place may be shown. resolveLocation picks the text
 * of the location from the option, the environment or the default file, and locationFromText
 * classifies it by its prefix. For a server URL, passwordSpans finds the secrets once for two
 * users: maskedURL overwrites them, and passwordsInURL extracts them so that messages can be
 * cleaned.
 */
#include "history/history_location.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tallyforge::history {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isServerURL(std::string_view text) {
    return startsWith(text, "postgresql://") || startsWith(text, "postgres://");
}

// Where the passwords of a URL are, as (offset, length): the user part's ("user:secret@host") and
// the value of every "password=" parameter after the '?'.
std::vector<std::pair<std::size_t, std::size_t>> passwordSpans(std::string_view url) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const auto scheme = url.find("://");
    const auto authorityStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto authorityEnd = std::min(url.find_first_of("/?", authorityStart), url.size());
    if (scheme != std::string_view::npos && authorityEnd > authorityStart) {
        // The user part ends at the last '@' of the authority (a password may hold an '@' unencoded).
        const auto at = url.rfind('@', authorityEnd - 1);
        if (at != std::string_view::npos && at >= authorityStart) {
            // The first colon ends the user name, so a password may hold further colons. It must
            // lie before the '@': in "ann@db:5432" the colon belongs to the port and there is no
            // span.
            const auto colon = url.find(':', authorityStart);
            if (colon != std::string_view::npos && colon < at) spans.emplace_back(colon + 1, at - colon - 1);
        }
    }
    const auto query = url.find('?', authorityStart);
    if (query == std::string_view::npos) return spans;
    for (std::size_t at = query + 1; at < url.size();) {
        const auto end = std::min(url.find('&', at), url.size());
        // "password=" is 9 characters long, so the value starts at + 9 and runs to the next '&' or
        // the end of the URL.
        if (startsWith(url.substr(at, end - at), "password=")) spans.emplace_back(at + 9, end - at - 9);
        at = end + 1;
    }
    return spans;
}

}  // namespace

std::string maskedURL(std::string_view url) {
    std::string text(url);
    const auto spans = passwordSpans(url);
    // Replacing from the back keeps the offsets of the earlier spans valid, since "***" is seldom
    // as long as the password it covers.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        text.replace(span->first, span->second, "***");
    return text;
}

std::vector<std::string> passwordsInURL(std::string_view url) {
    std::vector<std::string> passwords;
    // An empty password, as in "?password=", yields an empty string here, so a caller that
    // searches for these must skip it.
    for (const auto& [offset, length] : passwordSpans(url))
        passwords.emplace_back(url.substr(offset, length));
    return passwords;
}

std::string Location::shown() const {
    return kind == Kind::postgresql ? maskedURL(target) : target;
}

std::filesystem::path Location::rescueDirectory() const {
    if (kind == Kind::postgresql) return defaultFile.parent_path();
    const auto parent = std::filesystem::path(target).parent_path();
    // A bare file name such as "runs.db" has an empty parent path, which stands for the current
    // directory.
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
    // A missing default is not yet an error: a location given by option or environment works
    // without it, and defaultFile is then left empty.
    const std::filesystem::path defaultFile = fallback ? *fallback : std::filesystem::path();
    std::string_view chosen;
    // An option that is present but empty still wins over the environment; `chosen` stays empty
    // and the default file is used.
    if (option) {
        chosen = *option;
    } else if (environment && *environment) {
        chosen = environment;
    }
    if (!chosen.empty()) return locationFromText(chosen, defaultFile);
    if (!fallback) return unexpected(fallback.error());
    // The default is an absolute path, so it begins with '/' and is classified as SQLite.
    return locationFromText(fallback->string(), defaultFile);
}

Expected<Location, std::string> resolveLocation(const std::optional<std::string>& option) {
    return resolveLocation(option, std::getenv("TALLYFORGE_HISTORY"), std::getenv("XDG_DATA_HOME"),
                           std::getenv("HOME"));
}

}  // namespace tallyforge::history
