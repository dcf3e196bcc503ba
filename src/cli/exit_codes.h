#pragma once

// The runner's exit statuses, the same for every command (the README lists them).

namespace tallyforge::cli {

inline constexpr int kSucceeded = 0;
// Something the user asked for did not happen: the history could not be read or take a run (the
// run went to its rescue file), the JSON file could not be written, compare --fail-on-slower found
// a benchmark slower, or a soak's process changed between runs.
inline constexpr int kFailed = 1;
// Bad arguments or input: an unknown id or option, an unusable output path, a file that is not a
// run, an unknown kept run.
inline constexpr int kBadInput = 2;
// Ctrl-C (SIGINT) or SIGTERM stopped the run cleanly.
inline constexpr int kInterrupted = 130;

}  // namespace tallyforge::cli
