// Renders the dashboard in the states a user sees most, into PNG files, when
// TALLYFORGE_SCREENSHOT_DIR names a folder (scripts/screenshots sets it); skipped otherwise.
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QScrollArea>
#include <atomic>
#include <cstdlib>

#include "model/text_rules.h"
#include "probes/power_per_watt.h"
#include "ui/dashboard_fixture.h"

namespace tallyforge::ui {
namespace {

using tallyforge::testing::Gate;

// Builds a finished, successful outcome. The numeric score and the text in `primary` are
// independent: 1843.2 goes with "18.43" because the callers write both, nothing here derives one
// from the other.
BenchmarkOutcome sample(double score, MeasurementLine primary, std::optional<MeasurementLine> secondary,
                        double duration, std::string detail) {
    return {OutcomeStatus::ok, score, std::move(primary), std::move(secondary), duration, std::move(detail)};
}

// Plausible outcomes for every benchmark, so the pictures look like a real run.
WorkloadTable sampleWorkloads() {
    // Wraps an outcome in a workload that ignores its stop token and returns a copy at once. The
    // durations in the table are therefore only reported figures: an entry of 15.02 s does not
    // take 15 s to run.
    const auto fixed = [](const BenchmarkOutcome& outcome) {
        return [outcome](std::stop_token) { return outcome; };
    };
    WorkloadTable table;
    table.set(BenchmarkID::cpuInteger,
              fixed(sample(1843.2, {"Single-Core", "18.43", "units/s"}, std::nullopt, 15.02,
                           "Timed single-thread production mix; checksum 9F3A21C4.")));
    table.set(BenchmarkID::cpuFloating, fixed(sample(11873.4, {"Multi-Core", "118.73", "units/s"},
                                                     MeasurementLine{"Scaling", "6.44", "x"}, 15.01,
                                                     "Production mix on 8 workers; checksum 4C0D77E1.")));
    table.set(BenchmarkID::cpuCrypto,
              fixed(sample(2631.9, {"Throughput", "2.63", "GB/s"}, MeasurementLine{"Blocks", "160 512", ""},
                           15.0, "SHA-256 over mutable 256 KB blocks; digest 183.")));
    table.set(BenchmarkID::memoryStream,
              fixed(sample(1488.0, {"Bandwidth", "18.60", "GB/s"}, MeasurementLine{"Passes", "412", ""}, 12.0,
                           "Copy, scale and add over 3 x 256 MB arrays.")));
    table.set(BenchmarkID::cineTile,
              fixed(sample(932.55, {"Render", "93.25", "MPix/s"}, std::nullopt, 20.0,
                           "Procedural tiles with 4 samples per pixel; checksum 7A01.")));
    table.set(BenchmarkID::metalVisual,
              fixed(sample(601.3, {"Average", "59.9", "FPS"}, MeasurementLine{"Frames", "1198", ""}, 20.0,
                           "Timed fly-through at workload level 2.")));
    table.set(BenchmarkID::metalCompute, fixed(sample(318.77, {"Compute", "63.75", "GFLOPS"}, std::nullopt,
                                                      15.0, "Sustained float4 kernel over 64 MB buffers.")));
    // The one entry that does not end in ok. It puts an unavailable benchmark into the full-run
    // pictures, and FailedAndSkipped relies on it for its second picture.
    table.set(BenchmarkID::openCLCompute,
              fixed(BenchmarkOutcome::skipped("OpenCL is unavailable or no compatible device was found.")));
    table.set(BenchmarkID::rawCPUDecode,
              fixed(sample(742.1, {"Decode", "7.42", "frames/s"}, std::nullopt, 18.0,
                           "Synthetic 4K Bayer frames; checksum 1E6F0A3B.")));
    table.set(BenchmarkID::rawMetalDecode, fixed(sample(1204.6, {"Decode", "12.05", "frames/s"}, std::nullopt,
                                                        18.0, "Synthetic 8K Bayer frames on the GPU.")));
    table.set(BenchmarkID::ssdSequential,
              fixed(sample(2214.0, {"Write", "2.21", "GB/s"}, MeasurementLine{"Read", "3.05", "GB/s"}, 11.8,
                           "Sequential 64 MB blocks through a 4 GB file.")));
    table.set(BenchmarkID::ssdRealSpeed,
              fixed(sample(1987.5, {"Write", "1.99", "GB/s"}, MeasurementLine{"Read", "2.71", "GB/s"}, 10.0,
                           "Uncached sequential I/O on the scratch volume.")));
    table.set(BenchmarkID::ssdRandom,
              fixed(sample(865.2, {"Read", "86 520", "IOPS"}, MeasurementLine{"Write", "41 980", "IOPS"},
                           15.0, "Random 4K reads and writes inside a 1 GB file.")));
    return table;
}

class DashboardScreenshots : public testing::DashboardTest {
protected:
    // A skip or a fatal failure in here keeps the test body from running. TearDown still runs
    // then, and resetting a dashboard that was not made does nothing.
    void SetUp() override {
        const char* dir = std::getenv("TALLYFORGE_SCREENSHOT_DIR");
        // An empty value counts as unset; otherwise the pictures would go to paths starting at
        // "/".
        if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TALLYFORGE_SCREENSHOT_DIR is not set";
        folder = QString::fromLocal8Bit(dir);
        // mkpath also succeeds when the folder is already there, so repeated runs write into the
        // same one.
        ASSERT_TRUE(QDir().mkpath(folder));
        // Filled before the test body builds a store, so a test can replace single entries first
        // and then call makeStore().
        workloads = sampleWorkloads();
        temperatureScript = {{52.0, 44.0}, {61.0, 47.0}, {66.0, 49.0}, {63.0, 48.0}};
    }

    // Needs a dashboard from makeDashboard(). Pending events are handled first, so that the layout
    // and repaints caused by the last store change are in the picture.
    void save(const QString& name) {
        QApplication::processEvents();
        const QPixmap picture = dashboard->grab();
        // An ASSERT in a helper leaves only the helper: the test is marked failed but goes on, so
        // FailedAndSkipped still takes its second picture.
        ASSERT_TRUE(picture.save(folder + "/" + name + ".png")) << name.toStdString();
    }

    // The selection comes first because runSelected() takes no id and runs whatever the store has
    // selected.
    void runAndWait(BenchmarkID id) {
        store->setSelectedID(id);
        store->runSelected();
        waitForRunEnd();
    }

    // Installed actions, so the Save buttons show the face a user sees in the app.
    static ResultCardActions inertActions() {
        return {[](QWidget*, BenchmarkID, const BenchmarkOutcome&, const TemperatureSnapshot&) {},
                [](QWidget*, const RunSummary&, const BenchmarkRows&, double) {}};
    }

    // Set by SetUp, without a trailing slash; save() adds the separator.
    QString folder;
};

TEST_F(DashboardScreenshots, Idle) {
    makeDashboard({1000, 900});
    save("dashboard-idle");
}

TEST_F(DashboardScreenshots, CPUSingleCoreRunning) {
    Gate gate;
    // The gate holds the workload in mid-run. Its "stopped" outcome can only arrive after the gate
    // opens, which is after the picture is saved.
    workloads.set(BenchmarkID::cpuInteger, gate.workload(BenchmarkOutcome::failed("stopped")));
    makeStore();
    makeDashboard({1000, 900});
    store->setSelectedID(BenchmarkID::cpuInteger);
    store->runSelected();
    // The clock may move only once the workload has started, so that the 6.5 s belong to a run
    // that is under way.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    loop.advanceSeconds(6.5);
    settle();
    save("dashboard-cpu-single-core-running");
    // Order matters: the stop request goes out first, then the gate lets the held workload return,
    // and the wait makes sure the run is over before the fixture is torn down.
    store->stop();
    gate.open();
    waitForRunEnd();
}

TEST_F(DashboardScreenshots, FullRunWithSummary) {
    makeStore();
    makeDashboard({1100, 1320}, inertActions());
    store->runAll();
    waitForRunEnd();
    save("dashboard-full-run-summary");
}

// A machine whose package drew 42.6 W through every benchmark: the figures in the details and
// the run's energy in the summary.
TEST_F(DashboardScreenshots, FullRunWithEnergy) {
    // Holds a record for each benchmark before the view asks for one. The view gets pointers into
    // this map, and a std::map does not move its elements.
    std::map<BenchmarkID, ResultRecord> records;
    for (BenchmarkID id : allBenchmarkIDs) {
        // Calling the workload directly gives the same outcome the store will get later, since
        // these workloads return a fixed copy. A default stop_token can't ask for a stop.
        const BenchmarkOutcome outcome = workloads[id](std::stop_token{});
        // Energy is power times time, so the two figures agree: 42.6 W over the 15.02 s of
        // cpuInteger is about 639.9 J.
        PassEnergy package{
            {"intel-rapl:0", "package-0", PowerInterface::powercap, PowerRole::cpuPackage,
             PowerQuantity::energy, std::nullopt, "/sys/class/powercap/intel-rapl:0/energy_uj"},
            PassEnergyStatus::measured,
            42.6 * outcome.duration,
            42.6,
            outcome.duration};
        ResultRecord record;
        record.power = PowerState::present;
        record.passes.push_back({outcome.status,
                                 outcome.score,
                                 outcome.primary.value,
                                 outcome.primary.unit,
                                 std::nullopt,
                                 {package}});
        // Only a successful outcome gets a per-watt figure, so the skipped OpenCL record is left
        // without one.
        if (outcome.status == OutcomeStatus::ok) record.perWatt = scorePerWatt(outcome.score, {package});
        records.emplace(id, record);
    }
    makeStore();
    DashboardView& view = makeDashboard({1100, 1400}, inertActions());
    // at() throws for an unknown id; the loop above has filled in all of allBenchmarkIDs, so the
    // lookup succeeds.
    view.setResultRecords([&records](BenchmarkID id) { return &records.at(id); });
    store->runAll();
    waitForRunEnd();
    store->setSelectedID(BenchmarkID::cpuFloating);
    save("dashboard-full-run-energy");
}

// At 700 the window is below the switch at 760, so the machine panel goes under the result panel
// instead of beside it, and the picture needs more height.
TEST_F(DashboardScreenshots, NarrowerThan760) {
    makeStore();
    makeDashboard({700, 1500}, inertActions());
    store->runAll();
    waitForRunEnd();
    store->setSelectedID(BenchmarkID::ssdSequential);
    save("dashboard-narrow");
}

TEST_F(DashboardScreenshots, AccuracyModeWithSpread) {
    // The counter is shared so that copies of the workload go on counting together; a plain atomic
    // member could not be copied with the lambda.
    auto pass = std::make_shared<std::atomic<int>>(0);
    workloads.set(BenchmarkID::cpuFloating, [pass](std::stop_token) {
        const double scores[] = {11620.0, 11873.4, 12104.9};
        // fetch_add returns the old value, so the passes score 11620.0, 11873.4 and 12104.9 in
        // that order, and a fourth would start over.
        const double score = scores[pass->fetch_add(1) % 3];
        // The shown text follows the pass's score at the same ratio as in sampleWorkloads, where
        // 11873.4 goes with 118.73.
        return sample(score, {"Multi-Core", BenchmarkRunner::format(score / 100, 2), "units/s"},
                      MeasurementLine{"Scaling", "6.44", "x"}, 15.0, "Production mix on 8 workers.");
    });
    makeStore();
    makeDashboard({1000, 900});
    // Turned on before the run starts, so that the run is made in this mode.
    store->setAccuracyMode(true);
    runAndWait(BenchmarkID::cpuFloating);
    save("dashboard-accuracy-spread");
}

TEST_F(DashboardScreenshots, FailedAndSkipped) {
    workloads.set(BenchmarkID::ssdRealSpeed, [](std::stop_token) {
        return BenchmarkOutcome::failed("Write failed: No space left on device.");
    });
    makeStore();
    makeDashboard({1000, 900});
    runAndWait(BenchmarkID::ssdRealSpeed);
    save("dashboard-failed");
    runAndWait(BenchmarkID::openCLCompute);
    save("dashboard-skipped");
}

}  // namespace
}  // namespace tallyforge::ui
