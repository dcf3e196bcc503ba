/*
 * Builds PNG files in memory and checks how insertTextChunk and readTextChunk treat them, sound or
 * damaged. The helpers stack up: bigEndian writes the number fields, chunk frames data with its
 * length, type and CRC, and tinyPNG joins three such chunks behind the signature. The tests then
 * splice a chunk in right after IHDR, flip or cut bytes, and compare the text read back or the
 * error value. Many offsets rest on tinyPNG's layout: 8 bytes of signature and 25 of IHDR, so the
 * next chunk starts at 33.
 */
#include "platform/png_text_chunk.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyforge::png {
namespace {

// PNG stores its numbers with the most significant byte first: 13 becomes 00 00 00 0D.
std::string bigEndian(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFU));
    return out;
}

// The length counts the data alone, while the CRC covers type and data but not the length. A chunk
// is thus 12 bytes longer than its data.
std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

const std::string kSignature{"\x89PNG\r\n\x1a\n", 8};

// A sound 1 x 1 grey PNG (its IDAT is a real zlib stream of the one scanline).
std::string tinyPNG() {
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end. 4 + 4 + 5
    // gives the 13 data bytes of IHDR on which the offsets below rest.
    const std::string header = bigEndian(1) + bigEndian(1) + std::string("\x08\x00\x00\x00\x00", 5);
    const std::string pixels("\x78\x01\x63\x60\x00\x00\x00\x02\x00\x01", 10);
    return kSignature + chunk("IHDR", header) + chunk("IDAT", pixels) + chunk("IEND", "");
}

TEST(PNGTextChunkTest, CRCMatchesTheStandardCheckValues) {
    // The published check value of CRC-32; the one below is the CRC found in a PNG's IEND chunk,
    // which has a type but no data.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
    EXPECT_EQ(crc32("IEND"), 0xAE426082U);
}

TEST(PNGTextChunkTest, RoundTripPlacesTheChunkAfterIHDRAndKeepsTheRest) {
    const std::string png = tinyPNG();
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the next letter, e, is one. The bytes above 0x7F show that UTF-8 text comes back unchanged.
    const std::string text =
        "{\"totalScore\": 12.5, \"name\": \"Gr\xC3\xBC\xC3\x9F"
        "e\"}";
    const auto written = insertTextChunk(png, "Tallyforge", text);
    ASSERT_TRUE(written.has_value());
    // Signature, then length, type and CRC of IHDR, then its 13 data bytes: 33.
    const std::size_t afterHeader = 8 + 12 + 13;
    EXPECT_EQ(written->substr(0, afterHeader), png.substr(0, afterHeader));
    // The first 4 bytes of the new chunk are its length, so the type starts after them.
    EXPECT_EQ(written->substr(afterHeader + 4, 4), "iTXt");
    // Counted from the end, so the check does not depend on the size of the inserted chunk.
    EXPECT_EQ(written->substr(written->size() - (png.size() - afterHeader)), png.substr(afterHeader));

    const auto read = readTextChunk(*written, "Tallyforge");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, text);
    // A sound file without the wanted keyword is missing, not malformed, even though it holds
    // another text chunk.
    EXPECT_EQ(readTextChunk(*written, "Other").error(), TextChunkError::missing);
}

TEST(PNGTextChunkTest, ReadsAnEmptyTextAndSkipsOtherTextChunks) {
    std::string png = tinyPNG();
    // Keyword, zero byte, two flag bytes, language, translated keyword and text: 7 + 1 + 2 + 3 + 5
    // + 5 = 23. Language and translated keyword are filled in here, so the reader has to step over
    // them to reach "hello".
    const std::string other = chunk("iTXt", std::string("Comment\0\0\0en\0Note\0hello", 23));
    png.insert(8 + 25, other);
    const auto written = insertTextChunk(png, "Tallyforge", "");
    ASSERT_TRUE(written.has_value());
    // An empty text is a value and must not be confused with a missing chunk.
    EXPECT_EQ(readTextChunk(*written, "Tallyforge").value(), "");
    EXPECT_EQ(readTextChunk(*written, "Comment").value(), "hello");
}

TEST(PNGTextChunkTest, EveryTruncationIsAnErrorNeverACrash) {
    const std::string full = insertTextChunk(tinyPNG(), "Tallyforge", std::string(300, 'x')).value();
    // The 5 are the zero byte after the keyword, two flag bytes and the zero bytes that end the
    // empty language and translated keyword. The sum is 360, the offset just past the text chunk's
    // CRC.
    const std::size_t textEnd = 8 + 25 + 12 + std::string_view("Tallyforge").size() + 5 + 300;
    for (std::size_t size = 0; size < full.size(); ++size) {
        const auto read = readTextChunk(full.substr(0, size), "Tallyforge");
        // Sizes 0 to 32 cut the signature or IHDR. From 33 to 359 the file runs out before the
        // text chunk is whole, and from 360 on the text is expected even though IEND is cut or
        // gone.
        if (size < 8 + 12 + 13) {
            EXPECT_EQ(read.error(), TextChunkError::notPNG) << size;
        } else if (size < textEnd) {
            // Cut inside the text chunk: it is damaged.
            ASSERT_FALSE(read.has_value()) << size;
            EXPECT_EQ(read.error(), TextChunkError::malformed) << size;
        } else {
            // The whole text chunk, CRC checked, came before the cut.
            EXPECT_EQ(read.value_or(""), std::string(300, 'x')) << size;
        }
    }
}

// The name becomes the end of the test's name, where googletest takes only letters, digits and
// underscores.
struct BrokenCase {
    const char* name;
    std::string bytes;
    TextChunkError error;
};

class PNGTextChunkBrokenTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(PNGTextChunkBrokenTest, GivesTheErrorValue) {
    const auto read = readTextChunk(GetParam().bytes, "Tallyforge");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), GetParam().error);
}

// Takes the raw data of an iTXt chunk, so that cases can break its inner fields while length and
// CRC still fit.
std::string withText(const std::string& data) {
    std::string png = tinyPNG();
    png.insert(8 + 25, chunk("iTXt", data));
    return png;
}

// The byte is changed after the chunk was built, so the stored CRC no longer fits, while length,
// type and keyword stay as they were.
std::string withBadCRC() {
    std::string png = insertTextChunk(tinyPNG(), "Tallyforge", "{}").value();
    png[8 + 25 + 8 + 12] ^= 1;  // one bit of the text
    return png;
}

// Added up in 32 bits, 33 + 12 + 0xFFFFFFF0 would wrap to 29 and seem to lie inside the file. The
// length has to be held against the bytes that are left.
std::string withHugeLength() {
    std::string png = tinyPNG();
    png.insert(8 + 25, bigEndian(0xFFFFFFF0U) + "iTXt" + "Tallyforge");
    return png;
}

// NoTextChunk and NoIEND differ only in the last 12 bytes, the empty IEND chunk: a search that
// reaches IEND ends as missing, one that runs out of bytes as malformed. The strings with zero
// bytes carry their length, or they would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, PNGTextChunkBrokenTest,
    testing::Values(
        BrokenCase{"Empty", "", TextChunkError::notPNG},
        BrokenCase{"JPEG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 16),
                   TextChunkError::notPNG},
        BrokenCase{"SignatureOnly", kSignature, TextChunkError::notPNG},
        BrokenCase{"FirstChunkNotIHDR", kSignature + chunk("IEND", ""), TextChunkError::notPNG},
        BrokenCase{"NoTextChunk", tinyPNG(), TextChunkError::missing},
        BrokenCase{"NoIEND", tinyPNG().substr(0, tinyPNG().size() - 12), TextChunkError::malformed},
        BrokenCase{"WrongCRC", withBadCRC(), TextChunkError::malformed},
        BrokenCase{"LengthPastTheEnd", withHugeLength(), TextChunkError::malformed},
        BrokenCase{"NoKeywordEnd", withText("Tallyforge"), TextChunkError::malformed},
        BrokenCase{"EmptyKeyword", withText(std::string("\0\0\0\0\0x", 6)), TextChunkError::malformed},
        BrokenCase{"NoFlags", withText(std::string("Tallyforge\0", 11)), TextChunkError::malformed},
        BrokenCase{"NoLanguageEnd", withText(std::string("Tallyforge\0\0\0en", 15)),
                   TextChunkError::malformed},
        BrokenCase{"Compressed", withText(std::string("Tallyforge\0\1\0\0\0x", 16)),
                   TextChunkError::malformed}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(PNGTextChunkTest, InsertRefusesWhatIsNotAPNGAndABadKeyword) {
    EXPECT_EQ(insertTextChunk("GIF89a", "Tallyforge", "{}").error(), TextChunkError::notPNG);
    // The signature is right here, but the first chunk is not IHDR, so there is no place to insert
    // after.
    EXPECT_EQ(insertTextChunk(kSignature + chunk("IDAT", "x"), "Tallyforge", "{}").error(),
              TextChunkError::notPNG);
    EXPECT_EQ(insertTextChunk(tinyPNG(), "", "{}").error(), TextChunkError::malformed);
    // A PNG keyword has 1 to 79 bytes, so 80 is the first length that is too long.
    EXPECT_EQ(insertTextChunk(tinyPNG(), std::string(80, 'k'), "{}").error(), TextChunkError::malformed);
}

}  // namespace
}  // namespace tallyforge::png
