// The recorder reading a machine's power sources during real short passes, over a tree whose
// RAPL counter a writer thread advances at a known power (as the kernel's does) beside a GPU that
// draws a constant power: each pass's energy and mean power, the score per watt, the timeline's
// watts channel, the JSON, and a machine without sources where every figure is absent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/temp_directory.h"
#include "probes/power_fixture.h"
#include "run/condition_notes.h"
#include "run/conditions_json.h"
#include "run/production_workloads.h"
#include "run/run_conditions.h"
#include "run/run_report.h"
#include "store_fixture.h"

namespace tallyforge::testing {
namespace {

namespace fs = std::filesystem;
using B = BenchmarkID;

constexpr double kPackageWatts = 50;
constexpr double kGPUWatts = 30;
constexpr const char* kCounter = "sys/class/powercap/intel-rapl:0/energy_uj";

// A sysfs tree of its own in a scratch directory, removed with it.
class PowerTree {
public:
    PowerTree() : directory_(PowerTest::scratchTree("tallyforge-pass-power")) {}

    std::string root() const { return directory_.path().string(); }

    void write(const std::string& relative, const std::string& value) const {
        const fs::path target = directory_.path() / relative;
        fs::create_directories(target.parent_path());
        PowerTest::replaceFile(target, value);  // a reader on another thread sees one value or the other
    }

    // One RAPL package; with `gpu`, an amdgpu card reporting its average power too.
    void addSources(bool gpu) const {
        write("sys/class/powercap/intel-rapl:0/name", "package-0");
        write("sys/class/powercap/intel-rapl:0/max_energy_range_uj", "262143328850");
        write(kCounter, "1000000");
        if (gpu) {
            write("sys/class/hwmon/hwmon0/name", "amdgpu");
            write("sys/class/hwmon/hwmon0/power1_label", "PPT");
            write("sys/class/hwmon/hwmon0/power1_average",
                  std::to_string(static_cast<long>(kGPUWatts * 1e6)));
        }
    }

private:
    ScratchDirectory directory_;
};

// Advances the package counter at kPackageWatts while it lives, every half millisecond.
class CounterWriter {
public:
    explicit CounterWriter(const PowerTree& tree)
        : start_(monotonicSeconds()), thread_([this, &tree](const std::stop_token& stop) {
              while (!stop.stop_requested()) {
                  const double microjoules = 1e6 + (monotonicSeconds() - start_) * kPackageWatts * 1e6;
                  tree.write(kCounter, std::to_string(static_cast<std::uint64_t>(microjoules)));
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          }) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // under way before the pass
    }

private:
    double start_;
    std::jthread thread_;
};

const PassEnergy* sourceNamed(const PassRecord& pass, const std::string& name) {
    for (const PassEnergy& source : pass.energy) {
        if (source.meter.name == name) return &source;
    }
    return nullptr;
}

class PassPowerTest : public StoreTest {
protected:
    BenchmarkStore& storeOver(const std::string& root) {
        auto& s = makeStore();
        auto recorder = std::make_unique<RunConditionsRecorder>(ConditionsProbe(root), "/tmp");
        recorder->setTimelineTiming([] { return realTimelineTiming(std::chrono::milliseconds(50)); });
        s.setConditionsRecorder(std::move(recorder));
        return s;
    }

    const ResultRecord& runOne(BenchmarkStore& s, BenchmarkID id) {
        s.setSelectedID(id);
        s.runSelected();
        waitForRunEnd();
        const ResultRecord* record = s.conditions()->result(id);
        if (record == nullptr) throw std::runtime_error("no record");
        return *record;
    }

    nlohmann::json report(BenchmarkStore& s, BenchmarkID id) {
        auto json = resultsJSON(s.rows(), {id}, s.runSummary(), s.totalScore(), {});
        addConditions(json, *s.conditions(), {id});
        return nlohmann::json::parse(json.dump());
    }
};

// CPU Single-Core for real: its timed span is read on the timeline's thread, so the figures
// cover the span its score measures and the timeline carries the power of each interval.
TEST_F(PassPowerTest, ATimedPassGivesEachSourcesEnergyAndTheScorePerWatt) {
    const PowerTree tree;
    tree.addSources(true);
    const CounterWriter writer(tree);
    workloads = productionWorkloads(ProductionOptions{.targetSeconds = 1.5});
    auto& s = storeOver(tree.root());
    const ResultRecord& record = runOne(s, B::cpuInteger);
    const auto& outcome = s.rows().at(B::cpuInteger).outcome;
    ASSERT_TRUE(outcome && outcome->status == OutcomeStatus::ok) << (outcome ? outcome->detail : "");

    ASSERT_EQ(record.passes.size(), 1U);
    const PassRecord& pass = record.passes[0];
    ASSERT_EQ(pass.energy.size(), 2U);
    const PassEnergy* package = sourceNamed(pass, "package-0");
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(passEnergyStatusName(package->status), "measured");
    ASSERT_TRUE(package->meanWatts && package->joules);
    EXPECT_NEAR(*package->meanWatts, kPackageWatts, kPackageWatts * 0.01);
    EXPECT_NEAR(*package->joules, *package->meanWatts * package->seconds, 1e-6);
    // The span's own time, not the whole pass's (which adds the set-up and the check): the
    // timeline's readings are the figures' readings.
    ASSERT_TRUE(record.timeline && record.timeline->samples.size() >= 2);
    EXPECT_NEAR(package->seconds,
                record.timeline->samples.back().seconds - record.timeline->samples.front().seconds, 0.005);
    EXPECT_GT(package->seconds, outcome->duration - 0.05);
    const PassEnergy* gpu = sourceNamed(pass, "amdgpu PPT");
    ASSERT_NE(gpu, nullptr);
    ASSERT_TRUE(gpu->meanWatts);
    EXPECT_NEAR(*gpu->meanWatts, kGPUWatts, kGPUWatts * 0.01);

    EXPECT_EQ(record.power, PowerState::present);
    ASSERT_TRUE(record.perWatt);
    EXPECT_EQ(powerBasisText(record.perWatt->basis), "CPU package + GPU");
    EXPECT_DOUBLE_EQ(record.perWatt->watts, *package->meanWatts + *gpu->meanWatts);
    EXPECT_DOUBLE_EQ(record.perWatt->pointsPerWatt, outcome->score / record.perWatt->watts);

    // Every interval's basis power, from the second sample on; over the span they add up to the
    // figure per watt's power. One interval alone is only roughly right: on a busy machine the
    // writer thread may be a few milliseconds late for a reading. The closing sample, when it
    // comes moments after a periodic one as the workers stop, may have no power.
    ASSERT_TRUE(record.timeline);
    const auto& samples = record.timeline->samples;
    ASSERT_GE(samples.size(), 10U);
    EXPECT_FALSE(samples.front().watts);
    double joules = 0;
    double span = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double interval = samples[i].seconds - samples[i - 1].seconds;
        if (i + 1 == samples.size() && interval < 0.25 / 4 && !samples[i].watts) continue;
        ASSERT_TRUE(samples[i].watts) << "sample " << i;
        joules += *samples[i].watts * interval;
        span += interval;
        if (interval < 0.04) continue;
        EXPECT_NEAR(*samples[i].watts, kPackageWatts + kGPUWatts, (kPackageWatts + kGPUWatts) * 0.5)
            << "sample " << i;
    }
    EXPECT_NEAR(joules / span, record.perWatt->watts, record.perWatt->watts * 0.005);

    const auto json = report(s, B::cpuInteger);
    const auto& result = json["results"][0];
    EXPECT_EQ(result["power"], "Present");
    EXPECT_EQ(result["perWatt"]["basis"], "CPU package + GPU");
    EXPECT_DOUBLE_EQ(result["perWatt"]["watts"].get<double>(), record.perWatt->watts);
    const auto& energy = result["passes"][0]["energy"];
    ASSERT_EQ(energy.size(), 2U);
    EXPECT_EQ(energy[0]["id"], "intel-rapl:0");
    EXPECT_EQ(energy[0]["role"], "cpuPackage");
    EXPECT_EQ(energy[0]["interface"], "powercap");
    EXPECT_EQ(energy[0]["status"], "measured");
    EXPECT_DOUBLE_EQ(energy[0]["joules"].get<double>(), *package->joules);
    EXPECT_EQ(energy[1]["role"], "gpu");
    EXPECT_EQ(energy[1]["interface"], "hwmon");
    ASSERT_TRUE(result["timeline"].contains("watts"));
    // The run's energy: this one benchmark's package and GPU over its pass.
    ASSERT_TRUE(json["energy"].is_object());
    EXPECT_DOUBLE_EQ(json["energy"]["joules"].get<double>(), *package->joules + *gpu->joules);
    EXPECT_EQ(json["energy"]["basis"], "CPU package + GPU");
}

// A pass without a timed span (as the OpenCL run and the GPU scene have) is read from its
// start to its end on a sampler of its own; it has no timeline to carry the power.
TEST_F(PassPowerTest, APassWithoutATimedSpanIsReadFromStartToEnd) {
    const PowerTree tree;
    tree.addSources(false);
    const CounterWriter writer(tree);
    workloads.set(B::openCLCompute, [](std::stop_token) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        return okOutcome(300);
    });
    auto& s = storeOver(tree.root());
    const ResultRecord& record = runOne(s, B::openCLCompute);

    ASSERT_EQ(record.passes.size(), 1U);
    ASSERT_EQ(record.passes[0].energy.size(), 1U);
    const PassEnergy& package = record.passes[0].energy[0];
    EXPECT_EQ(passEnergyStatusName(package.status), "measured");
    ASSERT_TRUE(package.meanWatts);
    EXPECT_NEAR(*package.meanWatts, kPackageWatts, kPackageWatts * 0.01);
    EXPECT_GE(package.seconds, 1.2);
    ASSERT_TRUE(record.perWatt);
    EXPECT_EQ(powerBasisText(record.perWatt->basis), "CPU package");
    EXPECT_DOUBLE_EQ(record.perWatt->pointsPerWatt, 300 / *package.meanWatts);
    EXPECT_FALSE(record.timeline);
}

// The run's energy is every benchmark's, each from the pass its figure per watt comes from.
TEST_F(PassPowerTest, TheRunsEnergyAddsUpEveryBenchmark) {
    const PowerTree tree;
    tree.addSources(false);
    const CounterWriter writer(tree);
    const auto sleeper = [](int milliseconds, double score) {
        return [milliseconds, score](std::stop_token) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return okOutcome(score);
        };
    };
    workloads.set(B::openCLCompute, sleeper(300, 300));
    workloads.set(B::ssdSequential, sleeper(500, 50));
    auto& s = storeOver(tree.root());
    s.runBenchmarks({B::openCLCompute, B::ssdSequential});
    waitForRunEnd();
    double joules = 0;
    for (const BenchmarkID id : {B::openCLCompute, B::ssdSequential}) {
        const ResultRecord* record = s.conditions()->result(id);
        ASSERT_TRUE(record && record->passes.size() == 1 && record->passes[0].energy.size() == 1);
        ASSERT_TRUE(record->passes[0].energy[0].joules) << title(id);
        joules += *record->passes[0].energy[0].joules;
    }
    EXPECT_GT(joules, kPackageWatts * 0.7);  // 0.8 s of sleep at 50 W, and a little more
    auto report =
        resultsJSON(s.rows(), {B::openCLCompute, B::ssdSequential}, s.runSummary(), s.totalScore(), {});
    addConditions(report, *s.conditions(), {B::openCLCompute, B::ssdSequential});
    EXPECT_DOUBLE_EQ(report["energy"]["joules"].get<double>(), joules);
    EXPECT_EQ(report["energy"]["basis"], "CPU package");
}

// A counter that goes backwards by more than a wrap explains: that pass says so and gives no
// energy, never a negative one, and the result has no figure per watt.
TEST_F(PassPowerTest, ACounterThatGoesBackwardsIsNotedInsteadOfAnEnergy) {
    const PowerTree tree;
    tree.addSources(false);
    tree.write(kCounter, "900000000");
    workloads.set(B::openCLCompute, [&tree](std::stop_token) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        tree.write(kCounter, "5000");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return okOutcome(300);
    });
    auto& s = storeOver(tree.root());
    const ResultRecord& record = runOne(s, B::openCLCompute);

    ASSERT_EQ(record.passes.size(), 1U);
    ASSERT_EQ(record.passes[0].energy.size(), 1U);
    const PassEnergy& package = record.passes[0].energy[0];
    EXPECT_EQ(passEnergyStatusName(package.status), "counter reset");
    EXPECT_FALSE(package.joules);
    EXPECT_FALSE(package.meanWatts);
    EXPECT_FALSE(record.perWatt);
    EXPECT_EQ(record.power, PowerState::present);
    const auto notes = conditionNotes(B::openCLCompute, record, s.conditions()->run());
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_EQ(notes[0], passEnergyNote(package));
    const auto json = report(s, B::openCLCompute);
    EXPECT_EQ(json["results"][0]["notes"][0], notes[0]);
    EXPECT_TRUE(json["results"][0]["passes"][0]["energy"][0]["joules"].is_null());
    EXPECT_TRUE(json["energy"].is_null());
}

// No power sources at all (this virtual machine, or an empty tree): every figure absent, the
// power "Unavailable", and the JSON as it was but for those two words.
TEST_F(PassPowerTest, AMachineWithoutSourcesHasNoFiguresAndSaysUnavailable) {
    const PowerTree tree;
    workloads = productionWorkloads(ProductionOptions{.targetSeconds = 0.5});
    auto& s = storeOver(tree.root());
    const ResultRecord& record = runOne(s, B::cpuInteger);
    ASSERT_EQ(record.passes.size(), 1U);
    EXPECT_TRUE(record.passes[0].energy.empty());
    EXPECT_FALSE(record.perWatt);
    EXPECT_EQ(record.power, PowerState::absent);
    ASSERT_TRUE(record.timeline);
    for (const auto& sample : record.timeline->samples) EXPECT_FALSE(sample.watts);

    const auto json = report(s, B::cpuInteger);
    const auto& result = json["results"][0];
    EXPECT_EQ(result["power"], "Unavailable");
    EXPECT_TRUE(result["perWatt"].is_null());
    EXPECT_FALSE(result["passes"][0].contains("energy"));
    EXPECT_FALSE(result["timeline"].contains("watts"));
    EXPECT_TRUE(json["energy"].is_null());
}

}  // namespace
}  // namespace tallyforge::testing
