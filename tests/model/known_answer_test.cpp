/*
 * Pins the exact wording of mismatchText, which turns a benchmark's id, a mismatch and an optional
 * loop number into one sentence, and the digit grouping that sentence uses for offsets. The
 * wording cases are table rows run through one parameterized body, so a new kind of mismatch needs
 * only a new row. groupedDigits is also tested alone, at its boundary values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "model/known_answer.h"

namespace tallyforge {
namespace {

// An empty loop means the sentence must not mention a loop at all.
struct MismatchCase {
    BenchmarkID id;
    AnswerMismatch mismatch;
    std::optional<int> loop;
    const char* text;
};

class MismatchTextTest : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(MismatchTextTest, NamesTheBenchmarkWhereAndWhat) {
    const MismatchCase& c = GetParam();
    EXPECT_EQ(mismatchText(c.id, c.mismatch, c.loop), c.text);
}

// A computation error names the loop before the colon, a read-back difference at the very end.
// Processor 0 is still printed, so 0 must not be taken for "no processor". Details such as "word
// 3" stay out of the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, MismatchTextTest,
    ::testing::Values(
        MismatchCase{
            BenchmarkID::cpuFloating, AnswerMismatch::computed("word 3", 7), 3,
            "CPU Multi-Core: computation error on processor 7 in loop 3: the result differs from the "
            "known answer"},
        MismatchCase{BenchmarkID::memoryStream, AnswerMismatch::computed("element 12"), std::nullopt,
                     "Memory Stream: computation error: the result differs from the known answer"},
        MismatchCase{BenchmarkID::cpuInteger, AnswerMismatch::computed("word", 0), std::nullopt,
                     "CPU Single-Core: computation error on processor 0: the result differs from the known "
                     "answer"},
        MismatchCase{
            BenchmarkID::ssdRealSpeed, AnswerMismatch::readBackAt(1'207'959'552, "byte 0"), std::nullopt,
            "SSD Real Speed: the data read back at offset 1,207,959,552 differs from what was written"},
        MismatchCase{BenchmarkID::ssdRealSpeed, AnswerMismatch::readBackAt(1'207'959'552, "byte 0"), 3,
                     "SSD Real Speed: the data read back at offset 1,207,959,552 differs from what was "
                     "written in loop 3"},
        MismatchCase{
            BenchmarkID::ssdRandom, AnswerMismatch::readBackAt(4096, "byte 9"), 2,
            "SSD Random: the data read back at offset 4,096 differs from what was written in loop 2"}));

// 999 and 1000 sit on either side of the first comma; the 64-bit maximum has 20 digits, so its
// leading group holds two.
TEST(GroupedDigits, CommasEveryThreeDigitsFromTheRight) {
    const struct {
        std::uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {65'536, "65,536"},
        {1'207'959'552, "1,207,959,552"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(groupedDigits(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace tallyforge
