/*
 * Runs the sequential write and read series against real files and checks the passes, bytes, flags
 * and errors they return. Most tests share a fixture that supplies a new directory and one aligned
 * block of pattern data; the write series sends that block out again and again, and the read
 * series gets the same memory as its destination. A read therefore needs a file that an earlier
 * write in the same test put there. The two cache tests do without the fixture, because the
 * uncached flag depends on the file system that holds the file, so they choose the place
 * themselves.
 */
#include "workloads/storage/sequential_io.h"

#include <gtest/gtest.h>

#include "platform/aligned_buffer.h"
#include "storage_test_support.h"
#include "workloads/storage/test_pattern.h"

namespace tallyforge::BenchmarkRunner {
namespace {

using testing::kMiB;
using testing::TestDirectory;

constexpr double kForever = 1e9;  // a target never reached: the pass limits decide

// GoogleTest builds a new fixture object for each test, so no file or buffer content carries over
// from one test to the next.
class SequentialSeriesTest : public ::testing::Test {
protected:
    // The allocation sits here and not in a constructor because ASSERT_TRUE returns from the
    // function, which a constructor does not permit. When it fails, GoogleTest skips the test
    // body, so no test runs with an empty buffer.
    void SetUp() override {
        auto allocated = AlignedBuffer::allocate(kMiB, kSequentialBufferAlignment);
        ASSERT_TRUE(allocated.has_value());
        buffer = std::move(*allocated);
        fillTestPattern(buffer.span(), kRealSpeedPattern);
    }
    std::vector<char> contents() const { return testing::readFile(file); }

    // Must stay above `file`, whose initializer calls path() on it: members are initialized in the
    // order of their declaration.
    TestDirectory directory;
    std::filesystem::path file = directory.path() / "real-disk-speed.bin";
    AlignedBuffer buffer;
};

TEST_F(SequentialSeriesTest, WritesThePatternBlockByBlockAndReadsItBack) {
    const std::int64_t size = 2 * kMiB + kMiB / 2;  // two whole blocks and a half one
    // The empty braces are a default stop token, which can never report a stop, so just the pass
    // limit ends this series.
    auto written = performSequentialWrite({}, file, size, kMiB, buffer.data(), kForever);
    ASSERT_TRUE(written.has_value()) << written.error().description;
    EXPECT_EQ(written->passes, kMaxWritePasses);
    // The byte total adds up over the passes, while the file keeps the length of one pass: 2.5 MiB
    // remain on disk however many passes ran.
    EXPECT_EQ(written->bytes, kMaxWritePasses * size);
    EXPECT_GT(written->seconds, 0);

    // Every pass starts from an empty file, so it holds exactly one pass of blocks.
    const auto data = contents();
    // Has to be a fatal check: the loop below indexes up to `size`, and a shorter file would send
    // std::equal past the end of `data`.
    ASSERT_EQ(static_cast<std::int64_t>(data.size()), size);
    const auto* block = reinterpret_cast<const char*>(buffer.data());
    for (std::int64_t offset = 0; offset < size; offset += kMiB) {
        // At offset 2 MiB just 512 KiB are left, so the last comparison covers the first half of
        // the block. Each comparison starts at the block's beginning because the pattern restarts
        // with every block.
        const auto length = std::min(kMiB, size - offset);
        ASSERT_TRUE(std::equal(block, block + length, data.begin() + offset)) << offset;
    }

    auto read = performSequentialRead({}, file, size, kMiB, buffer.data(), kForever);
    ASSERT_TRUE(read.has_value()) << read.error().description;
    EXPECT_EQ(read->passes, kMaxReadPasses);
    EXPECT_EQ(read->bytes, kMaxReadPasses * size);
}

TEST_F(SequentialSeriesTest, StopsAfterOnePassOnceTheTargetIsReached) {
    // A target of zero seconds is met by whatever time the first pass took. The result is one pass
    // and not none, so the target is weighed after a pass.
    auto written = performSequentialWrite({}, file, kMiB, kMiB, buffer.data(), 0.0);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->passes, 1);
    auto read = performSequentialRead({}, file, kMiB, kMiB, buffer.data(), 0.0);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->passes, 1);
    EXPECT_EQ(read->bytes, kMiB);
}

TEST_F(SequentialSeriesTest, AShortFileEndsEachReadPassAtItsEnd) {
    ASSERT_TRUE(performSequentialWrite({}, file, 3 * kMiB, kMiB, buffer.data(), 0.0).has_value());
    // Asks for 4 MiB from a file of 3 MiB. Each pass meets the end of the file after three blocks,
    // still counts as a pass, and adds 3 MiB to the total instead of the 4 MiB requested.
    auto read = performSequentialRead({}, file, 4 * kMiB, kMiB, buffer.data(), kForever);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->passes, kMaxReadPasses);
    EXPECT_EQ(read->bytes, std::int64_t{kMaxReadPasses} * 3 * kMiB);
}

TEST_F(SequentialSeriesTest, ACancelledTaskRunsNoPassAndIsNoError) {
    std::stop_source source;
    source.request_stop();
    auto written = performSequentialWrite(source.get_token(), file, kMiB, kMiB, buffer.data());
    ASSERT_TRUE(written.has_value());
    // The flag is copied from the result itself since it varies with the file system under the
    // temporary directory; the comparison thus pins the other fields to zero.
    EXPECT_EQ((DiskSpeedPass{0, 0, 0, written->uncached}), *written);
    auto read = performSequentialRead(source.get_token(), file, kMiB, kMiB, buffer.data());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((DiskSpeedPass{0, 0, 0, read->uncached}), *read);
}

TEST_F(SequentialSeriesTest, AStopInsideAPassEndsTheSeriesWithoutCountingThatPass) {
    // Two requests per pass; the stop comes after the first request of the second pass.
    for (const bool write : {true, false}) {
        if (!write) {
            // The stopped write of the first round leaves a file cut short in its second pass. A
            // complete 2 MiB file is needed here, or the read passes would end after one block and
            // the request count would be wrong.
            ASSERT_TRUE(performSequentialWrite({}, file, 2 * kMiB, kMiB, buffer.data(), 0.0).has_value());
        }
        // A stop request cannot be withdrawn, so each round needs its own source.
        std::stop_source source;
        int requests = 0;
        const StorageProbe blocks = [&](StorageCheckpoint, std::int64_t) {
            // Requests 1 and 2 make up the first pass, and request 3 opens the second, which the
            // stop then cuts short.
            if (++requests == 3) source.request_stop();
        };
        auto series = write ? performSequentialWrite(source.get_token(), file, 2 * kMiB, kMiB, buffer.data(),
                                                     kForever, {}, {}, blocks)
                            : performSequentialRead(source.get_token(), file, 2 * kMiB, kMiB, buffer.data(),
                                                    kForever, {}, {}, blocks);
        ASSERT_TRUE(series.has_value()) << (write ? "write" : "read");
        EXPECT_EQ(requests, 3) << "no request after the stop";
        EXPECT_EQ(series->passes, 1);
        // Three blocks were transferred, but the third belongs to the unfinished pass, so 2 MiB
        // are reported and not 3.
        EXPECT_EQ(series->bytes, 2 * kMiB);
    }
}

TEST_F(SequentialSeriesTest, OpenFailuresCarryTheOperationAndTheSystemText) {
    struct Case {
        bool write;
        std::filesystem::path path;
        int code;
        std::string description;
    };
    // A write creates a missing file by itself, so its ENOENT case needs a missing parent
    // directory. For a read the missing file is enough.
    const Case cases[] = {
        {true, directory.path() / "missing" / "f.bin", ENOENT,
         "open for write failed: No such file or directory"},
        {true, directory.path(), EISDIR, "open for write failed: Is a directory"},
        {false, directory.path() / "missing.bin", ENOENT, "open for read failed: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto result = c.write ? performSequentialWrite({}, c.path, kMiB, kMiB, buffer.data())
                              : performSequentialRead({}, c.path, kMiB, kMiB, buffer.data());
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error(), (PosixError{c.code, c.description}));
    }
}

TEST(CacheBypassTest, GrantedOnADiskFileSystem) {
    // The build tree lives on the machine's disk, unlike a temporary directory that may be tmpfs.
    const std::filesystem::path here = std::filesystem::current_path();
    // Whether the cache can be bypassed is up to the file system, so elsewhere the expectations
    // below would say nothing about the series.
    if (!testing::onDiskFilesystem(here)) GTEST_SKIP() << here << " is not on ext4 or xfs";
    const TestDirectory directory(here);
    auto buffer = AlignedBuffer::allocate(kMiB, kSequentialBufferAlignment);
    ASSERT_TRUE(buffer.has_value());
    const auto file = directory.path() / "f.bin";
    auto written = performSequentialWrite({}, file, kMiB, kMiB, buffer->data(), 0.0);
    auto read = performSequentialRead({}, file, kMiB, kMiB, buffer->data(), 0.0);
    ASSERT_TRUE(written.has_value() && read.has_value());
    EXPECT_TRUE(written->uncached);
    EXPECT_TRUE(read->uncached);
}

TEST(CacheBypassTest, RefusedOnTmpfsWhereTheSeriesRunsBuffered) {
    auto volume = testing::SmallVolume::mount(testing::VolumeKind::tmpfs, 8 * kMiB);
    if (!volume) GTEST_SKIP() << "cannot mount tmpfs: " << volume.error();
    auto buffer = AlignedBuffer::allocate(kMiB, kSequentialBufferAlignment);
    ASSERT_TRUE(buffer.has_value());
    const auto file = volume->root() / "f.bin";
    // An odd size would be refused by a descriptor that really bypassed the cache.
    auto written = performSequentialWrite({}, file, kMiB + 1, kMiB, buffer->data(), 0.0);
    ASSERT_TRUE(written.has_value()) << written.error().description;
    auto read = performSequentialRead({}, file, kMiB + 1, kMiB, buffer->data(), 0.0);
    ASSERT_TRUE(read.has_value()) << read.error().description;
    EXPECT_FALSE(written->uncached);
    EXPECT_FALSE(read->uncached);
    // The total of 1048577 bytes shows that the one-byte tail was read as well.
    EXPECT_EQ(read->bytes, kMiB + 1);
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
