#pragma once

// Reading BEFORE or AFTER of `compare`, or a file to import: a run JSON file written by
// `tallyforge-cli run --json`, or a result card with the run's JSON in it.

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/expected.h"
#include "run/run_document.h"

namespace tallyforge::cli {

// A run file is a few tens of kilobytes; nothing larger is read.
inline constexpr std::size_t kMaxRunDocumentBytes = std::size_t{16} << 20;

// Reads BEFORE or AFTER. Only regular files up to kMaxRunDocumentBytes are opened (a FIFO or a
// device never blocks the read); a PNG result card gives the run its text chunk carries. The
// error is one line without the path.
Expected<RunDocument, std::string> loadRunDocument(const std::filesystem::path& path);

// The run JSON text of a run file, or the text a result card carries, read as loadRunDocument
// reads it but not parsed.
Expected<std::string, std::string> loadRunText(const std::filesystem::path& path);

}  // namespace tallyforge::cli
