#include "workloads/cpu/raw_cpu_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "model/text_rules.h"
#include "platform/memory_release.h"
#include "platform/process_census.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr std::int64_t kWidth = 4096;
constexpr std::int64_t kHeight = 2160;
constexpr std::uint64_t kMultiplier = 1664525;

bool sanitized() {
    const char* flag = std::getenv("TALLYFORGE_SANITIZED");
    return flag != nullptr && std::string(flag) == "1";
}

// The 4K frame is built once for the whole suite.
class RawCPUDecode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { raw_ = new MappedVector<std::uint16_t>(makeSyntheticRawFrame()); }
    static void TearDownTestSuite() {
        delete raw_;
        raw_ = nullptr;
    }
    static const MappedVector<std::uint16_t>& raw() { return *raw_; }

    // Frames decoded, recovered from the rate and the duration the outcome reports.
    static std::int64_t framesOf(const BenchmarkOutcome& outcome) {
        return std::llround(outcome.score / 1050.0 * outcome.duration);
    }

private:
    static MappedVector<std::uint16_t>* raw_;
};
MappedVector<std::uint16_t>* RawCPUDecode::raw_ = nullptr;

TEST_F(RawCPUDecode, SyntheticFrameSamples) {
    ASSERT_EQ(raw().size(), 8'847'360u);
    EXPECT_EQ(raw()[0], 0x2D31);
    EXPECT_EQ(raw()[1], 257 ^ 0x2D31);
    EXPECT_EQ(raw()[32], 0x0D10);      // (i >> 5) starts to count
    EXPECT_EQ(raw()[300000], 0x7A4E);  // both terms wrap at 65536
    EXPECT_EQ(raw().back(), 0xE431);
}

// Reference values from an independent single-precision transcription; none lies within 0.02 of
// an integer, so powf's last bit cannot move them.
TEST_F(RawCPUDecode, SampleDecodeMatchesReference) {
    struct Case {
        std::int64_t x, y;
        std::uint32_t out;
    };
    const Case cases[] = {{64, 1, 145032},   {128, 1, 176302},     {4032, 1, 193153},
                          {64, 1000, 84489}, {2048, 1080, 174356}, {4032, 2158, 173694}};
    for (const Case& c : cases)
        EXPECT_EQ(decodeRawCPUSample(raw(), kWidth, c.x, c.y), c.out) << c.x << "," << c.y;
}

TEST_F(RawCPUDecode, EdgeRowsStayZeroAndTheFrameIsTheXorOfTheRows) {
    const std::vector<std::uint64_t> rows = decodeRawCPURows(raw(), kWidth, kHeight, 0);
    ASSERT_EQ(rows.size(), 2160u);
    EXPECT_EQ(rows.front(), 0u);
    EXPECT_EQ(rows.back(), 0u);
    std::uint64_t x = 0;
    for (std::size_t y = 1; y + 1 < rows.size(); ++y) {
        ASSERT_NE(rows[y], 0u) << y;
        x ^= rows[y];
    }
    EXPECT_EQ(decodeRawCPUFrame(raw(), kWidth, kHeight, 0), x);
    // The frame index seeds every row, so the next frame differs.
    EXPECT_NE(decodeRawCPUFrame(raw(), kWidth, kHeight, 1), x);
}

// On flat frames every decoded sample is the same, which gives each row word a closed form.
TEST(RawCPUDecodeRows, FlatFramesHaveClosedFormRows) {
    struct Case {
        std::uint16_t level;
        std::int64_t frame;
        std::uint64_t row1;
    };
    // Black: (f + 1) x M^63. White: every sample saturates all three channels to 3 x 65535.
    const Case cases[] = {{0, 0, 0x4D7A3434FFE34DC5u},
                          {0, 7, 0x6BD1A1A7FF1A6E28u},
                          {65535, 0, 0xEB3605E1791D3AD4u},
                          {65535, 2, 0x862A6E4B78E3D65Eu}};
    for (const Case& c : cases) {
        const std::vector<std::uint16_t> flat(kWidth * 3, c.level);
        const std::vector<std::uint64_t> rows = decodeRawCPURows(flat, kWidth, 3, c.frame);
        EXPECT_EQ(rows, (std::vector<std::uint64_t>{0, c.row1, 0})) << c.level << " frame " << c.frame;
    }
}

// Only columns 64, 128, ..., 4032 and their four neighbours enter a row.
TEST(RawCPUDecodeRows, OnlyMultiplesOf64AreDecoded) {
    const std::vector<std::uint16_t> black(kWidth * 3, 0);
    const std::uint64_t blackRow = decodeRawCPURows(black, kWidth, 3, 0)[1];
    struct Case {
        std::int64_t x;
        bool counts;
    };
    const Case cases[] = {{0, false},   {62, false},  {63, true},   {64, true},    {65, true},   {100, false},
                          {4031, true}, {4032, true}, {4033, true}, {4094, false}, {4095, false}};
    for (const Case& c : cases) {
        std::vector<std::uint16_t> spot = black;
        spot[static_cast<std::size_t>(kWidth + c.x)] = 65535;
        EXPECT_EQ(decodeRawCPURows(spot, kWidth, 3, 0)[1] != blackRow, c.counts) << "x = " << c.x;
    }
}

TEST(RawCPUDecodeRows, FramesWithoutInteriorRowsDecodeToZero) {
    const std::vector<std::uint16_t> raw(kWidth * 3, 1234);
    EXPECT_EQ(decodeRawCPUFrame(raw, kWidth, 2, 5), 0u);
    EXPECT_EQ(decodeRawCPURows(raw, kWidth, 0, 5).size(), 0u);
    // Column 64 is the last one of a 65-wide row, not an interior one: only the seed f + y remains.
    EXPECT_EQ(decodeRawCPURows(raw, 65, 3, 5), (std::vector<std::uint64_t>{0, 6, 0}));
}

TEST_F(RawCPUDecode, StopBeforeTheCallStillDecodesOneFrame) {
    std::stop_source source;
    source.request_stop();
    // A decoder that ignored the stop would run the whole target and fail the duration check.
    const BenchmarkOutcome outcome = runRawCPUDecode(source.get_token(), 5);

    EXPECT_EQ(outcome.status, OutcomeStatus::ok);
    EXPECT_GT(outcome.duration, 0.0);
    EXPECT_LT(outcome.duration, 5.0);
    EXPECT_EQ(framesOf(outcome), 1);
    const double fps = 1.0 / outcome.duration;
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Decode", format(fps, 2), "FPS"}));
    EXPECT_DOUBLE_EQ(outcome.score, fps * 1050.0);
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Frame", "4K DCI", "RAW"}));
    EXPECT_EQ(
        outcome.detail,
        "Synthetic RAW CPU decode: 16-bit Bayer, simple demosaic, color transform, and gamma. Checksum " +
            checksumText(decodeRawCPUFrame(raw(), kWidth, kHeight, 0)) + ".");
}

// Frames 0, 1, 2 ... each enter the checksum once, so it depends on the count, not on its parity.
// A fixed number of frames, on all threads with rows of one frame overlapping the next, gives the
// checksum of those frames decoded one after another.
TEST_F(RawCPUDecode, ChecksumIsTheXorOfEveryDecodedFrame) {
    for (const std::int64_t count : {1, 2, 5}) {
        RawCPUDecodeSettings settings;
        settings.targetSeconds = 60;
        settings.frames = count;
        const BenchmarkOutcome outcome = runRawCPUDecode({}, settings);
        EXPECT_NEAR(outcome.score / 1050.0 * outcome.duration, static_cast<double>(count), 1e-6);
        std::uint64_t expected = 0;
        for (std::int64_t f = 0; f < count; ++f) expected ^= decodeRawCPUFrame(raw(), kWidth, kHeight, f);
        EXPECT_EQ(
            outcome.detail,
            "Synthetic RAW CPU decode: 16-bit Bayer, simple demosaic, color transform, and gamma. Checksum " +
                checksumText(expected) + ".")
            << count << " frames";
    }
}

TEST_F(RawCPUDecode, TheTimeEndsWithTheLastFrameCompletedInsideTheTarget) {
    // One thread, so frames end in order: on several, a stalled row of the first frame (always
    // counted) can end it after later frames and past the target.
    RawCPUDecodeSettings settings;
    settings.targetSeconds = sanitized() ? 0.05 : 0.1;
    settings.threads = 1;
    const double target = settings.targetSeconds;
    const BenchmarkOutcome outcome = runRawCPUDecode({}, settings);
    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    const std::int64_t frames = framesOf(outcome);
    ASSERT_GE(frames, 1);
    if (frames > 1) {
        EXPECT_LT(outcome.duration, target);
    }
    EXPECT_NEAR(outcome.score / 1050.0 * outcome.duration, static_cast<double>(frames), 1e-6);
}

// The store runs every pass on a thread of its own and hands freed memory back after it; the 17 MB
// frame must go back with it, not stay at the top of the pass thread's heap arena.
TEST(RawCPUDecodeMemory, APassLeavesNoFrameResidentBehind) {
    if (sanitized()) GTEST_SKIP() << "the sanitizers' allocators keep freed blocks on purpose";
    const auto pass = [] {
        std::thread([] {
            (void)runRawCPUDecode({}, 0.01);
            returnFreeMemoryToSystem();
        }).join();
    };
    // From before the first pass: malloc maps its first large block apart and only later ones
    // from the arena. What the first pass may leave for good (the thread pool's stacks) is far
    // less than a frame.
    const std::int64_t before = takeProcessCensus().residentAnonymousBytes;
    for (int i = 0; i < 3; ++i) pass();
    const std::int64_t grown = takeProcessCensus().residentAnonymousBytes - before;
    EXPECT_LT(grown, 8 << 20) << grown / (1 << 20) << " MB more after three passes";
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
