#pragma once

// Every text the runner prints to a terminal from a run, the history or the command line passes
// through here, so a title, note, host name or detail from an imported or shared run cannot move
// the cursor, retitle the window or inject an escape sequence. The data stay exact (JSON output,
// the history); only what is printed as text is escaped.

#include <string>
#include <string_view>

namespace tallyforge::cli {

enum class LineBreaks {
    escaped,  // one line: a field of a table or a message
    kept,     // a text of several lines: newline and tab stay as they are
};

// `text` with every control character shown as an escape: "\n", "\t", "\r", else "\u001B" for
// the other C0 controls, DEL and the C1 controls (U+0080..U+009F, which some terminals obey like
// ESC); a byte that is not part of valid UTF-8 becomes "\xFF". Anything else, other languages
// included, is kept. An escape inside a JSON string is a valid JSON escape of the same character.
std::string printable(std::string_view text, LineBreaks breaks = LineBreaks::escaped);

}  // namespace tallyforge::cli
