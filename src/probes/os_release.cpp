// The operating system's human-readable version: PRETTY_NAME of os-release.

#include <fstream>
#include <optional>
#include <string>

#include "probes/root_path.h"
#include "probes/system_snapshot.h"
#include "probes/utf8_text.h"

namespace tallyforge::SystemSnapshot {
namespace {

// An os-release value: shell-style, optionally in single or double quotes; inside double quotes
// a backslash escapes the next character.
std::string unquote(std::string_view raw) {
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        const char quote = raw.front();
        raw = raw.substr(1, raw.size() - 2);
        if (quote == '\'') return std::string(raw);
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            out += raw[i];
        }
        return out;
    }
    return std::string(raw);
}

// PRETTY_NAME of the file, "" when it has none; nothing when the file cannot be opened.
std::optional<std::string> prettyName(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string line;
    std::string found;
    while (std::getline(file, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) found = unquote(line.substr(12));
    }
    return found;
}

}  // namespace

std::string osVersionText(const std::string& root) {
    // os-release(5): /etc/os-release, when it exists, is used exclusively; /usr/lib/os-release
    // is the fallback; a missing PRETTY_NAME defaults to "Linux".
    std::optional<std::string> name = prettyName(rootPath(root, "etc/os-release"));
    if (!name) name = prettyName(rootPath(root, "usr/lib/os-release"));
    const std::string text = repairUTF8(name.value_or(""));
    return trimWhitespace(text).empty() ? "Linux" : text;
}

}  // namespace tallyforge::SystemSnapshot
