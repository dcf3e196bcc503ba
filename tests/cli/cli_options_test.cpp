#include <gtest/gtest.h>

#include "cli/cli_options.h"

namespace tallyforge::cli {
namespace {

struct ParseCase {
    std::vector<std::string> arguments;
    const char* error;  // empty: parses
};

class ParseArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgumentsTest, AcceptsOrExplains) {
    const auto result = parseArguments(GetParam().arguments);
    EXPECT_EQ(result ? std::string() : result.error(), GetParam().error);
    EXPECT_EQ(result.has_value(), std::string(GetParam().error).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{{"list"}, ""}, ParseCase{{"--help"}, ""}, ParseCase{{"run", "all"}, ""},
        ParseCase{{"run", "--accuracy", "--json", "-", "cpuInteger", "ssdRandom"}, ""},
        ParseCase{{"run", "--json=out.json", "all"}, ""},
        ParseCase{{"run", "--offscreen", "metalVisual"}, ""}, ParseCase{{}, "missing command"},
        ParseCase{{"bench"}, "unknown command 'bench'"}, ParseCase{{"list", "x"}, "list takes no arguments"},
        ParseCase{{"run"}, "run needs all or at least one benchmark id"},
        ParseCase{{"run", "all", "cpuInteger"}, "give either all or a list of ids, not both"},
        ParseCase{{"run", "cpuInteger", "--json"}, "--json needs a file name (or -)"},
        ParseCase{{"run", "--fast", "all"}, "unknown option '--fast'"},
        ParseCase{
            {"run", "cpuinteger", "x"},
            "unknown benchmark id 'cpuinteger', 'x'; valid ids are: cpuInteger, cpuFloating, cpuCrypto, "
            "memoryStream, cineTile, metalVisual, metalCompute, openCLCompute, rawCPUDecode, "
            "rawMetalDecode, ssdSequential, ssdRealSpeed, ssdRandom, all"}));

TEST(ParseArgumentsTest, RunKeepsTheGivenOrderAndOptions) {
    const auto result = parseArguments({"run", "ssdRandom", "--accuracy", "cpuInteger", "--json", "r.json"});
    ASSERT_TRUE(result) << result.error();
    const auto& run = std::get<RunCommand>(*result);
    EXPECT_EQ(run.ids, (std::vector{BenchmarkID::ssdRandom, BenchmarkID::cpuInteger}));
    EXPECT_TRUE(run.accuracy);
    EXPECT_FALSE(run.all);
    EXPECT_EQ(run.jsonPath, "r.json");
}

}  // namespace
}  // namespace tallyforge::cli
