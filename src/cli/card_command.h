#pragma once

#include <iosfwd>
#include <string>

namespace tallyforge::cli {

// `tallyforge-cli card FILE.png`: prints the JSON a result card carries. Returns the exit
// status: 0, or 2 with a message on `err` when the file cannot be read, is not a PNG, is damaged,
// or carries no Tallyforge data.
int printCardData(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace tallyforge::cli
