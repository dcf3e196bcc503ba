#pragma once

// The one seam between the history and its two back ends: statements with bound parameters
// ($1, $2, ... in both back ends), rows of values back, and the back end's own words
// (sql_dialect.h). No text from outside ever becomes SQL.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "history/history_error.h"
#include "platform/expected.h"

namespace tallyforge::history {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

// A back end hands columns back typed (SQLite) or as text (PostgreSQL); these read either.
bool isNull(const Value& value);
// A number beyond the 64-bit range reads as the nearest end of it, never as an undefined cast.
std::int64_t asInteger(const Value& value);
double asNumber(const Value& value);
std::string asText(const Value& value);

// Why `parameters` cannot be kept, when a text among them holds a NUL character: PostgreSQL
// cannot store one and would cut the text there, so both back ends refuse it alike.
std::optional<Error> refuseNulText(std::span<const Value> parameters);

class SqlDialect;

class Connection {
public:
    virtual ~Connection() = default;
    // The words and steps of this back end: every place where the two differ.
    virtual const SqlDialect& dialect() const = 0;
    // Runs one statement; its rows, or why it failed (kind and one line). A number that is not
    // finite is bound as NULL by both back ends.
    virtual Expected<std::vector<Row>, Error> query(std::string_view sql,
                                                    std::span<const Value> parameters) = 0;
    // A transaction that will write: SQLite takes the write lock at once (BEGIN IMMEDIATE), so a
    // busy database waits at the start, never half way through.
    virtual Expected<void, Error> beginWrite() = 0;

    Expected<void, Error> execute(std::string_view sql, std::span<const Value> parameters = {});
    Expected<void, Error> commit() { return execute("COMMIT"); }
    // Best effort: a failed rollback leaves what the database does on a lost connection.
    void rollback() { (void)execute("ROLLBACK"); }
};

// Rolls back unless committed: every early return of a write leaves nothing half written.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& connection) : connection_(connection) {}
    ~WriteTransaction() {
        if (open_) connection_.rollback();
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    Expected<void, Error> begin();
    Expected<void, Error> commit();

private:
    Connection& connection_;
    bool open_ = false;
};

}  // namespace tallyforge::history
