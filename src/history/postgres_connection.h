#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "history/sql_connection.h"

namespace tallyforge::history {

// A session with the PostgreSQL server a "postgresql://" URL names, for the history: a lock
// waited for longer than `lockTimeout` fails the statement (the history reports it as locked),
// and the server's notices are not printed. Messages never carry the URL's password.
Expected<std::unique_ptr<Connection>, Error> openPostgreSQL(const std::string& url,
                                                            std::chrono::milliseconds lockTimeout);

}  // namespace tallyforge::history
