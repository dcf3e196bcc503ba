// The accumulator on fed-in readings: the edges a fixture tree does not reach easily.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "probes/power_accumulator.h"

namespace tallyforge {
namespace {

// One call of add(): the time in seconds and either a raw value or the reason there is none. Raw
// values are in millionths, so 10000000 stands for 10 W or 10 J depending on the meter's quantity.
struct Reading {
    double seconds;
    PowerReading value;
};

// A meter, the readings fed to it and what the pass should report. An empty joules or meanWatts is
// itself an expectation: the figure must be absent, not zero.
struct AccumulatorCase {
    const char* name;
    PowerQuantity quantity;
    // Where the counter starts again from zero, or empty if that is unknown. A step back is taken
    // as a wrap when the way through the modulus is less than half of it: from 900000000 to
    // 399999999 with 1000000000 is 100000000 + 399999999 = 499999999 microjoules, or 499.999999 J.
    // Without a modulus a step back cannot be told from a reset.
    std::optional<std::uint64_t> modulus;
    // Fed in as listed, which need not be in order of time; one case goes back on purpose.
    std::vector<Reading> readings;
    PassEnergyStatus status;
    // Present just when the whole pass was measured. A partial pass leaves it empty, since a sum
    // over part of the time would pass for the energy of all of it.
    std::optional<double> joules;
    // The mean over the time that was covered, so a partial pass can still have one. In
    // "beginsLate" the counter is readable from second 1 to 3 and gains 20 J, which gives 10 W.
    std::optional<double> meanWatts;
};

class PowerAccumulatorCases : public ::testing::TestWithParam<AccumulatorCase> {};

TEST_P(PowerAccumulatorCases, GivesThePassFigures) {
    const AccumulatorCase& c = GetParam();
    PowerMeterInfo meter;
    meter.id = "x";
    meter.quantity = c.quantity;
    meter.counterModulus = c.modulus;
    PowerAccumulator accumulator(meter);
    // Failed readings are passed on as well. The accumulator needs them to tell a pass that was
    // never readable from one that lost its meter half way.
    for (const Reading& reading : c.readings) accumulator.add(reading.seconds, reading.value);
    const PassEnergy energy = accumulator.result();
    // Comparing the names lets a failure print the statuses as words.
    EXPECT_EQ(passEnergyStatusName(energy.status), passEnergyStatusName(c.status));
    // Presence is compared first, and the values only if both sides have one. A missing figure is
    // then reported as a failed check and an empty optional is never dereferenced.
    EXPECT_EQ(energy.joules.has_value(), c.joules.has_value());
    if (energy.joules && c.joules) {
        // One count of the counter is 1e-6 J, a thousand times this tolerance, so being off by a
        // single count in the wrap case fails the test.
        EXPECT_NEAR(*energy.joules, *c.joules, 1e-9);
    }
    EXPECT_EQ(energy.meanWatts.has_value(), c.meanWatts.has_value());
    if (energy.meanWatts && c.meanWatts) {
        EXPECT_NEAR(*energy.meanWatts, *c.meanWatts, 1e-9);
    }
}

// The reason matters when no reading ever succeeds: a denied one makes the status needsPermission,
// an absent one unavailable. Once something has been read, a failure at either end makes the pass
// partial.
const PowerReading kDenied = unexpected(PowerUnavailable::needsPermission);
const PowerReading kAbsent = unexpected(PowerUnavailable::absent);
constexpr std::uint64_t kModulus = 1000000000;  // 1 kJ

// Power readings are joined by straight lines. In "readingOutOfOrder" the one at second 1 is
// dropped; 10 W for 2 s gives 20 J, and the rise from 10 to 30 W over the next 2 s gives 40 J, so
// 60 J over 4 s is 15 W. In "failsThenReturns" the first second averages 20 W. The failure at
// second 2 closes the channel, so the 90 W at second 3 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    FedIn, PowerAccumulatorCases,
    ::testing::Values(AccumulatorCase{"neverReadable",
                                      PowerQuantity::energy,
                                      kModulus,
                                      {{0, kDenied}, {1, kDenied}},
                                      PassEnergyStatus::needsPermission,
                                      std::nullopt,
                                      std::nullopt},
                      AccumulatorCase{"neverThere",
                                      PowerQuantity::power,
                                      std::nullopt,
                                      {{0, kAbsent}, {1, kAbsent}},
                                      PassEnergyStatus::unavailable,
                                      std::nullopt,
                                      std::nullopt},
                      AccumulatorCase{"noReadings",
                                      PowerQuantity::power,
                                      std::nullopt,
                                      {},
                                      PassEnergyStatus::unavailable,
                                      std::nullopt,
                                      std::nullopt},
                      AccumulatorCase{"oneReading",
                                      PowerQuantity::energy,
                                      kModulus,
                                      {{0, 5}},
                                      PassEnergyStatus::tooFewReadings,
                                      std::nullopt,
                                      std::nullopt},
                      // A second reading at the same time adds nothing and spans nothing.
                      AccumulatorCase{"noTimeBetween",
                                      PowerQuantity::power,
                                      std::nullopt,
                                      {{2, 5000000}, {2, 7000000}},
                                      PassEnergyStatus::tooFewReadings,
                                      std::nullopt,
                                      std::nullopt},
                      // Readable only from the second reading on: mean power over what was read, no energy.
                      AccumulatorCase{"beginsLate",
                                      PowerQuantity::energy,
                                      kModulus,
                                      {{0, kAbsent}, {1, 0}, {3, 20000000}},
                                      PassEnergyStatus::partial,
                                      std::nullopt,
                                      10.0},
                      // Just under half the modulus through the wrap is a wrap...
                      AccumulatorCase{"wrapOfJustUnderHalf",
                                      PowerQuantity::energy,
                                      kModulus,
                                      {{0, 900000000}, {1, 399999999}},
                                      PassEnergyStatus::measured,
                                      499.999999,
                                      499.999999},
                      // ...more than half is a reset, as is any step back without a modulus.
                      AccumulatorCase{"stepBackOfMoreThanHalf",
                                      PowerQuantity::energy,
                                      kModulus,
                                      {{0, 900000000}, {1, 400000001}},
                                      PassEnergyStatus::counterReset,
                                      std::nullopt,
                                      std::nullopt},
                      AccumulatorCase{"stepBackOfAWideCounter",
                                      PowerQuantity::energy,
                                      std::nullopt,
                                      {{0, 900000000}, {1, 899999999}},
                                      PassEnergyStatus::counterReset,
                                      std::nullopt,
                                      std::nullopt},
                      // A value at or above the modulus means the counter is wider than it says: a step back
                      // from it is a reset, not a wrap.
                      AccumulatorCase{"valueBeyondTheModulus",
                                      PowerQuantity::energy,
                                      kModulus,
                                      {{0, 1500000000}, {1, 1000}},
                                      PassEnergyStatus::counterReset,
                                      std::nullopt,
                                      std::nullopt},
                      // A reading that comes back after failing does not resume the channel.
                      AccumulatorCase{"failsThenReturns",
                                      PowerQuantity::power,
                                      std::nullopt,
                                      {{0, 10000000}, {1, 30000000}, {2, kDenied}, {3, 90000000}},
                                      PassEnergyStatus::partial,
                                      std::nullopt,
                                      20.0},
                      // A reading older than the one before is ignored.
                      AccumulatorCase{"readingOutOfOrder",
                                      PowerQuantity::power,
                                      std::nullopt,
                                      {{0, 10000000}, {2, 10000000}, {1, 500000000}, {4, 30000000}},
                                      PassEnergyStatus::measured,
                                      60.0,
                                      15.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PassEnergyNote, SaysWhyAPassHasNoFigure) {
    PassEnergy energy;
    // The id and the name differ, so the texts below show that a note begins with the name. The
    // same object is used throughout and just its status changes.
    energy.meter.id = "intel-rapl:0";
    energy.meter.name = "package-0";
    energy.meter.path = "/sys/x/energy_uj";
    energy.status = PassEnergyStatus::measured;
    // A measured pass has nothing to explain, and its note is the empty string.
    EXPECT_EQ(passEnergyNote(energy), "");
    energy.status = PassEnergyStatus::counterReset;
    EXPECT_EQ(
        passEnergyNote(energy),
        "package-0: the energy counter went backwards during the pass (reset), so this pass has no energy "
        "figure");
    energy.status = PassEnergyStatus::needsPermission;
    // The path in the text is the meter's own, so the reader learns which file was refused. The
    // whole text is compared: a change to its wording, to the name of the rule or to the group has
    // to be made here too.
    EXPECT_EQ(passEnergyNote(energy),
              "package-0: Needs permission. Only root may read /sys/x/energy_uj; to allow it, install "
              "Tallyforge's udev rule 70-tallyforge-powercap.rules and join the group \"powercap\" (README, "
              "\"Energy\").");
}

}  // namespace
}  // namespace tallyforge
