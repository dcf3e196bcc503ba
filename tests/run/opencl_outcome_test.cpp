/*
 * Checks how the plain record of an OpenCL run becomes a benchmark outcome: a status other than 0
 * is a skip, and 0 gives the score, rate, device and time.
 */
#include <gtest/gtest.h>

#include "run/opencl_outcome.h"

namespace tallyforge {
namespace {

TEST(OpenCLOutcomeTest, NonZeroStatusIsSkippedWhateverTheFields) {
    for (const std::int32_t status : {-1, -2, -3, 7}) {
        // Apart from the status these fields would make a normal GPU result, so the status has to
        // be looked at first.
        const TallyforgeOpenCLResult result{100, 2, 1, 3, status};
        EXPECT_EQ(openCLOutcome(result),
                  BenchmarkOutcome::skipped("OpenCL is unavailable or no compatible device was found."));
    }
}

TEST(OpenCLOutcomeTest, SuccessCarriesRateDeviceAndMeasuredTime) {
    // The rate is rounded for display, 11.362916 to "11.36", while the score keeps its full value.
    // A third field of 0.0 means CPU.
    const BenchmarkOutcome cpu = openCLOutcome({1363.55, 11.362916, 0.0, 15.9, 0});
    EXPECT_EQ(cpu, (BenchmarkOutcome{
                       OutcomeStatus::ok,
                       1363.55,
                       {"Compute", "11.36", "GFLOPS"},
                       MeasurementLine{"Device", "CPU", ""},
                       15.9,
                       "Sustained OpenCL kernel with fast math for optional legacy compute coverage."}));
    EXPECT_EQ(openCLOutcome({1, 1, 1.0, 1, 0}).secondary->value, "GPU");
    EXPECT_EQ(openCLOutcome({1, 1, 0.5, 1, 0}).secondary->value, "GPU");  // any positive value
}

}  // namespace
}  // namespace tallyforge
