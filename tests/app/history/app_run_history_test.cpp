// The app keeping its runs: a run that ends while the last run's write still waits for the
// history (another program holding its write lock) is queued behind it, and the window goes on
// at once instead of waiting for that write; both runs are kept, in order, once the lock goes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/app_run_history.h"
#include "history/history_test_support.h"
#include "history/machine_identity.h"
#include "run/benchmark_store.h"
#include "run/store_fixture.h"
#include "ui/qt_scheduler.h"

namespace tallyforge::app {
namespace {

int keptLines(const BenchmarkStore& store) {
    int lines = 0;
    for (const auto& line : testing::messages(store)) lines += line.rfind("Saved in the history", 0) == 0;
    return lines;
}

TEST(AppRunHistoryTest, ARunEndingWhileTheLastWriteWaitsIsQueuedAndTheWindowGoesOn) {
    testing::TemporaryDirectory directory;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", directory.path().c_str()};
    testing::ScopedEnvironment server{"TALLYFORGE_HISTORY", nullptr};
    const auto identity = history::machineIdentity();
    const auto file = directory.path() / "tallyforge" / "history.sqlite3";
    std::filesystem::create_directories(file.parent_path());
    {
        auto opened = history::RunHistory::open(history::locationFromText(file.string(), file));
        ASSERT_TRUE(opened) << opened.error().message;
        testing::SampleRun run{.number = 1, .machineID = identity.id};
        ASSERT_TRUE(opened->add(testing::sampleEntry(run, "app")));
    }

    ui::QtScheduler scheduler;
    ui::QtClock clock;
    WorkloadTable workloads;
    workloads.set(BenchmarkID::cpuInteger, [](const std::stop_token&) { return testing::okOutcome(4000.5); });
    BenchmarkStore store(scheduler, clock, std::move(workloads), [] { return TemperatureReading{}; });
    auto keeping = std::make_unique<AppRunHistory>(store, scheduler, clock);
    store.setSelectedID(BenchmarkID::cpuInteger);

    // Another program holds the history's write lock for three seconds, less than a writer waits.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QTimer::singleShot(3000, [&holder] {
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        holder = nullptr;
    });

    const auto runToEnd = [&store] {
        store.runSelected();
        return QTest::qWaitFor([&store] { return !store.isRunActive(); }, 10000);
    };
    ASSERT_TRUE(runToEnd());  // its write now waits for the lock
    QElapsedTimer second;
    second.start();
    ASSERT_TRUE(runToEnd());
    EXPECT_LT(second.elapsed(), 1500) << "the second run's end waited for the first run's write";
    EXPECT_NE(holder, nullptr) << "the lock went before the second run ended: the test proves nothing";

    ASSERT_TRUE(QTest::qWaitFor([&store] { return keptLines(store) == 2; }, 15000)) << [&store] {
        std::string log;
        for (const auto& line : testing::messages(store)) log += line + "\n";
        return log;
    }();
    keeping.reset();
    auto opened = history::RunHistory::open(history::locationFromText(file.string(), file));
    ASSERT_TRUE(opened);
    auto runs = opened->runs({});
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->size(), 3u);
}

}  // namespace
}  // namespace tallyforge::app
