/*
 * Runs the hwmon-backed SMC service against fixture directory trees, at two levels. The tree suite
 * reads temperatures through TFReadTemperaturesAt and checks the final figures, while the service
 * tests speak the key protocol directly: match, open, ask for key info, read bytes, close. One
 * last test reads the machine it runs on, so it can check only flags and ranges.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "native/hwmon_smc_service.h"
#include "native/smc_reader.h"

namespace tallyforge::native {
namespace {

std::string fixture(const std::string& name) {
    return std::string(TALLYFORGE_TEST_DATA_DIR) + "/fixtures/" + name;
}

// A flag of 0 goes with a temperature of 0. The name becomes part of the generated test name, so
// it must be unique and hold only letters, digits and underscores.
struct TreeCase {
    const char* name;  // fixture tree, also the case name
    int hasCPU;
    double cpu;
    int hasGPU;
    double gpu;
};

// GoogleTest finds this by argument-dependent lookup and prints the tree's name in place of the
// struct's raw bytes.
void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

class HwmonTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(HwmonTreeTest, ReadsTheHottestValidSensors) {
    const TreeCase& c = GetParam();
    const std::string root = fixture(c.name);
    const TallyforgeTemperatures t = TFReadTemperaturesAt(root.c_str());
    EXPECT_EQ(t.hasCPU, c.hasCPU);
    EXPECT_DOUBLE_EQ(t.cpuCelsius, c.cpu);
    EXPECT_EQ(t.hasGPU, c.hasGPU);
    EXPECT_DOUBLE_EQ(t.gpuCelsius, c.gpu);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HwmonTreeTest,
    testing::Values(
        // Package sensors only (not cores), the hottest plausible one; a stuck 200 C package
        // does not hide the good ones.
        TreeCase{"coretemp", 1, 51.5, 0, 0},
        // Tdie wins over the offset Tctl.
        TreeCase{"k10temp", 1, 43.0, 0, 0},
        // amdgpu "edge", not junction or memory; zenpower with only Tctl.
        TreeCase{"amdgpu", 1, 61.25, 1, 55.0},
        // Keys answered by their own labels; TC0E reads 150 C and is rejected by the reader.
        TreeCase{"applesmc", 1, 52.0, 1, 60.25},
        // The x86 package thermal zone (no hwmon device) and an unlabelled nouveau sensor.
        TreeCase{"thermal", 1, 47.0, 1, 38.0}, TreeCase{"broken", 0, 0, 0, 0}, TreeCase{"empty", 0, 0, 0, 0},
        TreeCase{"missing", 0, 0, 0, 0}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

struct Reply {
    int rc;
    TFSMCKeyData record;
};

// Sends one request built from the key and command. The defaults suit a key info request; a byte
// read also has to pass the size that key info reported, and a different selector can be given to
// test its rejection.
Reply call(HwmonSMCService& service, TFConnection connection, const char* key, std::uint8_t command,
           std::uint32_t size = 0, std::uint32_t selector = kTFSMCSelector) {
    TFSMCKeyData input{};
    // Clears padding bytes too, which the braces above do not promise.
    std::memset(&input, 0, sizeof input);
    input.key = TFEncodeSMCKey(key);
    input.command = command;
    input.dataSize = size;
    Reply reply{};
    std::size_t outputSize = sizeof reply.record;
    reply.rc =
        service.callStructMethod(connection, selector, &input, sizeof input, &reply.record, &outputSize);
    return reply;
}

TEST(HwmonSMCServiceTest, AnswersTheProtocolForMappedAndLabelledKeys) {
    const std::string root = fixture("applesmc");
    HwmonSMCService service(root.c_str());
    const TFService handle = service.matchService();
    // Fatal checks from here to the open, since the requests below need a live connection.
    ASSERT_NE(handle, 0u);
    TFConnection connection = 0;
    ASSERT_EQ(service.openService(handle, &connection), kTFReturnSuccess);
    ASSERT_NE(connection, 0u);

    Reply info = call(service, connection, "TC0P", kTFSMCReadKeyInfo);
    ASSERT_EQ(info.rc, kTFReturnSuccess);
    EXPECT_EQ(info.record.result, kTFSMCResultSuccess);
    EXPECT_EQ(info.record.dataSize, 2u);
    char type[5];
    TFDecodeSMCType(info.record.dataType, type);
    EXPECT_STREQ(type, "sp78");
    Reply bytes = call(service, connection, "TC0P", kTFSMCReadBytes, 2);
    ASSERT_EQ(bytes.rc, kTFReturnSuccess);
    EXPECT_EQ(bytes.record.result, kTFSMCResultSuccess);
    // The high byte is the whole degrees and the low byte counts 256ths: 0x2D is 45 and 0x80 is
    // 128/256, which gives 45.5.
    EXPECT_EQ(bytes.record.bytes[0], 0x2D);  // 45.5 in 8.8
    EXPECT_EQ(bytes.record.bytes[1], 0x80);

    // A value 8.8 cannot hold goes as a float, so the reader sees it and rejects it.
    info = call(service, connection, "TC0E", kTFSMCReadKeyInfo);
    // 150 C times 256 is 38400, above the 32767 that a signed 16-bit value can hold, so the
    // four-byte type is announced.
    TFDecodeSMCType(info.record.dataType, type);
    EXPECT_STREQ(type, "flt ");
    EXPECT_EQ(info.record.dataSize, 4u);

    // No such key: the call goes through, the controller says no.
    EXPECT_EQ(call(service, connection, "TC0F", kTFSMCReadKeyInfo).record.result, kTFSMCResultKeyNotFound);
    // The key info above announced two bytes, so asking for four is refused inside the reply, as
    // is the unknown command after it. A wrong selector instead fails the call itself.
    EXPECT_EQ(call(service, connection, "TC0P", kTFSMCReadBytes, 4).record.result, kTFSMCResultError);
    EXPECT_EQ(call(service, connection, "TC0P", 7).record.result, kTFSMCResultError);
    EXPECT_EQ(call(service, connection, "TC0P", kTFSMCReadKeyInfo, 0, 3).rc, kTFReturnBadArgument);

    TFConnection second = 0;
    // The service allows one open connection at a time, even through the same handle.
    EXPECT_EQ(service.openService(handle, &second), kTFReturnBusy);
    service.releaseService(handle);
    service.closeConnection(connection);
    // The old connection number must stop working once closed, and that is reported by the return
    // code, not by a result in the record.
    EXPECT_EQ(call(service, connection, "TC0P", kTFSMCReadKeyInfo).rc, kTFReturnNotOpen);
}

TEST(HwmonSMCServiceTest, MappedSensorsAnswerTheFirstKeyOfEachListAsFloats) {
    const std::string root = fixture("amdgpu");
    HwmonSMCService service(root.c_str());
    TFConnection connection = 0;
    ASSERT_EQ(service.openService(service.matchService(), &connection), kTFReturnSuccess);
    // This tree reads 61.25 and 55.0, which 8.8 could hold, so the float type here does not come
    // from the range of the value.
    for (const char* key : {"TC0P", "TG0P"}) {
        const Reply info = call(service, connection, key, kTFSMCReadKeyInfo);
        EXPECT_EQ(info.record.result, kTFSMCResultSuccess) << key;
        char type[5];
        TFDecodeSMCType(info.record.dataType, type);
        EXPECT_STREQ(type, "flt ") << key;
    }
    // One sensor answers under one key: the other names tried for it are not found.
    EXPECT_EQ(call(service, connection, "TC0D", kTFSMCReadKeyInfo).record.result, kTFSMCResultKeyNotFound);
    EXPECT_EQ(call(service, connection, "TG0D", kTFSMCReadKeyInfo).record.result, kTFSMCResultKeyNotFound);
    service.closeConnection(connection);
}

TEST(HwmonSMCServiceTest, NoSensorClassesMeansNoService) {
    const std::string root = fixture("empty");
    HwmonSMCService service(root.c_str());
    // Zero is the "no service" handle, which the tests above rule out before they go on.
    EXPECT_EQ(service.matchService(), 0u);
}

TEST(ReadTemperaturesTest, LiveEntryReportsOnlyFlaggedValues) {
    const TallyforgeTemperatures t = TallyforgeReadTemperatures();
    EXPECT_TRUE(t.hasCPU == 0 || t.hasCPU == 1);
    EXPECT_TRUE(t.hasGPU == 0 || t.hasGPU == 1);
    if (t.hasCPU == 0) {
        // Without its flag a temperature must be exactly zero; with it, the value must lie
        // strictly between -40 and 140.
        EXPECT_EQ(t.cpuCelsius, 0.0);
    } else {
        EXPECT_TRUE(t.cpuCelsius > -40.0 && t.cpuCelsius < 140.0);
    }
    if (t.hasGPU == 0) {
        EXPECT_EQ(t.gpuCelsius, 0.0);
    } else {
        EXPECT_TRUE(t.gpuCelsius > -40.0 && t.gpuCelsius < 140.0);
    }
}

}  // namespace
}  // namespace tallyforge::native
