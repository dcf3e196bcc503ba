// Every benchmark that computes or stores something checks it against a known answer: a clean run
// scores, and one flipped bit in one unit's output (or one changed byte of a storage test's file)
// fails the pass with its message instead of a score. GPU Visual Tour has nothing to check.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/answer_checking.h"
#include "model/benchmark_id.h"
#include "model/known_answer.h"
#include "platform/file_descriptor.h"
#include "platform/free_running_loop.h"
#include "run/opencl_outcome.h"
#include "workloads/cpu/cine_tile.h"
#include "workloads/cpu/developer_workflow_internal.h"
#include "workloads/cpu/memory_stream.h"
#include "workloads/cpu/production_mix.h"
#include "workloads/cpu/raw_cpu_decode.h"
#include "workloads/gpu/metal_compute.h"
#include "workloads/gpu/raw_metal_decode.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"

namespace tallyforge {
namespace {

namespace R = BenchmarkRunner;

constexpr std::int64_t kMiB = 1LL << 20;
constexpr std::int64_t kFile = 4 * kMiB;
// Large enough that the 2048 writes of a phase leave most 4 KiB blocks as the prefill wrote them.
constexpr std::int64_t kRandomFile = 64 * kMiB;
constexpr double kShortSpan = 0.05;

// A scratch directory of the test's own, gone afterwards with whatever a run left in it.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallyforge-fault-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What one pass is asked to do.
struct Pass {
    WorkCheck check;
    bool corrupt = false;         // flip a bit of the case's unit, or change a byte of the file
    std::filesystem::path where;  // the storage tests' scratch parent
};

struct FaultCase {
    const char* name;
    BenchmarkID id;
    std::optional<int> processor;  // the team member the failure names
    // Whether the run checks every unit on request (the storage tests always read their whole
    // file back), so a fault inside the timed span is seen too.
    bool checksEveryUnit;
    std::function<BenchmarkOutcome(const Pass& pass)> run;
    // Storage: the offset of the block the failure names.
    std::optional<std::uint64_t> offset = std::nullopt;
    // Whether the time its checks take is measured (OpenCL's are in the native module, unseen).
    bool measuresCheckTime = true;
};

// The unit whose output a corrupted pass flips, in the case's own numbering.
WorkCheck withFault(WorkCheck check, bool corrupt, std::int64_t unit) {
    if (corrupt) check.faultUnit = unit;
    return check;
}

// Changes one byte of the test file through a second descriptor, made durable, between the
// write and the read.
TestFileProbe changeOneByteAt(std::uint64_t offset) {
    return [offset](const std::filesystem::path& file) {
        FileDescriptor second(::open(file.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(second);
        std::byte byte{};
        ASSERT_EQ(::pread(second.get(), &byte, 1, static_cast<off_t>(offset)), 1);
        byte ^= std::byte{0x04};
        ASSERT_EQ(::pwrite(second.get(), &byte, 1, static_cast<off_t>(offset)), 1);
        ASSERT_EQ(::fsync(second.get()), 0);
    };
}

// SSD Random's write block lands at random offsets and would hide a change it overwrites: the
// first 4 KiB from 2 MiB on that the one write phase of a run with no target time leaves alone.
std::uint64_t blockTheRandomWritesMiss() {
    R::RandomOffsets offsets(kRandomFile);
    for (std::int64_t i = 0; i < R::kRandomReadsPerPhase; ++i) (void)offsets.next();
    std::set<std::uint64_t> written;
    for (std::int64_t i = 0; i < R::kRandomWritesPerPhase; ++i) written.insert(offsets.next());
    std::uint64_t block = 2 * kMiB;
    while (written.contains(block)) block += R::kRandomAccessSize;
    return block;
}

std::string expectedText(const FaultCase& c, std::optional<int> loop) {
    AnswerMismatch mismatch =
        c.offset ? AnswerMismatch::readBackAt(*c.offset, "") : AnswerMismatch::computed("", c.processor);
    return mismatchText(c.id, mismatch, loop);
}

const FaultCase cases[] = {
    {"cpuInteger", BenchmarkID::cpuInteger, 0, true,
     [](const Pass& p) {
         return R::runCPUWorkloadProfile({}, 1, BenchmarkID::cpuInteger, "Single-Core", kShortSpan,
                                         withFault(p.check, p.corrupt, 0));
     }},
    // Unit n is worker n mod 8: unit 7 is processor 7's.
    {"cpuFloating", BenchmarkID::cpuFloating, 7, true,
     [](const Pass& p) {
         return R::runCPUWorkloadProfile({}, 8, BenchmarkID::cpuFloating, "Multi-Core", kShortSpan,
                                         withFault(p.check, p.corrupt, 7));
     }},
    // Unit n is round n mod 18 of worker (n / 18) mod 4: unit 41 is worker 2's round 5.
    {"cpuCrypto", BenchmarkID::cpuCrypto, 2, true,
     [](const Pass& p) {
         TimedSpan span;
         span.targetSeconds = kShortSpan;
         return R::detail::runCPUDeveloperOver({}, 4, span, BenchmarkID::cpuCrypto,
                                               withFault(p.check, p.corrupt, 41));
     }},
    {"memoryStream", BenchmarkID::memoryStream, std::nullopt, true,
     [](const Pass& p) {
         return R::runMemoryStream({}, kShortSpan, 50'000, withFault(p.check, p.corrupt, 0));
     }},
    // One thread, so the member that rendered the row is known.
    {"cineTile", BenchmarkID::cineTile, 0, true,
     [](const Pass& p) {
         R::CineTileSettings settings;
         settings.targetSeconds = kShortSpan;
         settings.width = 48;
         settings.height = 24;
         settings.threads = 1;
         settings.check = withFault(p.check, p.corrupt, 0);
         return R::runCineTile({}, settings);
     }},
    {"rawCPUDecode", BenchmarkID::rawCPUDecode, 0, true,
     [](const Pass& p) {
         R::RawCPUDecodeSettings settings;
         settings.targetSeconds = kShortSpan;
         settings.threads = 1;
         settings.check = withFault(p.check, p.corrupt, 0);
         return R::runRawCPUDecode({}, settings);
     }},
    {"metalCompute", BenchmarkID::metalCompute, std::nullopt, true,
     [](const Pass& p) {
         return R::runMetalCompute({}, kShortSpan, 32'768, withFault(p.check, p.corrupt, 0));
     }},
    {"rawMetalDecode", BenchmarkID::rawMetalDecode, std::nullopt, true,
     [](const Pass& p) {
         return R::runRawMetalDecode({}, kShortSpan, 320, 180, withFault(p.check, p.corrupt, 0));
     }},
    {"openCLCompute", BenchmarkID::openCLCompute, std::nullopt, true,
     [](const Pass& p) {
         return runOpenCLCompute({}, 16'384, 256, kShortSpan, withFault(p.check, p.corrupt, 0));
     },
     std::nullopt, false},
    // The third 1 MiB request holds the changed byte.
    {"ssdSequential", BenchmarkID::ssdSequential, std::nullopt, false,
     [](const Pass& p) {
         R::SSDSequentialOptions options;
         options.fileSize = kFile;
         options.blockSize = kMiB;
         options.temporaryDirectory = p.where;
         options.check = p.check;
         if (p.corrupt) options.testFileWritten = changeOneByteAt(2 * kMiB + 4321);
         return R::runSSDSequential({}, options);
     },
     2 * kMiB},
    {"ssdRealSpeed", BenchmarkID::ssdRealSpeed, std::nullopt, false,
     [](const Pass& p) {
         R::SSDRealSpeedOptions options;
         options.fileSize = kFile;
         options.blockSize = kMiB;
         options.targetSeconds = 0.0;
         options.temporaryDirectory = p.where;
         options.check = p.check;
         if (p.corrupt) options.testFileWritten = changeOneByteAt(2 * kMiB + 4321);
         return R::runSSDRealSpeed({}, options);
     },
     2 * kMiB},
    {"ssdRandom", BenchmarkID::ssdRandom, std::nullopt, false,
     [](const Pass& p) {
         R::SSDRandomOptions options;
         options.fileSize = kRandomFile;
         options.targetSeconds = 0.0;
         options.temporaryDirectory = p.where;
         options.check = p.check;
         if (p.corrupt) options.testFileWritten = changeOneByteAt(blockTheRandomWritesMiss() + 777);
         return R::runSSDRandom({}, options);
     },
     blockTheRandomWritesMiss()},
};

class KnownAnswerFault : public ::testing::TestWithParam<FaultCase> {
protected:
    // The pass's outcome; a benchmark this machine cannot run (no GPU or OpenCL device) skips.
    BenchmarkOutcome run(WorkCheck check, bool corrupt) {
        Pass pass{check, corrupt, scratch_.path()};
        BenchmarkOutcome outcome = GetParam().run(pass);
        if (outcome.status == OutcomeStatus::skipped) skipped_ = outcome.detail;
        return outcome;
    }
    const std::filesystem::path& scratch() const { return scratch_.path(); }
    std::optional<std::string> skipped_;

private:
    ScratchDirectory scratch_;
};

#define SKIP_WITHOUT_DEVICE()                    \
    do {                                         \
        if (skipped_) GTEST_SKIP() << *skipped_; \
    } while (false)

TEST_P(KnownAnswerFault, ACleanPassScores) {
    ASSERT_FALSE(scratch().empty());
    for (const bool everyUnit : {false, true}) {
        const BenchmarkOutcome outcome = run({everyUnit, 2, std::nullopt, false, nullptr}, false);
        SKIP_WITHOUT_DEVICE();
        EXPECT_EQ(outcome.status, OutcomeStatus::ok) << (everyUnit ? "every unit: " : "") << outcome.detail;
        EXPECT_GT(outcome.score, 0);
    }
}

TEST_P(KnownAnswerFault, OneFlippedBitFailsThePassWithItsMessage) {
    const BenchmarkOutcome outcome = run({}, true);
    SKIP_WITHOUT_DEVICE();
    EXPECT_EQ(outcome.status, OutcomeStatus::failed);
    EXPECT_EQ(outcome.detail, expectedText(GetParam(), std::nullopt));
    EXPECT_EQ(outcome.score, 0);
}

// As a stability loop asks for it: every unit checked where the workload can, the time the checks
// take measured, and a difference (a storage test's too) named with its loop.
TEST_P(KnownAnswerFault, InALoopTheChecksAreTimedAndTheFailureNamesTheLoop) {
    const FaultCase& c = GetParam();
    for (const bool corrupt : {false, true}) {
        CheckCost cost;
        const BenchmarkOutcome outcome = run({true, 4, std::nullopt, false, &cost}, corrupt);
        SKIP_WITHOUT_DEVICE();
        if (corrupt) {
            EXPECT_EQ(outcome.status, OutcomeStatus::failed);
            EXPECT_EQ(outcome.detail, expectedText(c, 4));
        } else {
            EXPECT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
            EXPECT_EQ(cost.measured(), c.measuresCheckTime);
            EXPECT_GE(cost.processorSeconds(), cost.wallSeconds() - 1e-12);
        }
    }
}

// The storage tests read their whole file back in every run; the rest check every unit on request.
class KnownAnswerFaultEveryUnit : public KnownAnswerFault {};

TEST_P(KnownAnswerFaultEveryUnit, CatchesItInsideTheSpanAndNamesTheLoop) {
    const FaultCase& c = GetParam();
    const BenchmarkOutcome outcome = run({true, 3, std::nullopt, false, nullptr}, true);
    SKIP_WITHOUT_DEVICE();
    EXPECT_EQ(outcome.status, OutcomeStatus::failed);
    EXPECT_EQ(outcome.detail, expectedText(c, 3));
}

std::vector<FaultCase> casesCheckingEveryUnit() {
    std::vector<FaultCase> chosen;
    for (const FaultCase& c : cases) {
        if (c.checksEveryUnit) chosen.push_back(c);
    }
    return chosen;
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Benchmarks, KnownAnswerFault, ::testing::ValuesIn(cases), caseName);
INSTANTIATE_TEST_SUITE_P(Benchmarks, KnownAnswerFaultEveryUnit, ::testing::ValuesIn(casesCheckingEveryUnit()),
                         caseName);

TEST(KnownAnswerFaultTable, CoversEveryBenchmarkButTheTour) {
    std::set<BenchmarkID> covered;
    for (const FaultCase& c : cases) covered.insert(c.id);
    for (BenchmarkID id : allBenchmarkIDs) {
        EXPECT_EQ(covered.contains(id), id != BenchmarkID::metalVisual) << title(id);
    }
}

}  // namespace
}  // namespace tallyforge
