/*
 * Checks how the text of TALLYFORGE_TEST_FAULT becomes an optional fault, and how a fault is
 * announced. One parameterised test passes each row of a table to parseInjectedFault, which must
 * give either the row's fault or an error containing the row's text. A separate test fixes the
 * whole wording of the notice.
 */
#include "cli/injected_fault_option.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyforge::cli {
namespace {

struct FaultValueCase {
    const char* name;
    const char* value;
    // Empty on an accepted row means the value asks for no fault, which differs from a refused
    // value.
    std::optional<InjectedFault> fault;
    const char* error;  // a part of the error text; null when the value is accepted
};

class InjectedFaultValue : public ::testing::TestWithParam<FaultValueCase> {};

TEST_P(InjectedFaultValue, IsReadOrRefusedWithItsReason) {
    const FaultValueCase& c = GetParam();
    // A null value goes in as it is, so the parser must take a null pointer as well as an empty
    // string.
    const auto parsed = parseInjectedFault(c.value);
    if (c.error == nullptr) {
        ASSERT_TRUE(parsed) << parsed.error();
        // Both sides are optionals: an unset variable must parse successfully and still hold no
        // fault.
        EXPECT_EQ(*parsed, c.fault);
    } else {
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
    }
}

// Shared by the rows whose value does not have the required form. "cpuFloating:2x" is among them,
// so a loop number with anything after it is refused, not read as 2.
constexpr const char* shape = "TALLYFORGE_TEST_FAULT must be <benchmark id>:<loop>";

INSTANTIATE_TEST_SUITE_P(
    Values, InjectedFaultValue,
    ::testing::Values(
        FaultValueCase{"unset", nullptr, std::nullopt, nullptr},
        FaultValueCase{"empty", "", std::nullopt, nullptr},
        FaultValueCase{"cpuFloatingLoop2", "cpuFloating:2", InjectedFault{BenchmarkID::cpuFloating, 2},
                       nullptr},
        FaultValueCase{"storage", "ssdRealSpeed:1", InjectedFault{BenchmarkID::ssdRealSpeed, 1}, nullptr},
        FaultValueCase{"noLoop", "cpuFloating", std::nullopt, shape},
        FaultValueCase{"emptyLoop", "cpuFloating:", std::nullopt, shape},
        FaultValueCase{"loopZero", "cpuFloating:0", std::nullopt, shape},
        FaultValueCase{"loopWithRest", "cpuFloating:2x", std::nullopt, shape},
        FaultValueCase{"negativeLoop", "cpuFloating:-1", std::nullopt, shape},
        FaultValueCase{"unknownID", "cpuQuantum:2", std::nullopt, shape},
        FaultValueCase{"titleNotID", "CPU Multi-Core:2", std::nullopt, shape},
        FaultValueCase{"randomWritesHideIt", "ssdRandom:1", std::nullopt, "SSD Random cannot be made wrong"},
        FaultValueCase{"tourChecksNothing", "metalVisual:1", std::nullopt, "cannot be made wrong"},
        // An unprintable value is shown escaped, never raw on the terminal.
        FaultValueCase{"escapesTheValue", "cpuFloating:\x1b[2J", std::nullopt, "\\u001B[2J"}),
    [](const ::testing::TestParamInfo<FaultValueCase>& info) { return std::string(info.param.name); });

TEST(InjectedFaultNotice, NamesTheBenchmarkTheLoopAndTheVariable) {
    EXPECT_EQ(injectedFaultNotice({BenchmarkID::cpuFloating, 2}),
              "Test fault (TALLYFORGE_TEST_FAULT): CPU Multi-Core is made wrong in loop 2");
}

}  // namespace
}  // namespace tallyforge::cli
