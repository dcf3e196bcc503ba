// What reaches a terminal from a run: every control character escaped, other text as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli/printable.h"

namespace tallyforge::cli {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string oneLine;  // LineBreaks::escaped
    std::string lines;    // LineBreaks::kept
};

class PrintableTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(PrintableTest, EscapesControlsAndKeepsTheRest) {
    const auto& c = GetParam();
    EXPECT_EQ(printable(c.text), c.oneLine);
    EXPECT_EQ(printable(c.text, LineBreaks::kept), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintableTest,
    ::testing::Values(
        EscapeCase{"plain", "CPU Single-Core 1482.6 pts", "CPU Single-Core 1482.6 pts",
                   "CPU Single-Core 1482.6 pts"},
        EscapeCase{"empty", "", "", ""},
        EscapeCase{"otherLanguagesStay", "Zürich 東京 °C — ✓", "Zürich 東京 °C — ✓", "Zürich 東京 °C — ✓"},
        EscapeCase{"colourSequence", "\x1b[31mred\x1b[0m", "\\u001B[31mred\\u001B[0m",
                   "\\u001B[31mred\\u001B[0m"},
        // OSC 0 retitles the window; OSC 52 writes the clipboard
        EscapeCase{"windowTitle", "\x1b]0;pwned\x07host", "\\u001B]0;pwned\\u0007host",
                   "\\u001B]0;pwned\\u0007host"},
        EscapeCase{"clipboard", "\x1b]52;c;ZWNobyBoaQ==\x1b\\", "\\u001B]52;c;ZWNobyBoaQ==\\u001B\\",
                   "\\u001B]52;c;ZWNobyBoaQ==\\u001B\\"},
        EscapeCase{"lineBreaks", "a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\tc\\rd"},
        EscapeCase{"nulAndDel", std::string("a\0b\x7f", 4), "a\\u0000b\\u007F", "a\\u0000b\\u007F"},
        EscapeCase{"backspaceHidesText", "ok\b\b\bfail", "ok\\u0008\\u0008\\u0008fail",
                   "ok\\u0008\\u0008\\u0008fail"},
        // U+009B is CSI on terminals that obey C1 controls
        EscapeCase{"c1Controls",
                   "\xc2\x9b"
                   "31m\xc2\x85",
                   "\\u009B31m\\u0085", "\\u009B31m\\u0085"},
        EscapeCase{"firstCharacterPastC1", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},  // no-break space
        EscapeCase{"rawC1Byte",
                   "\x9b"
                   "31m",
                   "\\x9B31m", "\\x9B31m"},
        EscapeCase{"strayContinuation", "a\x80z", "a\\x80z", "a\\x80z"},
        EscapeCase{"overlongEsc", "\xc0\x9b", "\\xC0\\x9B", "\\xC0\\x9B"},
        EscapeCase{"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
        EscapeCase{"cutAtTheEnd", "ab\xe6\x9d", "ab\\xE6\\x9D", "ab\\xE6\\x9D"},
        EscapeCase{"beyondUnicode", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
        EscapeCase{"fourBytes", "\xf0\x9f\x94\xa5", "\xf0\x9f\x94\xa5", "\xf0\x9f\x94\xa5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The escapes are JSON's own, so a JSON text that passes through still reads as the same value.
TEST(PrintableJSON, AnEscapedDocumentParsesToTheSameValue) {
    const nlohmann::json document = {{"title",
                                      "a\xc2\x9b"
                                      "b\x7f"},
                                     {"notes", {"x\ny"}}};
    const std::string text = document.dump(2);  // raw C1 and DEL inside strings, line breaks outside
    const std::string shown = printable(text, LineBreaks::kept);
    EXPECT_EQ(shown.find('\x7f'), std::string::npos);
    EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(shown), document);
}

}  // namespace
}  // namespace tallyforge::cli
