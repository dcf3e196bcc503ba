#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/manual_loop.h"
#include "run/benchmark_store.h"

namespace tallyforge::testing {

// A workload that blocks until the test opens it (or the pass is stopped), so a test can act
// while a pass is in flight. Counts its calls and whether it saw the stop.
class Gate {
public:
    // The pass returns `outcome` once the gate opens, or once its stop flag is set when
    // `returnOnStop` (a workload that polls its flag).
    Workload workload(BenchmarkOutcome outcome, bool returnOnStop = true) {
        return [this, outcome, returnOnStop](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            ++entered_;
            changed_.notify_all();
            if (returnOnStop) {
                changed_.wait(lock, stop, [&] { return open_; });
            } else {
                changed_.wait(lock, [&] { return open_; });
            }
            sawStop_ = sawStop_ || stop.stop_requested();
            return outcome;
        };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool waitEntered(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_ >= count; });
    }
    int entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    bool sawStop() {
        std::lock_guard lock(mutex_);
        return sawStop_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    bool sawStop_ = false;
    int entered_ = 0;
};

inline BenchmarkOutcome okOutcome(double score, std::string value = "5.00", std::string unit = "IOPS",
                                  double duration = 1.0, std::string detail = "Ran.") {
    return {OutcomeStatus::ok, score,    {"Rate", std::move(value), std::move(unit)},
            std::nullopt,      duration, std::move(detail)};
}

// Log lines without their "[HH:mm:ss] " stamps (the first line has none).
inline std::vector<std::string> messages(const BenchmarkStore& store) {
    static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
    std::vector<std::string> result;
    for (const auto& line : store.logLines()) result.push_back(std::regex_replace(line, stamp, ""));
    return result;
}

// A store on virtual time with stand-in workloads (every benchmark instantly ok with score 100
// unless the test sets its own) and a scripted temperature reader.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (BenchmarkID id : allBenchmarkIDs) workloads.set(id, instant(okOutcome(100)));
    }

    static Workload instant(BenchmarkOutcome outcome) {
        return [outcome](std::stop_token) { return outcome; };
    }

    BenchmarkStore& makeStore() {
        store = std::make_unique<BenchmarkStore>(loop, loop, workloads, [this] { return read(); });
        store->addObserver([this](StoreChange change) {
            if (change == StoreChange::temperatures) ++applied;
            if (change == StoreChange::selection) selections.push_back(store->selectedID());
        });
        settle();
        return *store;
    }

    // Runs posted steps until no temperature reading is in flight.
    void settle() {
        ASSERT_TRUE(loop.runUntil([&] { return !store->isReadingTemperatures(); }));
    }
    void waitForRunEnd() {
        ASSERT_TRUE(loop.runUntil([&] { return !store->isRunActive(); }));
        settle();
    }

    TemperatureReading read() {
        std::lock_guard lock(temperatureMutex);
        ++readings;
        if (temperatureScript.empty()) return {};
        TemperatureReading next = temperatureScript.front();
        if (temperatureScript.size() > 1) temperatureScript.erase(temperatureScript.begin());
        return next;
    }

    ManualLoop loop;
    WorkloadTable workloads;
    std::mutex temperatureMutex;
    std::vector<TemperatureReading> temperatureScript;
    std::atomic<int> readings{0};
    int applied = 0;
    std::vector<BenchmarkID> selections;
    std::unique_ptr<BenchmarkStore> store;
};

}  // namespace tallyforge::testing
