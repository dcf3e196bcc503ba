#pragma once

#include <string>
#include <string_view>

namespace tallyforge::history {

// Why the history could not do what was asked. Each kind has its own message; the CLI and the
// app say what happened and where the run went instead.
enum class ErrorKind {
    missing,       // no history there yet (only when opened without creating one)
    unopenable,    // cannot be opened or created (path, permissions, server unreachable, login)
    locked,        // another process held it past the timeout
    foreign,       // something else lives there: not a Tallyforge history
    newer,         // written by a newer Tallyforge; left as it is
    full,          // the disk (or the server's) is full, or the file may grow no more
    disconnected,  // the server's connection was lost, or it stopped answering: nothing more goes through it
    invalid,       // the run itself cannot be kept (not a finished Tallyforge run)
    failed,        // anything else the database reported
};

// "missing", "unopenable", "locked", ...
std::string_view kindName(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::failed;
    std::string message;  // one line; never carries a password
};

}  // namespace tallyforge::history
