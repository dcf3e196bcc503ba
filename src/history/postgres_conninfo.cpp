#include "history/postgres_conninfo.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "history/libpq_library.h"

namespace tallyforge::history {
namespace {

constexpr auto npos = std::string_view::npos;

bool isURL(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where `value` ends if `text` spells it from `at`, each byte as itself or percent-encoded; npos
// when it does not.
std::size_t spelledInURL(std::string_view text, std::size_t at, std::string_view value) {
    for (const char c : value) {
        if (at + 2 < text.size() && text[at] == '%' && hexDigit(text[at + 1]) >= 0 &&
            hexDigit(text[at + 2]) >= 0 &&
            static_cast<char>(hexDigit(text[at + 1]) * 16 + hexDigit(text[at + 2])) == c) {
            at += 3;
        } else if (at < text.size() && text[at] == c) {
            ++at;
        } else {
            return npos;
        }
    }
    return at;
}

// The same for a "key=value" text, where any byte may be escaped with a backslash.
std::size_t spelledInWords(std::string_view text, std::size_t at, std::string_view value) {
    for (const char c : value) {
        if (at + 1 < text.size() && text[at] == '\\' && text[at + 1] == c) {
            at += 2;
        } else if (at < text.size() && text[at] == c) {
            ++at;
        } else {
            return npos;
        }
    }
    return at;
}

struct Option {
    std::string keyword;
    std::string value;  // empty when not given
    bool given = false;
    bool secret = false;
};

struct Parsed {
    bool ok = false;
    std::vector<Option> options;  // every option libpq knows
    std::string problem;
};

Parsed parse(std::string_view text) {
    Parsed parsed;
    const auto& pq = libpq();
    if (!pq) {
        parsed.problem = pq.error();
        return parsed;
    }
    const std::string given(text);
    char* error = nullptr;
    PQconninfoOption* options = pq->PQconninfoParse(given.c_str(), &error);
    if (options == nullptr) {
        parsed.problem = error ? error : "out of memory";
        if (error) pq->PQfreemem(error);
        return parsed;
    }
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        // libpq marks every option that must not be shown with '*' (password, sslpassword, ...).
        const bool secret = option->dispchar != nullptr && std::string_view(option->dispchar) == "*";
        parsed.options.push_back(
            {option->keyword, option->val ? option->val : "", option->val != nullptr, secret});
    }
    pq->PQconninfoFree(options);
    parsed.ok = true;
    return parsed;
}

// Where a "key=value" text gives `keyword` a value: the value's first byte, or npos.
std::size_t valueOfWord(std::string_view text, std::string_view keyword, std::size_t from) {
    for (auto at = text.find(keyword, from); at != npos; at = text.find(keyword, at + 1)) {
        if (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1])) == 0) continue;
        auto next = at + keyword.size();
        while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next])) != 0) ++next;
        if (next >= text.size() || text[next] != '=') continue;
        ++next;
        while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next])) != 0) ++next;
        return next;
    }
    return npos;
}

// Every "<...password>=value" of a URL's parameters or a "key=value" text, up to where libpq
// would end it: for a text libpq cannot read, so nothing after a password's name is trusted.
void guessedParameterSpans(std::string_view text, bool url, ConnectionSecrets& secrets) {
    for (auto at = text.find("password"); at != npos; at = text.find("password", at + 1)) {
        auto value = at + 8;
        if (!url) {
            while (value < text.size() && std::isspace(static_cast<unsigned char>(text[value])) != 0) ++value;
        }
        if (value >= text.size() || text[value] != '=') continue;
        ++value;
        std::size_t end = value;
        if (url) {
            end = std::min(text.find('&', value), text.size());
        } else {
            while (value < text.size() && std::isspace(static_cast<unsigned char>(text[value])) != 0) ++value;
            end = value;
            const bool quoted = end < text.size() && text[end] == '\'';
            if (quoted) ++end;
            while (end < text.size() &&
                   (quoted ? text[end] != '\'' : std::isspace(static_cast<unsigned char>(text[end])) == 0)) {
                end += text[end] == '\\' ? 2 : 1;
            }
            end = std::min(end + (quoted ? 1 : 0), text.size());
        }
        secrets.spans.emplace_back(value, end - value);
    }
}

// The user part of a URL, from its first ':' to its last '@': what a person would have meant
// as the password, whatever libpq makes of it.
void guessedUserPartSpan(std::string_view text, ConnectionSecrets& secrets) {
    const auto authority = text.find("://") + 3;
    const auto at = text.rfind('@');
    if (at == npos || at < authority) return;
    const auto colon = text.find(':', authority);
    if (colon == npos || colon > at) return;
    secrets.spans.emplace_back(colon + 1, at - colon - 1);
}

// Each "<secret>=value" among a URL's parameters, as (offset of the name, end of the value):
// a value ends at the next '&', which libpq never reads as part of one.
std::vector<std::pair<std::size_t, std::size_t>> secretParameters(std::string_view text,
                                                                  const std::vector<Option>& options) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    const auto authority = text.find("://") + 3;
    for (const auto& option : options) {
        if (!option.secret) continue;
        const std::string name = option.keyword + "=";
        for (auto at = text.find(name, authority); at != npos; at = text.find(name, at + 1)) {
            if (text[at - 1] != '?' && text[at - 1] != '&') continue;
            found.emplace_back(at, std::min(text.find('&', at), text.size()));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// `value` in a URL's user part: right after a ':', spelled out and followed by the '@'.
void locateInUserPart(std::string_view text, std::string_view value, std::size_t before,
                      ConnectionSecrets& secrets) {
    if (value.empty()) return;
    const auto authority = text.find("://") + 3;
    for (auto at = text.find(':', authority); at != npos && at < before; at = text.find(':', at + 1)) {
        const auto end = spelledInURL(text, at + 1, value);
        if (end != npos && end < before && text[end] == '@') {
            secrets.spans.emplace_back(at + 1, end - at - 1);
            return;
        }
    }
}

void locateInURL(std::string_view text, const Parsed& parsed, ConnectionSecrets& secrets) {
    const auto parameters = secretParameters(text, parsed.options);
    for (const auto& [name, end] : parameters) {
        const auto value = text.find('=', name) + 1;
        secrets.spans.emplace_back(value, end - value);
    }
    // A password parameter overrides the user part's, which is then read without them.
    std::string userPart(text);
    for (auto parameter = parameters.rbegin(); parameter != parameters.rend(); ++parameter) {
        const bool last = parameter->second >= userPart.size();
        userPart.erase(parameter->first - (last ? 1 : 0), parameter->second - parameter->first + 1);
    }
    const Parsed withoutParameters = parameters.empty() ? parsed : parse(userPart);
    const std::size_t before = parameters.empty() ? text.size() : parameters.front().first;
    for (const auto& option : withoutParameters.options) {
        if (!option.secret || !option.given) continue;
        if (!option.value.empty()) secrets.values.push_back(option.value);
        locateInUserPart(text, option.value, before, secrets);
    }
}

void locateInWords(std::string_view text, const Option& option, ConnectionSecrets& secrets) {
    if (option.value.empty()) return;
    for (auto value = valueOfWord(text, option.keyword, 0); value != npos;
         value = valueOfWord(text, option.keyword, value)) {
        const bool quoted = value < text.size() && text[value] == '\'';
        const auto end = spelledInWords(text, value + (quoted ? 1 : 0), option.value);
        if (end == npos) continue;
        const auto stop = std::min(end + (quoted ? 1 : 0), text.size());
        secrets.spans.emplace_back(value, stop - value);
        // As written between its quotes, escapes and all, as a message might repeat it.
        if (quoted) secrets.values.emplace_back(text.substr(value + 1, end - value - 1));
    }
}

// A host or port with an '@' in it, or a database whose '@' stands unencoded in the URL: libpq
// ended the user part at an '@' or '/' of the password and read the rest as a host and a path.
bool misreadUserPart(std::string_view text, const Option& option) {
    if (option.value.find('@') == std::string::npos) return false;
    if (option.keyword == "host" || option.keyword == "hostaddr" || option.keyword == "port") return true;
    return option.keyword == "dbname" && text.find(option.value) != npos;
}

}  // namespace

ConnectionSecrets connectionSecrets(std::string_view text) {
    ConnectionSecrets secrets;
    const bool url = isURL(text);
    const Parsed parsed = parse(text);
    if (!parsed.ok) {
        if (url) guessedUserPartSpan(text, secrets);
        guessedParameterSpans(text, url, secrets);
        for (const auto& [offset, length] : secrets.spans)
            secrets.values.emplace_back(text.substr(offset, length));
        // libpq's word repeats the part it could not read, which may be any piece of a password.
        secrets.problem = secrets.spans.empty() ? parsed.problem : "";
        while (!secrets.problem.empty() &&
               (secrets.problem.back() == '\n' || secrets.problem.back() == ' ')) {
            secrets.problem.pop_back();
        }
        return secrets;
    }
    secrets.readable = true;
    for (const auto& option : parsed.options) {
        if (!option.given) continue;
        if (option.secret) {
            if (!option.value.empty()) secrets.values.push_back(option.value);
            if (!url) locateInWords(text, option, secrets);
        } else if (url && misreadUserPart(text, option)) {
            secrets.misread = true;
        }
    }
    if (url) locateInURL(text, parsed, secrets);
    if (secrets.misread) guessedUserPartSpan(text, secrets);
    return secrets;
}

std::string maskedConnectionText(std::string_view text) {
    auto spans = connectionSecrets(text).spans;
    // Overlapping spans (a guess over a found one) are hidden once, as their union.
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& [offset, length] : spans) {
        if (!merged.empty() && offset <= merged.back().first + merged.back().second) {
            auto& last = merged.back();
            last.second = std::max(last.first + last.second, offset + length) - last.first;
        } else {
            merged.emplace_back(offset, length);
        }
    }
    std::string masked(text);
    for (auto span = merged.rbegin(); span != merged.rend(); ++span) {
        if (span->second > 0) masked.replace(span->first, span->second, "***");
    }
    return masked;
}

std::string withoutSecrets(std::string message, const ConnectionSecrets& secrets, std::string_view text) {
    std::vector<std::string> hidden = secrets.values;
    for (const auto& [offset, length] : secrets.spans) hidden.emplace_back(text.substr(offset, length));
    // The longest first, so a secret holding another is hidden whole.
    std::sort(hidden.begin(), hidden.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& secret : hidden) {
        if (secret.empty()) continue;
        for (auto at = message.find(secret); at != std::string::npos; at = message.find(secret, at + 3)) {
            message.replace(at, secret.size(), "***");
        }
    }
    return message;
}

}  // namespace tallyforge::history
