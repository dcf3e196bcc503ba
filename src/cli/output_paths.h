#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyforge::cli {

// What an output option names: a file to (re)place, or a directory to put files into.
enum class OutputKind { file, directory };

// Why `path` cannot take output of `kind`, checked before anything runs, as the text that
// follows "cannot write <path>: "; none when it can. "-" is standard output and always fits a
// file. A file is refused when it names a directory or something other than a regular file, when
// it exists read-only, or when its directory is missing or not writable (for this process's real
// user, as access(2) decides). A directory is refused when it is not one, or is not writable; one
// that does not exist yet is fine when its parent could hold it.
std::optional<std::string> outputPathProblem(const std::string& path, OutputKind kind);

// Writes `text` to `path` so that a reader sees either the old file or the whole new one: into a
// temporary file in the same directory, synchronized, then renamed over `path` (a symbolic link
// is followed, so its target is replaced). The temporary file is removed on any failure. Returns
// the reason on failure, as outputPathProblem does.
std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view text);

}  // namespace tallyforge::cli
