/*
 * Turns a flat list of values into multi-row INSERT statements. insertAll counts the columns in
 * the table text, cuts the values into chunks of whole rows that fit the back end's parameter
 * bound, and runs one statement per chunk.
 */
#include "history/table_rows.h"

#include <algorithm>
#include <span>
#include <string>

#include "history/sql_dialect.h"

namespace tallyforge::history {
namespace {

// "INSERT INTO <table> VALUES ($1, ...), (...)" for `rows` rows of the table's column list.
std::string insertRows(std::string_view table, std::size_t rows) {
    const std::size_t columns = columnCount(table);
    std::string sql = "INSERT INTO " + std::string(table) + " VALUES ";
    for (std::size_t i = 0; i < rows * columns; ++i) {
        // Numbering runs on across rows: two rows of three columns give ($1, $2, $3), ($4, $5,
        // $6).
        sql.append(i == 0 ? "(" : (i % columns == 0 ? "), (" : ", "));
        sql += '$';
        sql += std::to_string(i + 1);
    }
    sql += ')';
    return sql;
}

}  // namespace

std::size_t columnCount(std::string_view table) {
    // Commas after the first parenthesis, plus one, so the text must carry its column list.
    const auto open = table.find('(');
    return static_cast<std::size_t>(
               std::count(table.begin() + static_cast<std::ptrdiff_t>(open), table.end(), ',')) +
           1;
}

Expected<void, Error> insertAll(Connection& db, std::string_view table, const std::vector<Value>& values) {
    const std::size_t columns = columnCount(table);
    // With a bound of 32766 and 8 columns this is 4095 rows, so 10000 rows take three statements.
    const std::size_t perStatement = std::max<std::size_t>(1, db.dialect().parameterLimit() / columns);
    const std::size_t rows = values.size() / columns;
    for (std::size_t first = 0; first < rows; first += perStatement) {
        const std::size_t count = std::min(perStatement, rows - first);
        const std::span<const Value> chunk(values.data() + first * columns, count * columns);
        // Stops at the first failure; rows of earlier chunks are not undone here.
        if (auto done = db.execute(insertRows(table, count), chunk); !done) return done;
    }
    return {};
}

}  // namespace tallyforge::history
