// Faults of the machine on real files: a full volume, a file-size limit, an unusable temporary
// directory. Each benchmark must fail with its own prefix and the system's text, and leave no
// scratch directory behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "storage_test_support.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"

namespace tallyforge::BenchmarkRunner {
namespace {

using testing::kMiB;

using Benchmark = testing::StorageBenchmark;

// Spells out the full prefix for each benchmark, so the outcome comparisons below check the exact
// wording. The word order differs for `random`, so the texts can't be built from one template.
std::string prefixOf(Benchmark benchmark) {
    switch (benchmark) {
        case Benchmark::sequential:
            return "SSD sequential test failed: ";
        case Benchmark::realSpeed:
            return "SSD real speed test failed: ";
        case Benchmark::random:
            return "Random SSD test failed: ";
    }
    return "";
}

// Each benchmark with a 32 MiB file in 1 MiB blocks and no time to spend.
BenchmarkOutcome run(Benchmark benchmark, std::optional<std::filesystem::path> base) {
    // 32 MiB exceeds both the 8 MiB limits and the 16 MiB ext4 volume used below, so the
    // full-volume cases must run out of room while writing.
    constexpr std::int64_t size = 32 * kMiB;
    switch (benchmark) {
        case Benchmark::sequential:
            // The settings are positional: the two other benchmarks take a time budget (0.0)
            // before the base directory, this one does not. Empty braces leave the optional hooks
            // unset.
            return runSSDSequential({}, {size, kMiB, std::move(base), {}, {}, {}, {}});
        case Benchmark::realSpeed:
            return runSSDRealSpeed({}, {size, kMiB, 0.0, std::move(base), {}, {}, {}, {}, {}});
        case Benchmark::random:
            return runSSDRandom({}, {size, kMiB, 0.0, std::move(base), {}, {}, {}});
    }
    return {};
}

// How the volume runs out: a small mounted file system, or (where mounting is not allowed) a
// process file-size limit on the ordinary disk.
enum class Limit { ext4Loop, tmpfs, fileSizeLimit };

using FullVolumeCase = std::tuple<Limit, Benchmark>;

// Builds the test name suffix, e.g. {tmpfs, random} gives "tmpfs_random". The enumerator's value
// indexes `limits`, so the array must keep the order of `Limit`. GoogleTest needs these names to
// be unique within a suite.
std::string caseName(const FullVolumeCase& c) {
    static const char* limits[] = {"ext4Loop", "tmpfs", "fileSizeLimit"};
    return std::string(limits[static_cast<int>(std::get<0>(c))]) + "_" + testing::nameOf(std::get<1>(c));
}

class FullVolumeTest : public ::testing::TestWithParam<FullVolumeCase> {};

TEST_P(FullVolumeTest, FailsWithTheSystemTextAndRemovesTheScratchDirectory) {
    const auto [limit, benchmark] = GetParam();
    BenchmarkOutcome outcome;
    std::filesystem::path root;
    std::string expectedText;

    if (limit == Limit::fileSizeLimit) {
        const testing::TestDirectory base;
        root = base.path();
        // Beyond the limit write(2) must fail with EFBIG instead of the default signal ending us.
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
        rlimit original{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
        // Copying the original keeps the hard limit; only the soft one drops to 8 MiB. An
        // unprivileged process may raise its soft limit again, but not a lowered hard limit.
        rlimit limited = original;
        limited.rlim_cur = 8 * kMiB;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // Limit and signal action belong to the whole process, so both are put back straight after
        // the run, before any check can leave the test and let them affect later tests.
        outcome = run(benchmark, root);
        ::setrlimit(RLIMIT_FSIZE, &original);
        ::sigaction(SIGXFSZ, &previous, nullptr);
        expectedText = "write failed: File too large";
        // Checked inside the branch because `base` deletes the directory at the closing brace;
        // afterwards the check could no longer see a leftover.
        EXPECT_TRUE(testing::scratchEntries(root).empty());
    } else {
        auto volume = testing::SmallVolume::mount(
            limit == Limit::tmpfs ? testing::VolumeKind::tmpfs : testing::VolumeKind::ext4Loop,
            limit == Limit::tmpfs ? 8 * kMiB : 16 * kMiB);
        // The skip returns from the test body, so the final comparison never sees the still empty
        // `outcome`.
        if (!volume)
            GTEST_SKIP() << "cannot mount a small volume (" << volume.error()
                         << "); the fileSizeLimit cases cover this fault";
        root = volume->root();
        outcome = run(benchmark, root);
        expectedText = "write failed: No space left on device";
        // Must also run while `volume` is alive, since its destructor unmounts the file system.
        EXPECT_TRUE(testing::scratchEntries(root).empty());
    }
    // Compares the whole outcome, e.g. "SSD sequential test failed: write failed: File too large".
    EXPECT_EQ(outcome, BenchmarkOutcome::failed(prefixOf(benchmark) + expectedText));
}

// Three limits times three benchmarks give nine cases.
INSTANTIATE_TEST_SUITE_P(Volumes, FullVolumeTest,
                         ::testing::Combine(::testing::Values(Limit::ext4Loop, Limit::tmpfs,
                                                              Limit::fileSizeLimit),
                                            ::testing::ValuesIn(testing::kStorageBenchmarks)),
                         [](const auto& info) { return caseName(info.param); });

// The order must match `places` in the `caseName` below, which indexes by enumerator value.
enum class Unusable { regularFile, belowARegularFile, regularFileInTMPDIR };
using UnusableCase = std::tuple<Unusable, Benchmark>;

std::string caseName(const UnusableCase& c) {
    static const char* places[] = {"regularFile", "belowARegularFile", "regularFileInTMPDIR"};
    return std::string(places[static_cast<int>(std::get<0>(c))]) + "_" + testing::nameOf(std::get<1>(c));
}

class UnusableTemporaryDirectoryTest : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableTemporaryDirectoryTest, FailsWithTheSystemText) {
    const auto [how, benchmark] = GetParam();
    const testing::TestDirectory base;
    const std::filesystem::path file = base.path() / "not-a-directory";
    // The temporary stream closes at the end of this statement, so the regular file exists before
    // a benchmark meets it.
    std::ofstream(file) << "x";

    BenchmarkOutcome outcome;
    switch (how) {
        case Unusable::regularFile:
            outcome = run(benchmark, file);
            break;
        // The expected text still quotes the regular file, not "sub": the error has to name the
        // path component that blocks the directory.
        case Unusable::belowARegularFile:
            outcome = run(benchmark, file / "sub");
            break;
        case Unusable::regularFileInTMPDIR: {
            // `tmpdir` has to live through the run. With `std::nullopt` as base, the benchmark
            // gets its location from the environment. `base` was created earlier, so the changed
            // variable doesn't affect it.
            const testing::ScopedEnvironment tmpdir("TMPDIR", file.c_str());
            outcome = run(benchmark, std::nullopt);
            break;
        }
    }
    EXPECT_EQ(outcome, BenchmarkOutcome::failed(prefixOf(benchmark) + "create directory \"" + file.string() +
                                                "\" failed: Not a directory"));
}

INSTANTIATE_TEST_SUITE_P(Places, UnusableTemporaryDirectoryTest,
                         ::testing::Combine(::testing::Values(Unusable::regularFile,
                                                              Unusable::belowARegularFile,
                                                              Unusable::regularFileInTMPDIR),
                                            ::testing::ValuesIn(testing::kStorageBenchmarks)),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
