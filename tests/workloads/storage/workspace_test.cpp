/*
 * Checks the pieces the storage benchmarks are built from, one at a time: the choice of file size,
 * the error and outcome texts, the byte pattern, the rate text and the scratch directory.
 * Calculations and texts are compared with tables or fixed values. The cases that touch the disk
 * work in a fresh TestDirectory, so whatever lies in the way or is left over there comes from the
 * test itself. Several expected texts contain the system's own wording for an error number, such
 * as "Permission denied" for EACCES.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <regex>

#include "storage_test_support.h"
#include "workloads/storage/storage_outcomes.h"
#include "workloads/storage/storage_workspace.h"
#include "workloads/storage/test_pattern.h"

namespace tallyforge::BenchmarkRunner {
namespace {

using testing::TestDirectory;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

struct SizeCase {
    // Empty means that no capacity is known; the table expects the same 1 GiB for it as for 0
    // available bytes.
    std::optional<std::int64_t> available;
    std::int64_t expected = 0;
};

TEST(DiskSpeedFileSizeTest, ChoosesFromTheAvailableCapacity) {
    // The size steps up at 24, 48 and 96 GiB. The rows one byte below each step show that the
    // limit itself belongs to the larger size: 24 GiB - 1 gives 1 GiB, and 24 GiB gives 2 GiB.
    const SizeCase cases[] = {
        {std::nullopt, 1 * kGiB},  {0, 1 * kGiB},           {10 * kGiB, 1 * kGiB},
        {24 * kGiB - 1, 1 * kGiB}, {24 * kGiB, 2 * kGiB},   {48 * kGiB - 1, 2 * kGiB},
        {48 * kGiB, 4 * kGiB},     {95 * kGiB, 4 * kGiB},   {96 * kGiB - 1, 4 * kGiB},
        {96 * kGiB, 8 * kGiB},     {4096 * kGiB, 8 * kGiB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diskSpeedFileSize(c.available), c.expected)
            << (c.available ? std::to_string(*c.available) : "no value");
    }
}

TEST(DiskSpeedFileSizeTest, QueriesTheVolumeOrFailsWithTheSystemText) {
    const TestDirectory directory;
    auto size = diskSpeedFileSize(directory.path());
    ASSERT_TRUE(size.has_value()) << size.error().description;
    // The free space of the machine running the test is not known here, so each of the four sizes
    // in the table above is accepted.
    EXPECT_TRUE(*size == kGiB || *size == 2 * kGiB || *size == 4 * kGiB || *size == 8 * kGiB);

    auto missing = diskSpeedFileSize(directory.path() / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(missing.error().description, "statvfs failed: No such file or directory");
}

TEST(PosixFailureTest, CarriesErrnoAndTheSystemText) {
    // posixFailure takes its code from errno, so nothing that could change errno may come between
    // these two statements.
    errno = EACCES;
    const PosixError error = posixFailure("open for write");
    EXPECT_EQ(error.code, EACCES);
    EXPECT_EQ(error.description, "open for write failed: Permission denied");
}

// Golden bytes computed outside this code base from the generator's definition.
TEST(TestPatternTest, MatchesTheGeneratorDefinition) {
    std::vector<std::byte> sequential(8);
    std::vector<std::byte> realSpeed(8);
    fillTestPattern(sequential, kSequentialPattern);
    fillTestPattern(realSpeed, kRealSpeedPattern);
    const std::vector<int> expectedSequential = {0x05, 0x29, 0x69, 0x6b, 0x92, 0xcb, 0x86, 0x8b};
    const std::vector<int> expectedRealSpeed = {0xdb, 0x69, 0xf9, 0x18, 0xc3, 0x5e, 0x5f, 0x8d};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(std::to_integer<int>(sequential[i]), expectedSequential[i]) << i;
        EXPECT_EQ(std::to_integer<int>(realSpeed[i]), expectedRealSpeed[i]) << i;
    }
    // Restarted from the seed each time: a longer fill starts with the same bytes.
    std::vector<std::byte> longer(4096);
    fillTestPattern(longer, kSequentialPattern);
    EXPECT_TRUE(std::equal(sequential.begin(), sequential.end(), longer.begin()));
}

TEST(RateLineTest, SwitchesToGigabytesFrom1024) {
    struct Case {
        double rate = 0;
        MeasurementLine expected;
    };
    // The unit depends on the rate before rounding: 1023.6 is below 1024 and stays in MB/s
    // although it prints as "1024", while 1536 / 1024 gives "1.50" in GB/s.
    const Case cases[] = {
        {1536, {"Read", "1.50", "GB/s"}}, {812.4, {"Read", "812", "MB/s"}},
        {1024, {"Read", "1.00", "GB/s"}}, {1023.6, {"Read", "1024", "MB/s"}},
        {0, {"Read", "0", "MB/s"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rateLine("Read", c.rate), c.expected) << c.rate;
}

TEST(StorageFailureTest, IsTheFailedShapeWithPrefixAndDescription) {
    const BenchmarkOutcome outcome =
        storageFailure("SSD real speed test failed: ", "truncate failed: Invalid argument");
    EXPECT_EQ(outcome,
              BenchmarkOutcome::failed("SSD real speed test failed: truncate failed: Invalid argument"));
}

TEST(MakeTemporaryDirectoryTest, CreatesAPrivateUniquelyNamedDirectory) {
    const TestDirectory base;
    std::filesystem::path kept;
    {
        // Both directories are alive at the same time, so their names have to differ. The inner
        // scope then ends both lives before the checks for leftovers.
        auto first = makeTemporaryDirectory(base.path());
        auto second = makeTemporaryDirectory(base.path());
        ASSERT_TRUE(first.has_value()) << first.error().description;
        ASSERT_TRUE(second.has_value()) << second.error().description;
        EXPECT_NE(first->path(), second->path());
        EXPECT_EQ(first->path().parent_path(), base.path());
        // The fixed 4 and the [89AB] are the version and variant digits of a random UUID.
        // Lower-case hexadecimal digits would not match.
        const std::regex name(
            "Tallyforge-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
        EXPECT_TRUE(std::regex_match(first->path().filename().string(), name)) << first->path();
        struct stat st {};
        ASSERT_EQ(::stat(first->path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask drops the file-type bits and leaves the permissions, which must give access to
        // the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // This file makes the directory non-empty, so the check after the scope shows that the
        // contents go too; a bare rmdir would fail here.
        std::ofstream(first->path() / "random.bin") << "data";
        kept = first->path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

TEST(MakeTemporaryDirectoryTest, CreatesAMissingTemporaryDirectoryWithItsParents) {
    const TestDirectory base;
    // Neither level exists yet, so both have to be created before the scratch directory can go
    // inside.
    const std::filesystem::path missing = base.path() / "one" / "two";
    const testing::ScopedEnvironment tmpdir("TMPDIR", missing.c_str());
    auto scratch = makeTemporaryDirectory();
    ASSERT_TRUE(scratch.has_value()) << scratch.error().description;
    EXPECT_EQ(scratch->path().parent_path(), missing);
    EXPECT_TRUE(std::filesystem::is_directory(scratch->path()));
}

TEST(MakeTemporaryDirectoryTest, FailsWithTheSystemTextBesideARegularFile) {
    const TestDirectory base;
    const std::filesystem::path file = base.path() / "plain";
    std::ofstream(file) << "x";

    // Both name the file in the way.
    const std::string expected = "create directory \"" + file.string() + "\" failed: Not a directory";
    for (const auto& temporaryDirectory : {file, file / "sub"}) {
        auto scratch = makeTemporaryDirectory(temporaryDirectory);
        ASSERT_FALSE(scratch.has_value());
        // Comparing the whole PosixError checks the number and the text together.
        EXPECT_EQ(scratch.error(), (PosixError{ENOTDIR, expected}));
    }
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
