#pragma once

#include <deque>
#include <string>

#include "model/records.h"

namespace tallyforge {

inline constexpr std::size_t logLineLimit = 14;

// "[HH:mm:ss] message" in the local time zone.
std::string stampedLogLine(WallTime when, const std::string& message);

// Appends and keeps only the newest logLineLimit lines.
void appendBounded(std::deque<std::string>& lines, std::string line);

}  // namespace tallyforge
