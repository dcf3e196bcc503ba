#pragma once

// Histories written by earlier versions of the tables, which each migration is tested from.

#include <string>

#include "history/history_test_support.h"

namespace tallyforge::testing {

// "history-v1", "history-v2": the SQLite file copied into place, or the pg_dump replayed into
// the backend's empty database.
void restoreFixture(Backend& backend, const std::string& stem);

}  // namespace tallyforge::testing
