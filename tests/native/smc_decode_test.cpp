/*
 * Checks how raw SMC values turn into degrees Celsius and how four-character codes are packed into
 * integers. Each row of the case table carries a type, its bytes and the expected verdict; one
 * parameterised test feeds the row to TFDecodeSMCTemperature and checks either the temperature or
 * that the output stayed untouched. A separate test packs and unpacks keys and type names,
 * including the CPU and GPU key lists.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "native/smc_reader.h"

namespace tallyforge::native {
namespace {

// Shifting the bits puts the most significant byte first whatever the host's byte order: 45.25f is
// 0x42350000 and gives 42 35 00 00.
std::vector<std::uint8_t> floatBytes(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

struct DecodeCase {
    const char* name;
    // A std::string with an explicit length can hold a zero byte as its fourth character, which
    // one case needs.
    std::string type;  // exactly as it arrives: four characters
    std::vector<std::uint8_t> bytes;
    bool valid;
    double celsius;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, FollowsTheTypeTable) {
    const DecodeCase& c = GetParam();
    std::uint8_t bytes[32] = {};
    std::copy(c.bytes.begin(), c.bytes.end(), bytes);
    // Lies outside the accepted range, so no valid decode can produce it and a stray write shows.
    double celsius = -999.0;
    const bool valid =
        TFDecodeSMCTemperature(bytes, static_cast<std::uint32_t>(c.bytes.size()), c.type.c_str(), &celsius);
    EXPECT_EQ(valid, c.valid);
    if (c.valid) {
        EXPECT_DOUBLE_EQ(celsius, c.celsius);
    } else {
        EXPECT_EQ(celsius, -999.0) << "a rejected value must not be written";
    }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// sp78 is signed with 8 fraction bits: 0x2A80 is 10880, and over 256 that is 42.5. fpe2 has 2
// fraction bits: 0x0102 is 258, and over 4 that is 64.5. The limits -40 and 140 are themselves
// rejected, so cases sit exactly on them and just inside.
INSTANTIATE_TEST_SUITE_P(
    Types, DecodeTest,
    testing::Values(DecodeCase{"sp78Positive", "sp78", {0x2A, 0x80}, true, 42.5},
                    DecodeCase{"sp78Negative", "sp78", {0xFF, 0x80}, true, -0.5},
                    DecodeCase{"sp78LongerValue", "sp78", {0x2A, 0x40, 0x99}, true, 42.25},
                    DecodeCase{"sp78TooShort", "sp78", {0x2A}, false, 0},
                    DecodeCase{"fltValue", "flt ", floatBytes(45.25f), true, 45.25},
                    DecodeCase{"fltTooShort", "flt ", {0x42, 0x35, 0x00}, false, 0},
                    DecodeCase{"fltNaN", "flt ", floatBytes(kNaN), false, 0},
                    DecodeCase{"fltInfinite", "flt ", floatBytes(kInf), false, 0},
                    DecodeCase{"fltExactly140", "flt ", floatBytes(140.0f), false, 0},
                    DecodeCase{"fltExactlyMinus40", "flt ", floatBytes(-40.0f), false, 0},
                    DecodeCase{"fltJustBelow140", "flt ", floatBytes(139.75f), true, 139.75},
                    DecodeCase{"fltJustAboveMinus40", "flt ", floatBytes(-39.5f), true, -39.5},
                    DecodeCase{"fpe2", "fpe2", {0x00, 0xC8}, true, 50.0},
                    DecodeCase{"fpe2HighByte", "fpe2", {0x01, 0x02}, true, 64.5},
                    DecodeCase{"ui16", "ui16", {0x00, 0x2D}, true, 45.0},
                    DecodeCase{"ui16Exactly140", "ui16", {0x00, 0x8C}, false, 0},
                    DecodeCase{"si16Negative", "si16", {0xFF, 0xF6}, true, -10.0},
                    DecodeCase{"si16ExactlyMinus40", "si16", {0xFF, 0xD8}, false, 0},
                    DecodeCase{"si16OneByte", "si16", {0x2A}, false, 0},
                    DecodeCase{"typeIsCaseSensitive", "SP78", {0x2A, 0x80}, false, 0},
                    DecodeCase{"fltWithoutItsBlank", std::string("flt\0", 4), floatBytes(45.0f), false, 0},
                    DecodeCase{"unknownType", "ioft", {0x00, 0x00, 0x2D, 0x00}, false, 0}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(SMCCodeTest, KeysAndTypesAreBigEndianFourCharacterCodes) {
    EXPECT_EQ(TFEncodeSMCKey("TC0P"), 0x54433050u);
    EXPECT_EQ(TFEncodeSMCKey("flt "), 0x666C7420u);
    // A short key is padded, never read past its end.
    EXPECT_EQ(TFEncodeSMCKey("AB"), 0x41420000u);

    // Filled with a non-zero character, so the comparison holds only if the decoder writes the
    // terminator too.
    char type[5] = {'x', 'x', 'x', 'x', 'x'};
    TFDecodeSMCType(0x666C7420u, type);
    EXPECT_STREQ(type, "flt ");
    for (const char* key : kTFCPUKeys) {
        TFDecodeSMCType(TFEncodeSMCKey(key), type);
        EXPECT_STREQ(type, key);
    }
    for (const char* key : kTFGPUKeys) {
        TFDecodeSMCType(TFEncodeSMCKey(key), type);
        EXPECT_STREQ(type, key);
    }
}

}  // namespace
}  // namespace tallyforge::native
