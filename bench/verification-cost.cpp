// Driver of bench/verification-cost: what each known-answer check costs beside the work it checks.
// For every workload it times one unit of the work and the check of that unit, alternating the two
// `rounds` times (argument 1, default 5), and prints the medians and the check's share of the
// unit: the price of checking every unit in a stability test. It also prints each reference's
// one-time cost (paid before the timed span) and, for storage, the untimed read-back of a file
// beside one timed read pass of it. Last, whole passes as a stability loop runs them: every CPU
// benchmark with every unit checked against its standard pass (the score ratio, alternating,
// `seconds` each: argument 2, default 3) and, for every CPU and storage benchmark, the share of
// the pass its checks took as the loop measures it (storage files of argument 3 MiB, default 256).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stop_token>
#include <vector>

#include "bench_median.h"
#include "checked_passes.h"
#include "model/check_cost.h"
#include "platform/aligned_buffer.h"
#include "platform/processors.h"
#include "workloads/cpu/cine_tile.h"
#include "workloads/cpu/cine_tile_check.h"
#include "workloads/cpu/developer_workflow.h"
#include "workloads/cpu/developer_workflow_check.h"
#include "workloads/cpu/memory_stream.h"
#include "workloads/cpu/memory_stream_check.h"
#include "workloads/cpu/memory_stream_internal.h"
#include "workloads/cpu/production_mix.h"
#include "workloads/cpu/production_mix_check.h"
#include "workloads/cpu/raw_cpu_decode.h"
#include "workloads/cpu/raw_cpu_decode_check.h"
#include "workloads/cpu/workflow_hashing.h"
#include "workloads/storage/read_back_check.h"
#include "workloads/storage/sequential_io.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"
#include "workloads/storage/storage_workspace.h"
#include "workloads/storage/test_pattern.h"

namespace {

using namespace tallyforge;
using namespace tallyforge::BenchmarkRunner;

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fail(const char* what) {
    std::fprintf(stderr, "verification-cost: %s\n", what);
    std::exit(1);
}

// Alternates `unit` and `check` `rounds` times (the order swapped every round) and prints both
// medians and the share.
void compare(const char* name, int rounds, const std::function<void()>& unit,
             const std::function<void()>& check) {
    std::vector<double> units;
    std::vector<double> checks;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            units.push_back(secondsOf(unit));
            checks.push_back(secondsOf(check));
        } else {
            checks.push_back(secondsOf(check));
            units.push_back(secondsOf(unit));
        }
    }
    const double u = median(units);
    const double c = median(checks);
    std::printf("%-34s unit %10.3f us  check %9.3f us  share %7.3f %%\n", name, u * 1e6, c * 1e6,
                c / u * 100.0);
}

struct LoopSample {
    double score = 0;
    double share = 0;  // of the pass's wall time, in percent
};

// One pass, as a stability loop runs it (`asLoop`: checks timed, every unit checked where the
// workload can) or as a standard run does.
LoopSample loopPass(const CheckedPass& row, double seconds, bool asLoop) {
    CheckCost cost;
    WorkCheck check;
    check.verifyEveryUnit = asLoop && row.cpu;
    check.loop = asLoop ? std::optional<int>(1) : std::nullopt;
    check.cost = asLoop ? &cost : nullptr;
    BenchmarkOutcome outcome;
    const double wall = secondsOf([&] { outcome = row.run(seconds, check); });
    if (outcome.status != OutcomeStatus::ok) fail(outcome.detail.c_str());
    return {outcome.score, asLoop ? cost.wallSeconds() / wall * 100.0 : 0.0};
}

// Alternates loop passes and standard passes `rounds` times; prints the median score ratio
// (loop / standard, with its range: the machine's noise) and the median share the checks took.
void compareLoops(const CheckedPass& row, int rounds, double seconds) {
    std::vector<double> ratios;
    std::vector<double> shares;
    for (int round = 0; round < rounds; ++round) {
        LoopSample loop;
        LoopSample standard;
        if (round % 2 == 0) {
            loop = loopPass(row, seconds, true);
            standard = loopPass(row, seconds, false);
        } else {
            standard = loopPass(row, seconds, false);
            loop = loopPass(row, seconds, true);
        }
        ratios.push_back(loop.score / standard.score);
        shares.push_back(loop.share);
    }
    std::printf("%-16s loop/standard %.4fx (rounds %.4f .. %.4f)  checks %6.2f %% of a loop's pass\n",
                row.name, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median(shares));
    std::fflush(stdout);
}

void reference(const char* name, const std::function<void()>& work) {
    std::printf("%-34s reference, once before the span: %.1f ms\n", name, secondsOf(work) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int workers = activeProcessorCount();
    std::printf("processors: %d, rounds: %d\n", workers, rounds);

    {  // Memory Stream: one pass of the standard arrays; the sample after it, and every element.
        auto arrays = detail::StreamArrays::create(16'000'000);
        if (!arrays) fail("could not allocate the stream arrays");
        std::int64_t pass = 0;
        const auto unit = [&] { arrays->runPass(pass++); };
        compare("Memory Stream (sample of 1/4096)", rounds, unit, [&] {
            if (!checkTriadPass(*arrays, pass - 1)) fail("the triad differs");
        });
        compare("Memory Stream (every element)", rounds, unit, [&] {
            if (!checkTriadPass(*arrays, pass - 1, 1)) fail("the triad differs");
        });
    }
    {  // The production mix: one kernel execution of 26 rounds.
        MixReference mix;
        reference("CPU mix", [&] { mix = MixReference::compute(workers, 26, detail::productionMixKernel); });
        std::uint64_t word = 0;
        compare(
            "CPU mix (one unit)", rounds, [&] { word = detail::productionMixKernel(workers - 1, 26); },
            [&] {
                if (!mix.check(workers - 1, word)) fail("the mix differs");
            });
    }
    {  // CPU Workflow: one hashed round.
        const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
        const int hashers = std::min(workers, maxWorkflowWorkers);
        Expected<WorkflowReference, Failure> workflow = unexpected(Failure("not computed"));
        reference("CPU Workflow", [&] { workflow = WorkflowReference::compute(hashers, 18, base); });
        if (!workflow) fail("the workflow reference failed");
        auto md = detail::fetchSHA256();
        if (!md) fail("no SHA-256");
        detail::HashingSlot slot;
        std::uint8_t byte = 0;
        compare(
            "CPU Workflow (one round)", rounds,
            [&] { byte = *detail::hashRound(md->get(), slot, 0, 17, base); },
            [&] {
                if (!workflow->check(0, 17, byte)) fail("the workflow differs");
            });
    }
    {  // The tile render: one row of the standard frame.
        CineTileReference cine;
        reference("Tile render", [&] { cine = CineTileReference::compute(960, 540, workers); });
        std::vector<std::uint32_t> line(960);
        compare(
            "Tile render (one row)", rounds,
            [&] {
                for (int column = 0; column < 960; ++column) line[column] = renderCinePixel(column, 270);
            },
            [&] {
                if (!cine.checkRow(270, line)) fail("the row differs");
            });
    }
    {  // RAW CPU Decode: one row of the 4K frame.
        const auto raw = makeSyntheticRawFrame();
        const std::span<const std::uint16_t> samples(raw.data(), raw.size());
        RawDecodeReference decode;
        reference("RAW CPU Decode", [&] { decode = RawDecodeReference::compute(samples, 4096, 2160); });
        std::uint64_t word = 0;
        compare(
            "RAW CPU Decode (one frame's rows)", std::max(1, rounds / 2),
            [&] { word = decodeRawCPURows(samples, 4096, 2160, 3)[1000]; },
            [&] {
                for (std::int64_t row = 1; row < 2159; ++row) {
                    if (!decode.checkRow(3, row, decode.rowWord(3, row))) fail("the row differs");
                }
                if (!decode.checkRow(3, 1000, word)) fail("the row differs");
            });
    }
    {  // Storage: one timed read pass of a 1 GiB file beside the untimed read-back of it.
        auto scratch = makeTemporaryDirectory();
        if (!scratch) fail("no scratch directory");
        const auto file = scratch->path() / "verification.bin";
        constexpr std::int64_t size = 1LL << 30;
        auto block = AlignedBuffer::allocate(static_cast<std::size_t>(kSequentialBlockSize), 4096);
        if (!block) fail("could not allocate the block");
        fillTestPattern(block->span(), kRealSpeedPattern);
        if (!performSequentialWrite({}, file, size, kSequentialBlockSize, block->data(), 0.0))
            fail("write failed");
        std::vector<std::byte> pattern(block->span().begin(), block->span().end());
        compare(
            "Storage (1 GiB: read pass, read-back)", std::max(1, rounds / 2),
            [&] {
                if (!performSequentialRead({}, file, size, kSequentialBlockSize, block->data(), 0.0))
                    fail("read failed");
            },
            [&] {
                auto verified = verifyRepeatedFile(file, size, pattern);
                if (!verified || !*verified) fail("the file does not read back");
            });
    }
    {  // Whole passes, as a stability loop runs them beside a standard run.
        const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 3.0;
        const std::int64_t fileBytes = (argc > 3 ? std::max(16, std::atoi(argv[3])) : 256) * (1LL << 20);
        std::printf("stability loop passes: %.1f s each, storage files %lld MiB\n", seconds,
                    static_cast<long long>(fileBytes >> 20));
        const std::vector<CheckedPass> rows = checkedPasses(workers, fileBytes);
        for (const CheckedPass& row : rows) compareLoops(row, std::max(1, rounds / 2), seconds);
    }
    return 0;
}
