#pragma once

// The step of version 3 that SQL cannot do: filling the figures of every run kept before
// (history/run_figures.h) from its stored JSON, inside the migration's transaction.

#include "history/sql_connection.h"

namespace tallyforge::history {

// Reads the stored runs a few at a time, so a long history is never in memory at once. A run's
// JSON that does not read leaves its figures empty, as a new write of it would; only a failing
// statement fails the step (and with it the migration).
Expected<void, Error> backfillRunFigures(Connection& connection);

}  // namespace tallyforge::history
