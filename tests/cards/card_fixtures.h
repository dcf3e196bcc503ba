/*
 * Builds one fixed suite run as plain values: separate functions make the rows, the summary, the
 * hardware and the date, and suiteCard and benchmarkCard put them together into the two card
 * views. Nothing is read from the machine or its clock, so the cards get the same inputs on each
 * run. The summary is written by hand and not computed from the rows, so a change to one has to be
 * carried into the other. The functions are inline because several source files include this
 * header.
 */
#pragma once

// Fixed, realistic inputs for the result cards: one finished run of the whole suite on a
// machine without a GPU, with one benchmark skipped and one failed. Shared by the card tests,
// the golden image and bench/card-render.
#include <QDateTime>
#include <map>

#include "cards/result_card_views.h"

namespace tallyforge::cards::fixtures {

// The values are matched to the fields by position, so their order must follow the struct.
// llvmpipe is Mesa's software renderer, which fits a machine without a GPU.
inline ResultCardHardware hardware() {
    return {QStringLiteral("Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz"),
            QStringLiteral("8 logical cores"),
            QStringLiteral("Intel (x86_64)"),
            QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"),
            QStringLiteral("31.3 GB"),
            QStringLiteral("Debian GNU/Linux 12 (bookworm)")};
}

// Given no zone, QDateTime takes the date and time as local, so the wall clock reads 15:42
// wherever the tests run and the golden images do not depend on the time zone.
inline QDateTime generatedAt() {
    return QDateTime(QDate(2025, 3, 7), QTime(15, 42));  // local time: the card shows 3:42 PM
}

// The secondary measurement is optional, though each finished row below gives one.
inline BenchmarkOutcome ok(double score, MeasurementLine primary, std::optional<MeasurementLine> secondary,
                           double duration, std::string detail) {
    return {OutcomeStatus::ok, score, std::move(primary), std::move(secondary), duration, std::move(detail)};
}

inline std::map<BenchmarkID, BenchmarkRowState> fullRunRows() {
    using B = BenchmarkID;
    // Sets the done state together with the outcome. The failed and the skipped row below set both
    // parts themselves, because the state is stored beside the outcome and not worked out from it.
    const auto done = [](BenchmarkOutcome outcome) {
        return BenchmarkRowState{TestRunState::done, std::move(outcome)};
    };
    std::map<BenchmarkID, BenchmarkRowState> rows;
    rows[B::cpuInteger] =
        done(ok(1484.62, {"Single-Core", "1.48", "units/s"}, MeasurementLine{"Threads", "1", ""}, 15.01,
                "Production mix on 1 worker: text/binary transforms, compression-like "
                "hashing, image math, simulation, and SIMD vector math. Checksum 5F3A91C2."));
    rows[B::cpuFloating] =
        done(ok(9213.4, {"Multi-Core", "9.21", "units/s"}, MeasurementLine{"Threads", "8", ""}, 15.02,
                "Production mix on 8 workers across all logical cores. Scaling 6.21x. Checksum 0A77E3B1."));
    rows[B::cpuCrypto] =
        done(ok(3120.55, {"Throughput", "1248.22", "MB/s"}, MeasurementLine{"Threads", "8", ""}, 15.0,
                "Developer workflow: 256 KB mutable blocks, text/binary edits, SHA-256. Digest 214."));
    rows[B::memoryStream] =
        done(ok(2205.8, {"Bandwidth", "22.06", "GB/s"}, MeasurementLine{"Working Set", "768", "MB"}, 12.04,
                "Stream triad: copy, scale, and add over 3 x 256 MB arrays, 41 passes."));
    rows[B::cineTile] =
        done(ok(1876.3, {"Render", "187.63", "MPix/s"}, MeasurementLine{"Frames", "96", ""}, 20.01,
                "Sustained CPU tile render at 1920x1080, 4 samples per pixel. Checksum 9C01D2E4."));
    rows[B::metalVisual] = {
        TestRunState::failed,
        BenchmarkOutcome::failed("The benchmark window was closed before the fly-through finished.")};
    rows[B::metalCompute] =
        done(ok(412.07, {"Compute", "41.21", "GFLOPS"}, MeasurementLine{"Dispatches", "1840", ""}, 15.03,
                "Sustained Vulkan compute kernel over 4194304 float4 elements on llvmpipe."));
    rows[B::openCLCompute] = {
        TestRunState::skipped,
        BenchmarkOutcome::skipped("No OpenCL GPU device is available on this machine.")};
    rows[B::rawCPUDecode] =
        done(ok(655.9, {"Decode", "65.59", "MPix/s"}, MeasurementLine{"Frame", "4K DCI", "RAW"}, 15.0,
                "Synthetic RAW CPU decode: 4K 16-bit Bayer, demosaic, color transform, gamma."));
    rows[B::rawMetalDecode] =
        done(ok(301.44, {"Decode", "30.14", "MPix/s"}, MeasurementLine{"Frame", "8K", "RAW"}, 15.02,
                "Synthetic RAW decode on Vulkan: 8K 16-bit Bayer, demosaic, and GPU color transform."));
    rows[B::ssdSequential] =
        done(ok(2840.2, {"Read", "2.84", "GB/s"}, MeasurementLine{"Write", "1.92", "GB/s"}, 18.4,
                "Sequential file test: 2.0 GB temporary media file, 64 MB blocks, buffered."));
    rows[B::ssdRealSpeed] =
        done(ok(2511.0, {"Read", "2.51", "GB/s"}, MeasurementLine{"Write", "1.77", "GB/s"}, 21.7,
                "Real disk speed: uncached POSIX sequential I/O, 4.0 GB temporary file."));
    rows[B::ssdRandom] =
        done(ok(1720.35, {"Read", "86017", "IOPS"}, MeasurementLine{"Write", "41288", "IOPS"}, 15.0,
                "Random 4K I/O inside a 1.0 GB temporary file, 50/50 read and write."));
    return rows;
}

// The counts must agree with the rows above: 11 finished, one skipped and one failed make 13. The
// last value is 2025-03-07 15:42:00 in UTC, the same wall clock as generatedAt; since that one is
// local time, the two are the same instant only where local time equals UTC.
inline RunSummary fullRunSummary() {
    return {"Full Suite Summary",
            11,
            1,
            1,
            13,
            1390.61,
            212.4,
            71.0,
            std::nullopt,
            std::chrono::system_clock::from_time_t(1'741'362'120)};
}

// The locale is fixed to US English, so the formats of numbers and dates do not follow the
// settings of the machine that runs the tests.
inline SuiteSummaryCardView suiteCard() {
    return {fullRunSummary(), fullRunRows(), 1176.67,
            generatedAt(),    hardware(),    QLocale(QLocale::English, QLocale::UnitedStates)};
}

// The ID must be one of the rows, since at() throws std::out_of_range for any other. The outcome
// is dereferenced without a check because each of the 13 rows has one, the failed and the skipped
// row included.
inline BenchmarkResultCardView benchmarkCard(BenchmarkID id) {
    return {id,
            *fullRunRows().at(id).outcome,
            {61.0, std::nullopt, std::nullopt},
            generatedAt(),
            hardware(),
            QLocale(QLocale::English, QLocale::UnitedStates)};
}

}  // namespace tallyforge::cards::fixtures
