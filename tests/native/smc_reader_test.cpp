/*
 * Tests the SMC reading path against a fake controller that serves prepared keys and logs every
 * call as text. The tests climb three layers: reading one key takes an info call and then a read
 * call, the best-temperature search runs that over a key list and keeps the highest valid value,
 * and the full reading opens a connection, searches the CPU and GPU lists and closes it. Comparing
 * the event log with an expected string pins the order of calls and the point at which a failure
 * stops them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "native/fake_smc_controller.h"
#include "native/smc_reader.h"

namespace tallyforge::native {
namespace {

using testing_support::FakeKey;
using testing_support::FakeSMCController;
using testing_support::reservedBytesAreZero;

// Encodes a temperature as signed fixed point with 8 fraction bits, high byte first: 45.5 * 256 is
// 11648, or 0x2D80, giving 2D 80. The product must fit 16 signed bits, so the argument has to stay
// below 128; finer steps than 1/256 are cut off.
std::vector<std::uint8_t> sp78(double celsius) {
    const auto fixed = static_cast<std::uint16_t>(static_cast<std::int16_t>(celsius * 256.0));
    return {static_cast<std::uint8_t>(fixed >> 8), static_cast<std::uint8_t>(fixed)};
}

std::vector<std::uint8_t> flt(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

TEST(ReadSMCKeyTest, AsksForKeyInfoThenReadsThatManyBytes) {
    FakeSMCController controller;
    controller.add({.key = "TC0P", .type = "sp78", .bytes = {0x2A, 0x80}});

    std::uint8_t bytes[32] = {};
    std::uint32_t size = 0;
    char type[5] = {};
    ASSERT_TRUE(TFReadSMCKey(controller, 42, "TC0P", bytes, &size, type));
    EXPECT_EQ(size, 2u);
    EXPECT_STREQ(type, "sp78");
    EXPECT_EQ(bytes[0], 0x2A);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[2], 0) << "only the reported size is copied";

    // In the log, 9 is the key-info call and 5 the read, each followed by the key it asked for.
    EXPECT_EQ(controller.events, "9:TC0P 5:TC0P");
    ASSERT_EQ(controller.calls.size(), 2u);
    for (const auto& call : controller.calls) {
        EXPECT_EQ(call.connection, 42u);
        EXPECT_EQ(call.selector, 2u);
        EXPECT_EQ(call.inputSize, 80u);
        EXPECT_EQ(call.outputSize, 80u);
        EXPECT_EQ(call.input.key, 0x54433050u);
        EXPECT_TRUE(reservedBytesAreZero(call.input));
    }
    // The size is unknown on the first call; the second passes on the 2 that the first one
    // reported.
    EXPECT_EQ(controller.calls[0].input.dataSize, 0u);
    EXPECT_EQ(controller.calls[1].input.dataSize, 2u);
}

TEST(ReadSMCKeyTest, TakesTheFullThirtyTwoBytes) {
    std::vector<std::uint8_t> value(32);
    // The bytes run from 1 to 32, distinct and non-zero, so a lost, shifted or uncopied byte
    // shows.
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i + 1);
    FakeSMCController controller;
    controller.add({.key = "TC0P", .type = "ch8*", .bytes = value});
    std::uint8_t bytes[32] = {};
    std::uint32_t size = 0;
    char type[5] = {};
    ASSERT_TRUE(TFReadSMCKey(controller, 42, "TC0P", bytes, &size, type));
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 32), value);
}

struct KeyFailure {
    const char* name;
    FakeKey key;
    std::string events;  // the calls made before giving up
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the
// object's raw bytes.
void PrintTo(const KeyFailure& c, std::ostream* os) {
    *os << c.name;
}

class ReadSMCKeyFailureTest : public testing::TestWithParam<KeyFailure> {};

TEST_P(ReadSMCKeyFailureTest, RejectsTheKey) {
    FakeSMCController controller;
    controller.add(GetParam().key);
    std::uint8_t bytes[32] = {};
    std::uint32_t size = 0;
    char type[5] = {};
    EXPECT_FALSE(TFReadSMCKey(controller, 42, "TC0P", bytes, &size, type));
    EXPECT_EQ(controller.events, GetParam().events);
}

// Covers both ways a call can fail, through its return code or through a non-zero result in the
// reply. A bad size or a failed info call must end the attempt before the read, so those logs hold
// one entry; a failed read leaves two. The size of 33 is only reported, as the key itself holds
// two bytes.
INSTANTIATE_TEST_SUITE_P(
    Failures, ReadSMCKeyFailureTest,
    testing::Values(
        KeyFailure{"sizeAboveThirtyTwo", {.key = "TC0P", .bytes = {0x2A, 0x80}, .size = 33}, "9:TC0P"},
        KeyFailure{"sizeZero", {.key = "TC0P", .bytes = {}}, "9:TC0P"},
        KeyFailure{"unknownKey", {.key = "TC0E", .bytes = {0x2A, 0x80}}, "9:TC0P"},
        KeyFailure{
            "infoCallFails", {.key = "TC0P", .bytes = {0x2A, 0x80}, .infoReturn = -536870206}, "9:TC0P"},
        KeyFailure{"infoResultNonZero", {.key = "TC0P", .bytes = {0x2A, 0x80}, .infoResult = 0x84}, "9:TC0P"},
        KeyFailure{"readCallFails",
                   {.key = "TC0P", .bytes = {0x2A, 0x80}, .readReturn = -536870212},
                   "9:TC0P 5:TC0P"},
        KeyFailure{
            "readResultNonZero", {.key = "TC0P", .bytes = {0x2A, 0x80}, .readResult = 1}, "9:TC0P 5:TC0P"}),
    [](const testing::TestParamInfo<KeyFailure>& info) { return std::string(info.param.name); });

// The maximum sits between two lower readings, so keeping either the first or the last would fail.
// Eight info calls and three reads make the eleven events below.
TEST(ReadBestTemperatureTest, KeepsTheMaximumNotTheFirst) {
    FakeSMCController controller;
    controller.add({.key = "TC0P", .bytes = sp78(45.5)});
    controller.add({.key = "TC0D", .bytes = sp78(52.0)});
    controller.add({.key = "TCXC", .bytes = sp78(48.0)});
    double value = 0;
    ASSERT_TRUE(TFReadBestTemperature(controller, 42, kTFCPUKeys, std::size(kTFCPUKeys), &value));
    EXPECT_DOUBLE_EQ(value, 52.0);
    // Every key of the list is probed; absent keys cost one call each.
    EXPECT_EQ(controller.events,
              "9:TC0P 5:TC0P 9:TC0E 9:TC0F 9:TC0D 5:TC0D 9:TC0H 9:TCXC 5:TCXC 9:TCPU 9:TCAD");
}

// The first five keys all answer but none counts: two sit exactly on the limits, one is NaN, one
// is a byte short and one has an unsupported type. Only TCPU is left, where 0x00A4 is 164, and
// over 4 that is 41.0.
TEST(ReadBestTemperatureTest, SkipsInvalidReadingsAndTriesTheNextKey) {
    FakeSMCController controller;
    controller.add({.key = "TC0P", .type = "flt ", .bytes = flt(140.0f)});
    controller.add({.key = "TC0E", .type = "flt ", .bytes = flt(-40.0f)});
    controller.add({.key = "TC0F", .type = "flt ", .bytes = flt(std::numeric_limits<float>::quiet_NaN())});
    controller.add({.key = "TC0D", .type = "si16", .bytes = {0x2A}});
    controller.add({.key = "TC0H", .type = "hex_", .bytes = {0x00, 0x50}});
    controller.add({.key = "TCPU", .type = "fpe2", .bytes = {0x00, 0xA4}});
    double value = 0;
    ASSERT_TRUE(TFReadBestTemperature(controller, 42, kTFCPUKeys, std::size(kTFCPUKeys), &value));
    EXPECT_DOUBLE_EQ(value, 41.0);
}

TEST(ReadBestTemperatureTest, LeavesTheValueAloneWhenNothingIsValid) {
    FakeSMCController controller;
    controller.add({.key = "TG0P", .type = "flt ", .bytes = flt(150.0f)});
    // A valid-looking start value shows that the caller's variable is not cleared on failure.
    double value = 123.0;
    EXPECT_FALSE(TFReadBestTemperature(controller, 42, kTFGPUKeys, std::size(kTFGPUKeys), &value));
    EXPECT_EQ(value, 123.0);
}

TEST(ReadTemperaturesTest, ReadsBothListsAndClosesTheConnection) {
    FakeSMCController controller;
    controller.add({.key = "TC0P", .bytes = sp78(45.5)});
    controller.add({.key = "TC0D", .bytes = sp78(52.0)});
    controller.add({.key = "TGDD", .type = "flt ", .bytes = flt(61.25f)});
    const TallyforgeTemperatures t = TFReadTemperaturesFrom(controller);
    EXPECT_EQ(t.hasCPU, 1);
    EXPECT_DOUBLE_EQ(t.cpuCelsius, 52.0);
    EXPECT_EQ(t.hasGPU, 1);
    EXPECT_DOUBLE_EQ(t.gpuCelsius, 61.25);
    // The service is released right after the open, before any key is read, while the connection
    // stays open until both lists are done.
    EXPECT_EQ(controller.events.substr(0, 19), "match open release ");
    EXPECT_EQ(controller.events.substr(controller.events.size() - 6), " close");
}

TEST(ReadTemperaturesTest, AtMostThirtyTwoCallsWhenEveryKeyAnswers) {
    FakeSMCController controller;
    for (const char* key : kTFCPUKeys) controller.add({.key = key, .bytes = sp78(40.0)});
    for (const char* key : kTFGPUKeys) controller.add({.key = key, .bytes = sp78(50.0)});
    const TallyforgeTemperatures t = TFReadTemperaturesFrom(controller);
    EXPECT_EQ(t.hasCPU, 1);
    EXPECT_EQ(t.hasGPU, 1);
    // Each key that answers costs an info call and a read, so 32 calls means 16 keys over the two
    // lists.
    EXPECT_EQ(controller.calls.size(), 32u);
}

TEST(ReadTemperaturesTest, CPUOnlyMachineLeavesTheGPUAbsent) {
    FakeSMCController controller;
    // TCAD is the last key of the CPU list, so the search has to run to its end to find it.
    controller.add({.key = "TCAD", .bytes = sp78(38.5)});
    const TallyforgeTemperatures t = TFReadTemperaturesFrom(controller);
    EXPECT_EQ(t.hasCPU, 1);
    EXPECT_DOUBLE_EQ(t.cpuCelsius, 38.5);
    EXPECT_EQ(t.hasGPU, 0);
    EXPECT_EQ(t.gpuCelsius, 0.0);
}

struct ServiceFailure {
    const char* name;
    TFService service;
    int openReturn;
    TFConnection connection;
    std::string events;
};

void PrintTo(const ServiceFailure& c, std::ostream* os) {
    *os << c.name;
}

class ReadTemperaturesServiceTest : public testing::TestWithParam<ServiceFailure> {};

TEST_P(ReadTemperaturesServiceTest, YieldsTheZeroedRecord) {
    FakeSMCController controller;
    // A readable key is present, so the zeros below can only come from the failed connection.
    controller.add({.key = "TC0P", .bytes = sp78(45.5)});
    controller.service = GetParam().service;
    controller.openReturn = GetParam().openReturn;
    controller.connectionToGive = GetParam().connection;
    const TallyforgeTemperatures t = TFReadTemperaturesFrom(controller);
    EXPECT_EQ(t.hasCPU, 0);
    EXPECT_EQ(t.hasGPU, 0);
    EXPECT_EQ(t.cpuCelsius, 0.0);
    EXPECT_EQ(t.gpuCelsius, 0.0);
    EXPECT_EQ(controller.events, GetParam().events);
}

// Without a service there is nothing to open or release. Once one was matched, it is released even
// if the open is refused. A connection of 0 counts as a failure despite the success code, and
// neither failed open is followed by a close or a key read.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReadTemperaturesServiceTest,
    testing::Values(ServiceFailure{"noService", 0, kTFReturnSuccess, 42, "match"},
                    ServiceFailure{"openRefused", 7, -536870174, 42, "match open release"},
                    ServiceFailure{"openGivesNoConnection", 7, kTFReturnSuccess, 0, "match open release"}),
    [](const testing::TestParamInfo<ServiceFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::native
