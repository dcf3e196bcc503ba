/*
 * Checks the comparison of data read back from storage with the repeating block that was written
 * there. The first tests work on buffers in memory; the fixture then writes a real file, which
 * each test reads back as it is, alters, shortens or removes. A file check answers on two levels
 * that must be tested in turn: the outer result says whether the file could be read, the inner one
 * whether its bytes matched.
 */
#include "workloads/storage/read_back_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <vector>

#include "platform/aligned_buffer.h"
#include "platform/file_descriptor.h"
#include "storage_test_support.h"
#include "workloads/storage/sequential_io.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/test_pattern.h"

namespace tallyforge::BenchmarkRunner {
namespace {

std::vector<std::byte> patternBlock(std::size_t size, TestPattern pattern) {
    std::vector<std::byte> block(size);
    fillTestPattern(block, pattern);
    return block;
}

// `count` bytes of `block` repeated from file offset `offset`.
std::vector<std::byte> repeated(std::span<const std::byte> block, std::uint64_t offset, std::size_t count) {
    std::vector<std::byte> bytes(count);
    // The phase comes from the file offset, so a read may begin in mid-block and wrap. The block
    // must not be empty, or the remainder has a zero divisor.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = block[(offset + i) % block.size()];
    return bytes;
}

TEST(RepeatedBlockCheck, AcceptsTheBlockAtAnyPhaseAndNamesTheRequestThatDiffers) {
    const auto block = patternBlock(8192, kRealSpeedPattern);
    // With a block of 8,192 bytes these cover a start on a block boundary (0 and 40,960), a start
    // halfway in, a long read that crosses two boundaries, and a single byte at phase 1.
    const struct {
        std::uint64_t offset;
        std::size_t length;
    } reads[] = {{0, 8192}, {40'960, 8192}, {4096, 8192}, {100, 20'000}, {24'577, 1}};
    for (const auto& r : reads) {
        auto bytes = repeated(block, r.offset, r.length);
        EXPECT_TRUE(checkRepeatedBlock(bytes, r.offset, block)) << r.offset;
        // Damaging the last byte shows that the check reaches the end of the read. The 20,000 byte
        // case must name byte 19,999, while the error's offset stays at the start of the request.
        bytes.back() ^= std::byte{0x10};
        const KnownAnswer answer = checkRepeatedBlock(bytes, r.offset, block);
        ASSERT_FALSE(answer) << r.offset;
        EXPECT_EQ(answer.error().kind, AnswerMismatch::Kind::readBack);
        EXPECT_EQ(answer.error().offset, r.offset);
        EXPECT_EQ(answer.error().detail, "byte " + groupedDigits(r.length - 1) +
                                             " of the block read at offset " + groupedDigits(r.offset));
    }
}

TEST(RepeatedBlockCheck, TheOtherPatternIsNotWhatWasWritten) {
    const auto written = patternBlock(4096, kSequentialPattern);
    EXPECT_FALSE(checkRepeatedBlock(patternBlock(4096, kRealSpeedPattern), 0, written));
}

// The prefill repeats an 8 MiB block, the write phases put the first 4 KiB of the same pattern at
// 4 KiB offsets: away from the prefill block's start the two differ, and either is right.
TEST(RandomReadCheck, TakesThePrefillOrTheWriteBlockAndNothingElse) {
    const auto prefill = patternBlock(65'536, kSequentialPattern);
    const auto write = patternBlock(static_cast<std::size_t>(kRandomAccessSize), kSequentialPattern);
    const std::uint64_t offset = 12'288;  // the fourth 4 KiB block
    const auto prefilled = repeated(prefill, offset, write.size());
    // Were the two equal at this offset, the checks below could not show that both sources are
    // accepted.
    ASSERT_NE(prefilled, write);
    EXPECT_TRUE(checkRandomRead(prefilled, offset, prefill, write));
    EXPECT_TRUE(checkRandomRead(write, offset, prefill, write));

    for (auto bytes : {prefilled, write}) {
        // The loop works on copies, and one flipped bit must leave a block that matches neither
        // source.
        bytes[777] ^= std::byte{1};
        const KnownAnswer answer = checkRandomRead(bytes, offset, prefill, write);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().offset, offset);
    }
}

// The storage tests' fault: one block of the file changes between the write and the read,
// through a second descriptor.
class RepeatedFileTest : public ::testing::Test {
protected:
    static constexpr std::int64_t blockSize = 1 << 20;
    static constexpr std::int64_t fileSize = 6 * blockSize;

    testing::TestDirectory directory;
    // Initialised from directory, so it has to be declared after it.
    std::filesystem::path file = directory.path() / "read-back.bin";
    std::vector<std::byte> block = patternBlock(static_cast<std::size_t>(blockSize), kRealSpeedPattern);

    void SetUp() override {
        // The write bypasses the page cache where it can, which wants an aligned buffer.
        auto aligned = AlignedBuffer::allocate(block.size(), kSequentialBufferAlignment);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test reads a file
        // that was not fully written.
        ASSERT_TRUE(aligned);
        std::copy(block.begin(), block.end(), aligned->data());
        auto written =
            performSequentialWrite(std::stop_token{}, file, fileSize, blockSize, aligned->data(), 0.0);
        ASSERT_TRUE(written) << written.error().description;
    }

    void overwrite(std::uint64_t offset, std::span<const std::byte> bytes) const {
        FileDescriptor second(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(second);
        ASSERT_EQ(::pwrite(second.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
        // Pushes the change out to the device, so a read that bypasses the page cache sees it too.
        ASSERT_EQ(::fsync(second.get()), 0);
    }
};

TEST_F(RepeatedFileTest, WhatWasWrittenReadsBack) {
    const auto verified = verifyRepeatedFile(file, fileSize, block);
    ASSERT_TRUE(verified) << verified.error().description;
    EXPECT_TRUE(*verified);
}

TEST_F(RepeatedFileTest, AChangedBlockIsNamedByItsOffset) {
    const std::uint64_t changedBlock = 4 * blockSize;
    std::vector<std::byte> changed(block.begin(), block.begin() + 4096);
    changed[123] ^= std::byte{0x80};
    // The damage starts 8,192 bytes into the fifth block, at 4,202,496, yet the mismatch must be
    // reported at 4,194,304, where that 1 MiB block begins.
    overwrite(changedBlock + 8192, changed);

    const auto verified = verifyRepeatedFile(file, fileSize, block);
    ASSERT_TRUE(verified) << verified.error().description;
    ASSERT_FALSE(*verified);
    EXPECT_EQ(verified->error().offset, changedBlock);
    EXPECT_EQ(mismatchText(BenchmarkID::ssdRealSpeed, verified->error()),
              "SSD Real Speed: the data read back at offset 4,194,304 differs from what was written");
}

TEST_F(RepeatedFileTest, AShortFileDiffersAtItsEnd) {
    // Five of the six blocks remain while the check still expects six. The missing data counts as
    // a mismatch at 5,242,880, not as a read error.
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(fileSize - blockSize));
    const auto verified = verifyRepeatedFile(file, fileSize, block);
    ASSERT_TRUE(verified) << verified.error().description;
    ASSERT_FALSE(*verified);
    EXPECT_EQ(verified->error().offset, static_cast<std::uint64_t>(fileSize - blockSize));
}

TEST_F(RepeatedFileTest, AMissingFileIsAnErrorNotADifference) {
    std::filesystem::remove(file);
    const auto verified = verifyRepeatedFile(file, fileSize, block);
    // Here the outer result fails, so there is no inner answer to look at.
    ASSERT_FALSE(verified);
    EXPECT_FALSE(verified.error().description.empty());
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
