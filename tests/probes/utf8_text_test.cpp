/*
 * Checks two text helpers on raw byte strings: repairUTF8, which puts U+FFFD in place of invalid
 * bytes, and trimWhitespace. The repair cases are a table of input and expected text run through
 * one parameterised test, which includes valid text that has to come back unchanged. Trimming is a
 * short list of direct calls.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "probes/utf8_text.h"

namespace tallyforge {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

struct RepairCase {
    const char* name;
    std::string bytes;
    std::string text;
};
// GoogleTest prints a parameter through this overload, so a failure shows the case name and not
// bytes that may be invalid UTF-8.
void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.name;
}

class RepairUTF8Test : public testing::TestWithParam<RepairCase> {};

// One replacement stands for the longest run that could still have begun a character: F0 9F 92 at
// the end gives one, while E0 80 AF gives three, as 80 cannot follow E0.
TEST_P(RepairUTF8Test, ReplacesEachMaximalInvalidSubpart) {
    EXPECT_EQ(repairUTF8(GetParam().bytes), GetParam().text);
}

// Some literals are split in two because a hex escape takes in every hex digit after it: \x82A
// would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RepairUTF8Test,
    testing::Values(RepairCase{"ascii", "Core i7", "Core i7"},
                    RepairCase{"multibyte", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBB",
                               "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBB"},
                    RepairCase{"latin1Byte", "Caf\xE9!", "Caf" + kFFFD + "!"},
                    RepairCase{"truncatedThenAscii",
                               "\xE2\x82"
                               "A",
                               kFFFD + "A"},
                    RepairCase{"truncatedAtEnd", "x\xF0\x9F\x92", "x" + kFFFD},
                    RepairCase{"overlong", "\xC0\xAF", kFFFD + kFFFD},
                    RepairCase{"overlongThreeBytes", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
                    RepairCase{"surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
                    RepairCase{"aboveUnicode", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
                    RepairCase{"loneContinuation",
                               "a\x80"
                               "b",
                               "a" + kFFFD + "b"}),
    [](const testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

TEST(TrimWhitespaceTest, TrimsASCIIAndUnicodeBlanksAtBothEndsOnly) {
    EXPECT_EQ(trimWhitespace("  \t\r\n"), "");
    EXPECT_EQ(trimWhitespace(" Intel Core \n"), "Intel Core");
    EXPECT_EQ(trimWhitespace("\xC2\xA0\xE2\x80\x83M1\xE3\x80\x80"),
              "M1");  // NBSP, EM SPACE, IDEOGRAPHIC SPACE
    EXPECT_EQ(trimWhitespace("a \xC2\xA0 b"), "a \xC2\xA0 b");
    EXPECT_EQ(trimWhitespace("\xC3\xA9"), "\xC3\xA9");  // a letter whose last byte is a continuation
}

}  // namespace
}  // namespace tallyforge
