/*
 * Pins the exact text timelinesCSV produces by comparing the whole output, header and line ends
 * included. The list passed in pairs each benchmark name with a pointer to a Timeline, so each
 * timeline is a local that outlives the call. Name escaping runs as a parameterised suite over one
 * fixed sample, and the last test changes the process's numeric locale under a guard that puts it
 * back.
 */
#include "run/timeline_csv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

#include "timeline_samples.h"

namespace tallyforge {
namespace {

using testing::At;

// Twelve columns, so a row has eleven separating commas however many of its values are absent.
const char* const kHeader =
    "seconds,benchmark,rate,unit,clock mean MHz,clock min MHz,clock max MHz,CPU C,GPU C,watts,busy %,steal "
    "%\r\n";

TEST(TimelineCSVTest, OneRowPerSampleWithEmptyFieldsForAbsentValues) {
    const Timeline multi{
        .unit = "units/s",
        .samples = {At(0).clock(3912.4, 3800, 4000.6).cpu(61.04),
                    At(0.2504).rate(1523.71).cpu(61.26).busy(2.349).steal(0)},
    };
    const Timeline ssd{
        .unit = "IOPS",
        .samples = {At(1.5).rate(251234.4).gpu(45).watts(7.25)},
    };
    const std::vector<NamedTimeline> timelines{{"CPU Multi-Core", &multi}, {"SSD Random", &ssd}};
    // Zero and absent differ: steal 0 is written 0.0, a missing one leaves its field empty.
    // Rounding varies: 4000.6 MHz gives 4001, the rate 1523.71 keeps its decimals and 251234.4
    // loses them.
    EXPECT_EQ(timelinesCSV(timelines), std::string(kHeader) +
                                           "0.000,CPU Multi-Core,,units/s,3912,3800,4001,61.0,,,,\r\n"
                                           "0.250,CPU Multi-Core,1523.71,units/s,,,,61.3,,,2.3,0.0\r\n"
                                           "1.500,SSD Random,251234,IOPS,,,,,45.0,7.25,,\r\n");
}

TEST(TimelineCSVTest, NothingButTheHeaderWithoutSamples) {
    const Timeline empty{.unit = "FPS", .samples = {}};
    // A null timeline is accepted and adds no rows, just like one without samples.
    const std::vector<NamedTimeline> timelines{{"GPU Visual Tour", &empty}, {"Missing", nullptr}};
    EXPECT_EQ(timelinesCSV(timelines), kHeader);
}

// The field is the expected CSV text, with any enclosing quotes; the name becomes part of the
// test's name, so it must be unique and alphanumeric.
struct TextCase {
    const char* name;
    const char* benchmark;
    const char* field;
};

class TimelineCSVTextTest : public ::testing::TestWithParam<TextCase> {};

// A kept run may come from a shared history, so its texts are outside input: quoted where
// they would split a field, and never taken for a formula.
TEST_P(TimelineCSVTextTest, WritesTextsSafely) {
    const Timeline timeline{.unit = "u", .samples = {At(1)}};
    const std::vector<NamedTimeline> timelines{{GetParam().benchmark, &timeline}};
    EXPECT_EQ(timelinesCSV(timelines),
              std::string(kHeader) + "1.000," + GetParam().field + ",,u,,,,,,,,\r\n");
}

// The apostrophe goes on before the quoting, so =SUM(A1,A2) ends up with it inside the quotes.
INSTANTIATE_TEST_SUITE_P(Cases, TimelineCSVTextTest,
                         ::testing::Values(TextCase{"Plain", "CPU Tile Render", "CPU Tile Render"},
                                           TextCase{"Comma", "Render, tiled", "\"Render, tiled\""},
                                           TextCase{"Quote", "The \"big\" one", "\"The \"\"big\"\" one\""},
                                           TextCase{"LineBreak", "two\nlines", "\"two\nlines\""},
                                           TextCase{"Formula", "=HYPERLINK(1)", "'=HYPERLINK(1)"},
                                           TextCase{"FormulaWithComma", "=SUM(A1,A2)", "\"'=SUM(A1,A2)\""},
                                           TextCase{"Plus", "+1", "'+1"}, TextCase{"At", "@x", "'@x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Restores the numeric locale a test changed, even when an assertion fails.
class ScopedNumericLocale {
public:
    // A null name only queries. The result is copied because a later setlocale call may overwrite
    // the string it points to.
    explicit ScopedNumericLocale(const char* name) : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        // A locale that is not installed gives null and leaves the current one in force.
        changed_ = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    ScopedNumericLocale(const ScopedNumericLocale&) = delete;
    ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;
    bool changed() const { return changed_; }

private:
    std::string previous_;
    bool changed_ = false;
};

TEST(TimelineCSVTest, DecimalPointsWhateverTheLocale) {
    // Germany's decimal comma would turn 45.5 into 45,5 and split the field in two. Skipping
    // returns from the test, so the guard still restores the locale.
    const ScopedNumericLocale locale("de_DE.UTF-8");
    if (!locale.changed()) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    const Timeline timeline{.unit = "GB/s", .samples = {At(0.25).rate(45.5)}};
    const std::vector<NamedTimeline> timelines{{"Memory", &timeline}};
    EXPECT_EQ(timelinesCSV(timelines), std::string(kHeader) + "0.250,Memory,45.5,GB/s,,,,,,,,\r\n");
}

}  // namespace
}  // namespace tallyforge
