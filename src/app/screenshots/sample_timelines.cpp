/*
 * Computes an invented suite run that comes out the same on each call. A fixed shape per benchmark
 * goes through formulas for warming, slowing and noise, sampled from zero to the benchmark's
 * target time. The timelines are then paired with hand-written percentiles, and the run text is
 * built from those same entries, grafted onto a report in which every benchmark has the same
 * score. No state outlives a call, since each timeline starts its own noise from its seed.
 */
#include "app/screenshots/sample_timelines.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "run/result_percentiles.h"
#include "run/run_report.h"
#include "run/run_summary.h"
#include "run/timeline_json.h"
#include "run/timeline_units.h"

namespace tallyforge::app::samples {
namespace {

// A small fixed generator, so every picture and every bench round sees the same run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761U + 1) {}
    double next() {  // -1..1
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The upper 24 bits
        // divided by 2^23 give 0 up to just under 2, so the result can be -1 but stays below 1.
        // Each call moves the state, so adding or dropping a draw changes all later values of that
        // timeline.
        state_ = state_ * 1664525U + 1013904223U;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1U << 23) - 1.0;
    }

private:
    std::uint32_t state_;
};

struct Shape {
    double rate = 0;  // in the benchmark's unit; 0: no rate channel
    bool manyCores = false;
    bool gpu = false;  // a GPU benchmark warms the GPU
};

Shape shapeOf(BenchmarkID id) {
    switch (id) {
        case BenchmarkID::cpuInteger:
            return {424, false, false};
        case BenchmarkID::cpuFloating:
            return {3390, true, false};
        case BenchmarkID::cpuCrypto:
            return {2550, true, false};
        case BenchmarkID::memoryStream:
            return {5.13, false, false};
        case BenchmarkID::cineTile:
            return {1.17, true, false};
        case BenchmarkID::rawCPUDecode:
            return {1.26, true, false};
        case BenchmarkID::ssdRandom:
            return {16'500, false, false};
        case BenchmarkID::metalVisual:
        case BenchmarkID::metalCompute:
        case BenchmarkID::openCLCompute:
        case BenchmarkID::rawMetalDecode:
            return {0, false, true};
        case BenchmarkID::ssdSequential:
        case BenchmarkID::ssdRealSpeed:
            return {0, false, false};
    }
    // Reached only by a value outside the cases above; it gets no rate channel.
    return {};
}

Timeline timelineOf(BenchmarkID id, std::uint32_t seed) {
    const Shape shape = shapeOf(id);
    Noise noise(seed);
    Timeline timeline;
    const auto unit = timelineUnit(id);
    timeline.unit = unit ? std::string(unit->unit) : std::string();
    const double end = targetSecondsPerPass(id);
    const bool slowed = id == BenchmarkID::cpuFloating;
    constexpr double kSlowedAt = 7.0;
    double t = 0;
    for (int i = 0;; ++i) {
        TimelineSample sample;
        // Clamping puts the last sample exactly on the end: with an end of 15, a t of 15.1 is
        // stored as 15 and the loop stops there.
        sample.seconds = std::min(t, end);
        // The sample at exactly 7 s is still undisturbed. After it the rate falls to 0.6 of its
        // base, 3390 to 2034 before noise, the clock loses 260 MHz and the other load rises from
        // about 1.5 to 40 %.
        const bool disturbed = slowed && sample.seconds > kSlowedAt;
        if (i > 0 && shape.rate > 0)
            sample.rate = shape.rate * (disturbed ? 0.6 : 1.0) * (1 + 0.012 * noise.next());
        // Rises from 0 towards 1, reaching about 0.63 at 6 s: a many-core CPU then reads 48 + 38 *
        // 0.63, about 72 degrees.
        const double warm = 1 - std::exp(-sample.seconds / 6);
        const double clock = (shape.manyCores ? 3650 : 4300) - (disturbed ? 260 : 0) - 60 * warm;
        sample.clockMeanMHz = std::round(clock + 15 * noise.next());
        // With few cores busy the slowest clock lies far below the mean, 4300 - 1900 = 2400 at the
        // start against 3650 - 180 = 3470 with many. The offsets outweigh the noise, so minimum,
        // mean and maximum stay in that order.
        sample.clockMinMHz = std::round(clock - (shape.manyCores ? 180 : 1900) + 20 * noise.next());
        sample.clockMaxMHz = std::round(clock + (shape.manyCores ? 120 : 380) + 20 * noise.next());
        sample.cpuCelsius =
            std::round((48 + (shape.manyCores ? 38 : 16) * warm + 0.6 * noise.next()) * 10) / 10;
        // The GPU's sensor went away during RAW Metal Decode: its channel ends there.
        if (!(id == BenchmarkID::rawMetalDecode && sample.seconds > 12))
            sample.gpuCelsius = std::round((41 + (shape.gpu ? 27 : 2) * warm + 0.4 * noise.next()) * 10) / 10;
        // Like the rate, these describe the time since the previous sample, so the first one has
        // none.
        if (i > 0) {
            sample.busyPercent =
                std::round(std::max(0.0, (disturbed ? 40 : 1.5) + 0.8 * noise.next()) * 10) / 10;
            sample.stealPercent = std::round(std::max(0.0, 0.4 + 0.3 * noise.next()) * 10) / 10;
        }
        timeline.samples.push_back(sample);
        if (sample.seconds >= end) break;
        // Now and then a sample comes late, and keeps its real time.
        t += i % 17 == 16 ? 0.31 : 0.25 + 0.002 * noise.next();
    }
    return timeline;
}

std::vector<PercentileSeries> percentilesOf(BenchmarkID id) {
    switch (id) {
        case BenchmarkID::metalVisual:
            return {{"frame", 1811, 10.9, 14.2, std::nullopt, 31.7, 66.1}};
        case BenchmarkID::ssdRandom:
            return {{"read", 148'210, 0.081, 0.43, 1.9, 12.5, std::nullopt},
                    {"write", 99'337, 0.022, 0.91, 4.7, 38.0, std::nullopt}};
        case BenchmarkID::rawCPUDecode:
            return {{"frame", 23, 790, 845, std::nullopt, 851, std::nullopt}};
        case BenchmarkID::cineTile:
            return {{"frame", 24, 855, 902, std::nullopt, 910, std::nullopt}};
        // An empty list makes the run text leave out the "percentiles" key.
        default:
            return {};
    }
}

}  // namespace

std::vector<TimelineEntry> suiteTimelines() {
    std::vector<TimelineEntry> entries;
    entries.reserve(allBenchmarkIDs.size());
    std::uint32_t seed = 1;
    // Seeds follow the list's order, so inserting a benchmark changes the noise of all those after
    // it.
    for (const BenchmarkID id : allBenchmarkIDs)
        entries.push_back({id, timelineOf(id, seed++), percentilesOf(id)});
    return entries;
}

std::string suiteRunText() {
    const std::vector<TimelineEntry> entries = suiteTimelines();
    BenchmarkRows rows;
    std::vector<BenchmarkID> ids;
    for (const TimelineEntry& entry : entries) {
        ids.push_back(entry.id);
        rows[entry.id] = BenchmarkRowState{
            TestRunState::done, BenchmarkOutcome{OutcomeStatus::ok,
                                                 1000,
                                                 {"Rate", "100", "units/s"},
                                                 std::nullopt,
                                                 static_cast<double>(targetSecondsPerPass(entry.id)),
                                                 "sample"}};
    }
    // A fixed start, not the current time, keeps the summary's times the same in every run.
    const WallTime started{std::chrono::seconds(1'800'000'000)};
    const RunSummary summary =
        makeRunSummary(runSummaryTitle(ids.size(), false), ids, rows,
                       {started, std::nullopt, std::nullopt, started + std::chrono::minutes(4)});
    auto report = resultsJSON(rows, ids, summary, totalScore(rows), {{"CPU", "Sample CPU"}});
    std::size_t i = 0;
    // Results and entries are matched by position alone, which needs the report to list one result
    // per id in the order of ids.
    for (auto& result : report["results"]) {
        const TimelineEntry& entry = entries[i++];
        // The outer braces are the array and the next pair its single pass; one level fewer would
        // give an array of name and value pairs.
        result["passes"] = nlohmann::ordered_json::array(
            {{{"status", "ok"}, {"score", 1000}, {"primaryValue", "100"}, {"primaryUnit", "units/s"}}});
        result["timeline"] = timelineJSON(entry.timeline);
        if (!entry.percentiles.empty()) result["percentiles"] = percentilesJSON(entry.percentiles);
    }
    return report.dump();
}

}  // namespace tallyforge::app::samples
