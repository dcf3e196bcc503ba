/*
 * Checks the one-line text for a process census against fixed counts and sizes. The same census
 * goes through holdingsText and censusText, and in these cases the full text is the holdings
 * followed by the memory figures.
 */
#include "cli/census_text.h"

#include <gtest/gtest.h>

namespace tallyforge::cli {
namespace {

struct CensusTextCase {
    const char* name;
    ProcessCensus census;
    const char* holdings;
    const char* full;
};

class CensusTextTest : public ::testing::TestWithParam<CensusTextCase> {};

// Driver objects appear only where the build counts them; memory in binary megabytes, one decimal.
TEST_P(CensusTextTest, NamesTheHoldingsAndTheMemory) {
    EXPECT_EQ(holdingsText(GetParam().census), GetParam().holdings);
    EXPECT_EQ(censusText(GetParam().census), GetParam().full);
}

// The first case leaves the driver counts unset and they vanish; the second sets one to 0 and it
// is printed, so unset and zero must stay distinct. 54,840,524 / 1,048,576 gives 52.3, where
// decimal megabytes would give 54.8.
INSTANTIATE_TEST_SUITE_P(
    Censuses, CensusTextTest,
    ::testing::Values(
        CensusTextCase{"uncounted",
                       {.fileDescriptors = 6,
                        .threads = 4,
                        .residentBytes = 54'840'524,
                        .residentAnonymousBytes = 21'076'378},
                       "fds 6, threads 4",
                       "fds 6, threads 4, RSS 52.3 MB (anonymous 20.1 MB)"},
        CensusTextCase{
            "counted",
            {.fileDescriptors = 9,
             .threads = 12,
             .residentBytes = 0,
             .residentAnonymousBytes = 1048576,
             .vulkanObjects = 0,
             .openCLObjects = 3},
            "fds 9, threads 12, Vulkan objects 0, OpenCL objects 3",
            "fds 9, threads 12, Vulkan objects 0, OpenCL objects 3, RSS 0.0 MB (anonymous 1.0 MB)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::cli
