#pragma once

// Rows written in as few statements as a back end's bound on parameters allows: a run is a
// handful of round trips to a server, not one per pass, however many passes it has.

#include <cstddef>
#include <string_view>
#include <vector>

#include "history/sql_connection.h"

namespace tallyforge::history {

// The number of columns in a table text's column list.
std::size_t columnCount(std::string_view table);

// `values` holds whole rows of `table`, given with its column list ("passes (run_id, ...)"),
// one after another. The statements are made of this program's own words and numbers only.
Expected<void, Error> insertAll(Connection& db, std::string_view table, const std::vector<Value>& values);

}  // namespace tallyforge::history
