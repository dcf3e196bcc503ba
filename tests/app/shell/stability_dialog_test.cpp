// The "Stability Test..." command: its dialog with the defaults and bounds, the keyboard, the
// test it starts, and the command standing aside while a run is active.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <set>

#include "app/main_window.h"
#include "app/stability_dialog.h"
#include "app/tallyforge_commands.h"
#include "run/store_fixture.h"
#include "ui/content_view.h"
#include "ui/qt_scheduler.h"

namespace tallyforge::app {
namespace {

TEST(StabilityDialogTest, OpensWithTheDefaultsAndTheBounds) {
    // The benchmark passed in only names the first radio button here. It is no part of the choice,
    // which must equal a default StabilityChoice while nothing has been touched.
    StabilityDialog dialog(BenchmarkID::cpuFloating);
    EXPECT_EQ(dialog.choice(), StabilityChoice{});
    EXPECT_EQ(dialog.choice().minutes, 10);
    EXPECT_FALSE(dialog.choice().wholeSuite);
    EXPECT_FALSE(dialog.choice().byLoops);
    EXPECT_EQ(dialog.selectedButton()->text(), QStringLiteral("&CPU Multi-Core only"));
    EXPECT_EQ(dialog.minutesBox()->minimum(), 1);
    EXPECT_EQ(dialog.minutesBox()->maximum(), 240);
    EXPECT_EQ(dialog.loopsBox()->minimum(), 1);
    EXPECT_EQ(dialog.loopsBox()->maximum(), maximumStabilityLoops);
    EXPECT_TRUE(dialog.minutesBox()->isEnabled());
    EXPECT_FALSE(dialog.loopsBox()->isEnabled()) << "only the chosen way of counting is editable";
    // Checking one radio button unchecks the other, so the two spin boxes swap which of them is
    // enabled.
    dialog.loopsButton()->setChecked(true);
    EXPECT_FALSE(dialog.minutesBox()->isEnabled());
    EXPECT_TRUE(dialog.loopsBox()->isEnabled());
    // Typed values beyond the bounds are held at them.
    dialog.minutesBox()->setValue(1000);
    // A spin box holds a set value to its range, so 1000 minutes become 240 and 0 loops become 1.
    // The choice reports both numbers, even though the minutes box is disabled by now.
    dialog.loopsBox()->setValue(0);
    EXPECT_EQ(dialog.choice().minutes, 240);
    EXPECT_EQ(dialog.choice().loops, 1);
}

TEST(StabilityDialogTest, EveryControlHasAnAccessibleName) {
    StabilityDialog dialog(BenchmarkID::memoryStream);
    std::set<QString> names;
    for (QWidget* control : std::initializer_list<QWidget*>{
             dialog.selectedButton(), dialog.suiteButton(), dialog.minutesButton(), dialog.loopsButton(),
             dialog.minutesBox(), dialog.loopsBox(), dialog.startButton(), dialog.cancelButton()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        names.insert(control->accessibleName());
    }
    // The set drops repeated names, so it reaches eight only if all eight controls differ.
    EXPECT_EQ(names.size(), 8u) << "two controls share a name";
    EXPECT_EQ(dialog.selectedButton()->accessibleName(), QStringLiteral("Only Memory Stream"));
}

// The key is kept as an int and cast back to Qt::Key when it is sent.
struct KeyCase {
    const char* name;
    int key;
    QDialog::DialogCode result;
};
class StabilityDialogKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StabilityDialogKeysTest, EnterStartsAndEscapeCancels) {
    StabilityDialog dialog(BenchmarkID::cpuInteger);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The key goes to the control that has the focus, as it would from a keyboard, and reaches the
    // dialog only if that control leaves it unhandled. Without a focused control the dialog gets
    // it directly.
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog,
                    static_cast<Qt::Key>(GetParam().key));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Keys, StabilityDialogKeysTest,
                         ::testing::Values(KeyCase{"enter", Qt::Key_Return, QDialog::Accepted},
                                           KeyCase{"escape", Qt::Key_Escape, QDialog::Rejected}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case sets just one of minutes and loops, since a plan ends either by time or by count. The
// other must come back empty, not as zero.
struct RequestCase {
    const char* name;
    StabilityChoice choice;
    std::size_t benchmarks;
    std::optional<double> minutes;
    std::optional<int> loops;
};
class StabilityRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(StabilityRequestTest, AsksForTheBenchmarksAndThePlanChosen) {
    const RequestCase& c = GetParam();
    const StabilityRequest request = stabilityRequest(c.choice, BenchmarkID::ssdRandom);
    // This has to stop the test on a wrong count: front() needs a non-empty list, and std::equal
    // below reads as many entries of allBenchmarkIDs as the request has.
    ASSERT_EQ(request.ids.size(), c.benchmarks);
    if (c.benchmarks == 1) {
        EXPECT_EQ(request.ids.front(), BenchmarkID::ssdRandom);
    } else {
        EXPECT_TRUE(std::equal(request.ids.begin(), request.ids.end(), allBenchmarkIDs.begin()))
            << "the whole suite in list order";
    }
    EXPECT_EQ(request.plan.minutes, c.minutes);
    EXPECT_EQ(request.plan.loops, c.loops);
    EXPECT_TRUE(request.plan.census) << "the app measures the process after every loop";
}

// The last two cases skip the dialog, so stabilityRequest must hold the bounds by itself: 999
// minutes become 240 and 0 loops become 1. In "loops" the 30 minutes are dropped because counting
// is by loops.
INSTANTIATE_TEST_SUITE_P(
    Choices, StabilityRequestTest,
    ::testing::Values(
        RequestCase{"defaults", {}, 1, 10.0, std::nullopt},
        RequestCase{
            "suiteForAnHour", {.wholeSuite = true, .minutes = 60}, benchmarkCount, 60.0, std::nullopt},
        RequestCase{"loops", {.byLoops = true, .minutes = 30, .loops = 7}, 1, std::nullopt, 7},
        RequestCase{"tooLong", {.minutes = 999}, 1, 240.0, std::nullopt},
        RequestCase{"noLoops", {.byLoops = true, .loops = 0}, 1, std::nullopt, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu's shortcuts must each do one thing.
TEST(StabilityCommandTest, NoTwoMenuItemsShareAShortcut) {
    QMenuBar bar;
    TallyforgeCommands commands;
    commands.install(bar, true);
    std::set<QString> seen;
    for (QAction* menu : bar.actions()) {
        for (QAction* item : menu->menu()->actions()) {
            // Items without a shortcut are skipped, or their empty strings would count as
            // duplicates of each other.
            if (item->shortcut().isEmpty()) continue;
            EXPECT_TRUE(seen.insert(item->shortcut().toString()).second)
                << item->shortcut().toString().toStdString() << " twice";
        }
    }
    EXPECT_EQ(commands.stabilityAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(commands.stabilityAction()->shortcutContext(), Qt::ApplicationShortcut);
}

TEST(StabilityCommandTest, TheCommandOpensTheDialogAndStartsTheTestItAsks) {
    // The gate holds every workload until it is opened, which keeps the run active for as long as
    // the checks in the middle need. It is declared before the window and so outlives it.
    tallyforge::testing::Gate gate;
    WorkloadTable workloads;
    for (BenchmarkID id : allBenchmarkIDs)
        workloads.set(id, gate.workload(tallyforge::testing::okOutcome(10)));
    // Locals are destroyed in reverse order, so the window goes, with the store handed to it,
    // before the scheduler and the clock that store was built with.
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    MainWindow window(
        std::make_unique<BenchmarkStore>(scheduler, clock, workloads, [] { return TemperatureReading{}; }),
        ui::ResultCardActions{});
    BenchmarkStore& store = window.content()->store();
    // The selection must be made before the command is triggered, as the dialog names the
    // benchmark selected at that moment.
    store.setSelectedID(BenchmarkID::memoryStream);
    window.show();

    QAction* command = window.commands().stabilityAction();
    ASSERT_TRUE(command->isEnabled());
    // The trigger has to return while the dialog is still open, because the test goes on to work
    // its controls from here.
    command->trigger();
    auto* dialog = window.findChild<StabilityDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    EXPECT_EQ(dialog->choice(), StabilityChoice{});
    EXPECT_EQ(dialog->selectedButton()->text(), QStringLiteral("&Memory Stream only"));
    dialog->loopsButton()->setChecked(true);
    dialog->loopsBox()->setValue(2);
    dialog->startButton()->click();

    // One entered workload means the run has started and is being held, so the checks up to
    // gate.open() see an active run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.entered() == 1; }, 10000));
    ASSERT_TRUE(store.stability());
    EXPECT_EQ(store.stability()->ids(), std::vector<BenchmarkID>{BenchmarkID::memoryStream});
    EXPECT_EQ(store.stability()->plan().loops, 2);
    EXPECT_FALSE(command->isEnabled()) << "a second test cannot start during a run";
    // Zero dialogs are expected, so the accepted one must also be gone from the window's children
    // by now, not merely hidden.
    command->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window.findChildren<StabilityDialog*>().size(), 0u) << "the dialog opened during a run";

    // Once the gate is open the held loop and the second one can finish. The run then ends with
    // both loops counted, and the command is enabled again.
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isRunActive(); }, 10000));
    EXPECT_EQ(store.stability()->completedLoops(), 2);
    EXPECT_TRUE(command->isEnabled());
}

TEST(StabilityCommandTest, CancelStartsNothing) {
    // The table stays empty because no workload should be asked for when the dialog is cancelled.
    WorkloadTable workloads;
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    MainWindow window(
        std::make_unique<BenchmarkStore>(scheduler, clock, workloads, [] { return TemperatureReading{}; }),
        ui::ResultCardActions{});
    window.show();
    window.commands().stabilityAction()->trigger();
    auto* dialog = window.findChild<StabilityDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    // A second trigger while the dialog is open must leave the count of dialogs at one.
    window.commands().stabilityAction()->trigger();
    EXPECT_EQ(window.findChildren<StabilityDialog*>().size(), 1u) << "the command opened a second dialog";
    dialog->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(window.content()->store().isRunActive());
    // The store has no stability test at all after a cancel, not one that was started and then
    // stopped.
    EXPECT_FALSE(window.content()->store().stability());
}

}  // namespace
}  // namespace tallyforge::app
