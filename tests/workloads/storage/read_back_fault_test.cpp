/*
 * Runs the three SSD workloads through one parameterised fixture and checks that their
 * verification of the data read back works. Every case runs twice: once with no probe, where the
 * outcome must be ok, and once with a probe that flips a bit in the test file after it is written,
 * where the outcome must fail and name the block. The workload calls the probe through its
 * testFileWritten option, so the change lands between its write and its read. For the random
 * workload the changed block has to be one the timed writes do not touch, so it is worked out in
 * advance from the same offset generator.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/known_answer.h"
#include "platform/file_descriptor.h"
#include "storage_test_support.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"

namespace tallyforge::BenchmarkRunner {
namespace {

using testing::kMiB;
using testing::TestDirectory;

// Four requests of kBlock, so a change in the third has untouched blocks on both sides, and a
// wrong offset in the message would show.
constexpr std::int64_t kFile = 4 * kMiB;
constexpr std::int64_t kBlock = kMiB;
// Large enough that the 2048 writes of a phase leave most 4 KiB blocks as the prefill wrote them.
constexpr std::int64_t kRandomFile = 64 * kMiB;

// Changes one byte of the test file through a second descriptor, made durable, between the
// write and the read.
TestFileProbe changeOneByteAt(std::uint64_t offset) {
    // The offset is captured by value because the probe runs long after this function has
    // returned. The ASSERT macros return from the lambda alone: a failure marks the test as failed
    // but does not stop the workload that called the probe.
    return [offset](const std::filesystem::path& file) {
        FileDescriptor second(::open(file.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(second);
        std::byte byte{};
        ASSERT_EQ(::pread(second.get(), &byte, 1, static_cast<off_t>(offset)), 1);
        // Flipping a bit changes the byte whatever the pattern holds there; storing a fixed value
        // could match the old one and change nothing.
        byte ^= std::byte{0x04};
        ASSERT_EQ(::pwrite(second.get(), &byte, 1, static_cast<off_t>(offset)), 1);
        ASSERT_EQ(::fsync(second.get()), 0);
    };
}

// One workload with the change made to its file. Each workload has its own options type, so run
// hides that behind a common signature and the tests need not know which one they drive.
struct ReadBackCase {
    const char* name;
    std::function<BenchmarkOutcome(const std::filesystem::path& base, TestFileProbe probe)> run;
    const char* title;
    // Lies inside the block that starts at blockRead, not at its start: 2 MiB + 4321 is byte
    // 2101473, while the failure must name 2097152.
    std::uint64_t changedByte;
    std::uint64_t blockRead;  // the offset the failure names
};

// SSD Random's write block lands at random offsets and would hide a change it overwrites: the
// first 4 KiB from 2 MiB on that the one write phase of a run with no target time leaves alone.
std::uint64_t blockTheRandomWritesMiss() {
    // A fresh generator for the same file size yields the same sequence as the run's own. The
    // reads of a cycle draw their offsets before the writes do, so those draws are thrown away
    // first; without that the set would hold the wrong offsets.
    RandomOffsets offsets(kRandomFile);
    for (std::int64_t i = 0; i < kRandomReadsPerPhase; ++i) (void)offsets.next();
    std::set<std::uint64_t> written;
    for (std::int64_t i = 0; i < kRandomWritesPerPhase; ++i) written.insert(offsets.next());
    // The start is a multiple of 4 KiB like the drawn offsets, so stepping by the access size
    // compares like with like. The search ends inside the file: 62 MiB hold 15872 such blocks, and
    // 2048 writes cannot cover them all.
    std::uint64_t block = 2 * kMiB;
    while (written.contains(block)) block += kRandomAccessSize;
    return block;
}

class ReadBackFault : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBackFault, WhatWasWrittenReadsBackAndTheRunScores) {
    const TestDirectory base;
    // The empty probe leaves the file as written. This is the control for the next test: a check
    // that rejected every file would pass there and fail here.
    const BenchmarkOutcome outcome = GetParam().run(base.path(), {});
    EXPECT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
}

TEST_P(ReadBackFault, AChangedBlockFailsThePassNamingItsOffset) {
    const TestDirectory base;
    const ReadBackCase& c = GetParam();
    const BenchmarkOutcome outcome = c.run(base.path(), changeOneByteAt(c.changedByte));
    EXPECT_EQ(outcome.status, OutcomeStatus::failed);
    // The whole text is compared, so both the title and the digit grouping of the offset are part
    // of what is fixed here.
    EXPECT_EQ(outcome.detail, std::string(c.title) + ": the data read back at offset " +
                                  groupedDigits(c.blockRead) + " differs from what was written");
    EXPECT_EQ(outcome.score, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tests, ReadBackFault,
    ::testing::Values(ReadBackCase{"sequential",
                                   [](const std::filesystem::path& base, TestFileProbe probe) {
                                       SSDSequentialOptions options;
                                       options.fileSize = kFile;
                                       options.blockSize = kBlock;
                                       options.temporaryDirectory = base;
                                       options.testFileWritten = std::move(probe);
                                       return runSSDSequential({}, options);
                                   },
                                   "SSD Sequential", 2 * kMiB + 4321, 2 * kMiB},  // the third 1 MiB request
                      ReadBackCase{"realSpeed",
                                   [](const std::filesystem::path& base, TestFileProbe probe) {
                                       SSDRealSpeedOptions options;
                                       options.fileSize = kFile;
                                       options.blockSize = kBlock;
                                       options.targetSeconds = 0.0;
                                       options.temporaryDirectory = base;
                                       options.testFileWritten = std::move(probe);
                                       return runSSDRealSpeed({}, options);
                                   },
                                   "SSD Real Speed", 2 * kMiB + 4321, 2 * kMiB},
                      ReadBackCase{"random",
                                   [](const std::filesystem::path& base, TestFileProbe probe) {
                                       SSDRandomOptions options;
                                       options.fileSize = kRandomFile;
                                       // A target of zero ends the run after one cycle.
                                       // blockTheRandomWritesMiss accounts for one write phase
                                       // only, so a longer run could overwrite the changed block
                                       // and hide the change.
                                       options.targetSeconds = 0.0;
                                       options.temporaryDirectory = base;
                                       options.testFileWritten = std::move(probe);
                                       return runSSDRandom({}, options);
                                   },
                                   "SSD Random", blockTheRandomWritesMiss() + 777,
                                   blockTheRandomWritesMiss()}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
