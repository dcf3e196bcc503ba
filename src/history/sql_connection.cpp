/*
 * Reads a value as an integer, a double or text whichever alternative it holds, and carries the
 * parts of a connection that need no back end. Statements run here go through the virtual query(),
 * and execute() keeps its error but drops its rows. WriteTransaction tracks one flag, raised by a
 * successful begin() and lowered by a successful commit(), which its destructor reads to decide on
 * a rollback.
 */
#include "history/sql_connection.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tallyforge::history {

bool isNull(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}

std::int64_t asInteger(const Value& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
    if (const auto* number = std::get_if<double>(&value)) {
        constexpr double kEdge = 9223372036854775807.0;  // 2^63, the first double past the range
        // NaN compares false with both edges below, so without this line it would reach the cast.
        if (std::isnan(*number)) return 0;
        if (*number >= kEdge) return std::numeric_limits<std::int64_t>::max();
        // Strictly below, because -2^63 is itself a valid 64-bit integer and casts exactly.
        if (*number < -kEdge) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*number);
    }
    // Parsing stops at the first character that is not part of a whole number: "12.7" gives 12,
    // "abc" gives 0.
    if (const auto* text = std::get_if<std::string>(&value)) return std::strtoll(text->c_str(), nullptr, 10);
    return 0;
}

double asNumber(const Value& value) {
    if (const auto* number = std::get_if<double>(&value)) return *number;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return static_cast<double>(*integer);
    if (const auto* text = std::get_if<std::string>(&value)) return std::strtod(text->c_str(), nullptr);
    return 0;
}

std::string asText(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
    // to_string writes six decimals, so 0.1234567 becomes "0.123457".
    if (const auto* number = std::get_if<double>(&value)) return std::to_string(*number);
    return {};
}

std::optional<Error> refuseNulText(std::span<const Value> parameters) {
    for (const Value& value : parameters) {
        const auto* text = std::get_if<std::string>(&value);
        if (text && text->find('\0') != std::string::npos) {
            return Error{
                ErrorKind::invalid,
                "the run holds a text with a NUL character (\\u0000), which the history cannot keep"};
        }
    }
    return std::nullopt;
}

Expected<void, Error> Connection::execute(std::string_view sql, std::span<const Value> parameters) {
    auto rows = query(sql, parameters);
    if (!rows) return unexpected(rows.error());
    return {};
}

Expected<void, Error> WriteTransaction::begin() {
    auto begun = connection_.beginWrite();
    // Set on success alone, so a begin that failed is not followed by a rollback.
    if (begun) open_ = true;
    return begun;
}

Expected<void, Error> WriteTransaction::commit() {
    auto committed = connection_.commit();
    // A failed COMMIT leaves SQLite's transaction open (e.g. SQLITE_BUSY); the destructor rolls it back.
    if (committed) open_ = false;
    return committed;
}

}  // namespace tallyforge::history
