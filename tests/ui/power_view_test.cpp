// Power and energy in the app: the live Power pill on the dashboard, a result's energy figures
// and the run's energy in the summary, from hand-filled records and the probes' fixture trees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <thread>

#include "platform/clock.h"
#include "probes/power_fixture.h"
#include "ui/content_view.h"
#include "ui/dashboard_fixture.h"
#include "ui/panels.h"
#include "ui/power_pill.h"
#include "ui/power_texts.h"
#include "ui/result_energy.h"
#include "ui/visual_stage.h"

namespace tallyforge::ui {
namespace {

using tallyforge::testing::okOutcome;
using testing::DashboardTest;

// --- the texts ------------------------------------------------------------------------------

TEST(PowerTextsTest, LivePowerReadsAFigureADashOrTheStatesWord) {
    // A present source without a figure reads the same dash as no reading at all; the figure
    // appears once there are watts, with one decimal, so 37.46 becomes 37.5. The basis never
    // enters this text, which is why two cases differ in it and still have the same form.
    const struct {
        std::optional<LivePower> power;
        const char* expected = nullptr;
    } cases[] = {
        {std::nullopt, "--"},  // not read yet
        {LivePower{PowerState::present, std::nullopt, std::nullopt, ""}, "--"},
        {LivePower{PowerState::present, 37.46, PowerBasis::cpuPackage, ""}, "37.5 W"},
        {LivePower{PowerState::present, 212.0, PowerBasis::cpuPackageAndGPU, ""}, "212.0 W"},
        {LivePower{PowerState::absent, std::nullopt, std::nullopt, ""}, "Unavailable"},
        {LivePower{PowerState::needsPermission, std::nullopt, std::nullopt, "hint"}, "Needs permission"},
    };
    for (const auto& c : cases) EXPECT_EQ(livePowerText(c.power), c.expected) << c.expected;
}

TEST(PowerTextsTest, EnergyTurnsToKilojoulesAtAThousand) {
    // The pairs sit on both sides of the switch: 999.94 keeps its joules and one decimal, 1000
    // turns to kilojoules with two. 7242.6 J is 7.2426 kJ, shown as 7.24.
    const struct {
        double joules = 0;
        ValueAndUnit expected;
    } cases[] = {{0, {"0.0", "J"}},      {639.04, {"639.0", "J"}}, {999.94, {"999.9", "J"}},
                 {1000, {"1.00", "kJ"}}, {7242.6, {"7.24", "kJ"}}, {123456, {"123.46", "kJ"}}};
    for (const auto& c : cases) EXPECT_EQ(energyText(c.joules), c.expected) << c.joules;
    // Watts take one decimal and points per watt two: 42.56 rounds to 42.6 and 278.706 to 278.71.
    EXPECT_EQ(wattsText(42.56), (ValueAndUnit{"42.6", "W"}));
    EXPECT_EQ(perWattText(278.706), (ValueAndUnit{"278.71", "pts/W"}));
    EXPECT_EQ(basisText(PowerBasis::cpuPackageAndGPU), "Basis: CPU package + GPU");
}

// --- a result's figures from its record -------------------------------------------------------

PowerMeterInfo meter(const char* id, PowerRole role, PowerInterface interface) {
    // The id serves for the first two fields and also makes the path, "/sys/" plus id, which the
    // permission hint test looks for. Every meter is given an energy quantity here, the hwmon ones
    // included.
    return {id, id, interface, role, PowerQuantity::energy, std::nullopt, std::string("/sys/") + id};
}

// Two of these meters, kRapl0 and kZenpower, have the same role over different interfaces, so a
// pass that holds both must count the package once. The component and platform meters overlap with
// the package too.
const PowerMeterInfo kRapl0 = meter("intel-rapl:0", PowerRole::cpuPackage, PowerInterface::powercap);
const PowerMeterInfo kDram = meter("intel-rapl:0:1", PowerRole::component, PowerInterface::powercap);
const PowerMeterInfo kZenpower = meter("hwmon2/power1", PowerRole::cpuPackage, PowerInterface::hwmon);
const PowerMeterInfo kAmdgpu = meter("hwmon1/power1", PowerRole::gpu, PowerInterface::hwmon);
const PowerMeterInfo kPsys = meter("intel-rapl:1", PowerRole::platform, PowerInterface::powercap);

// The joules follow from the mean power and the time, so the expected energies can be worked out
// by hand: 35 W over the default 10 s is 350 J.
PassEnergy measured(const PowerMeterInfo& info, double watts, double seconds = 10) {
    return {info, PassEnergyStatus::measured, watts * seconds, watts, seconds};
}
// A source read over part of a pass keeps its mean watts but has no joules, because the rest of
// the pass is unknown.
PassEnergy partial(const PowerMeterInfo& info, double watts, double seconds = 4) {
    return {info, PassEnergyStatus::partial, std::nullopt, watts, seconds};
}
// For a source that gave nothing usable: no joules, no watts and no seconds, just the reason.
PassEnergy withStatus(const PowerMeterInfo& info, PassEnergyStatus status) {
    return {info, status, std::nullopt, std::nullopt, 0};
}

// The energy list is taken by value and moved in, so each caller can write it in place as a braced
// list.
PassRecord pass(OutcomeStatus status, double score, std::vector<PassEnergy> energy) {
    PassRecord record;
    record.status = status;
    record.score = score;
    record.energy = std::move(energy);
    return record;
}

// As the recorder fills it: the figure per watt of the latest ok pass.
ResultRecord record(PowerState power, std::vector<PassRecord> passes) {
    // The power state is set on its own and not derived from the passes, so a caller has to pick
    // one that fits the statuses it puts into them.
    ResultRecord result;
    result.power = power;
    result.passes = std::move(passes);
    // Walks back from the newest pass and stops at the first ok one, whatever figure that pass
    // yields; older passes are not asked. With no ok pass the figure per watt stays as the record
    // was made.
    for (auto p = result.passes.rbegin(); p != result.passes.rend(); ++p) {
        if (p->status != OutcomeStatus::ok) continue;
        result.perWatt = scorePerWatt(p->score, p->energy);
        break;
    }
    return result;
}

// Flattens the figures into one line, so a table case checks state, joules, watts, points per watt
// and basis with one comparison and a failure prints them all. Of the hint only its presence is
// kept; the wording has a test of its own.
std::string printed(const ResultEnergy& energy) {
    std::string text(powerStateText(energy.state));
    // Three fixed decimals hide the last-digit noise of the floating-point sums, so 35 + 25 W over
    // 10 s prints as exactly 600.000.
    const auto number = [](double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", value);
        return std::string(buffer);
    };
    // Missing joules are spelled out as "no J", while a missing figure per watt adds nothing. That
    // keeps a pass with mean power but no energy apart from one with neither.
    text += energy.joules ? " " + number(*energy.joules) + " J" : " no J";
    if (energy.perWatt) {
        text += " " + number(energy.perWatt->watts) + " W " + number(energy.perWatt->pointsPerWatt) +
                " pts/W over " + std::string(powerBasisText(energy.perWatt->basis));
    }
    if (!energy.hint.empty()) text += " hint";
    return text;
}

// The name becomes the suffix of the generated test's name, so it has to be unique in the table
// and made of letters, digits or underscores, as GoogleTest requires.
struct EnergyCase {
    const char* name;
    ResultRecord record;
    const char* expected;
};

class ResultEnergyTable : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(ResultEnergyTable, FiguresOfTheLatestOkPassBasisSources) {
    EXPECT_EQ(printed(resultEnergy(GetParam().record)), GetParam().expected);
}

// The scores are chosen to give round figures. In the first case 35 + 25 = 60 W makes 600 J in 10
// s, and 1200 points / 60 W = 20. In the mid-pass case 30 + 25 = 55 W and 2200 / 55 = 40, with no
// joules because the GPU has none. The platform case lasts 4 s, so 25 W makes 100 J.
INSTANTIATE_TEST_SUITE_P(
    Records, ResultEnergyTable,
    ::testing::Values(
        // The dram subzone, the platform zone and the hwmon copy of the package are not added.
        EnergyCase{"raplPackageAndGpu",
                   record(PowerState::present,
                          {pass(OutcomeStatus::ok, 1200,
                                {measured(kRapl0, 35), measured(kDram, 4), measured(kZenpower, 33),
                                 measured(kAmdgpu, 25), measured(kPsys, 80)})}),
                   "Present 600.000 J 60.000 W 20.000 pts/W over CPU package + GPU"},
        // RAPL's package reset during the pass: the packages come from hwmon, and so does the energy.
        EnergyCase{"hwmonWhereRaplReset",
                   record(PowerState::present, {pass(OutcomeStatus::ok, 660,
                                                     {withStatus(kRapl0, PassEnergyStatus::counterReset),
                                                      measured(kZenpower, 33)})}),
                   "Present 330.000 J 33.000 W 20.000 pts/W over CPU package"},
        // A basis source read over part of the pass: its mean power, but no energy for the pass.
        EnergyCase{"gpuVanishedMidPass",
                   record(PowerState::present,
                          {pass(OutcomeStatus::ok, 2200, {measured(kRapl0, 30), partial(kAmdgpu, 25)})}),
                   "Present no J 55.000 W 40.000 pts/W over CPU package + GPU"},
        // The latest ok pass counts, not a later failed one nor an earlier ok one.
        EnergyCase{"latestOkPass",
                   record(PowerState::present, {pass(OutcomeStatus::ok, 900, {measured(kRapl0, 45)}),
                                                pass(OutcomeStatus::ok, 1000, {measured(kRapl0, 50)}),
                                                pass(OutcomeStatus::failed, 0, {measured(kRapl0, 70)})}),
                   "Present 500.000 J 50.000 W 20.000 pts/W over CPU package"},
        EnergyCase{"platformOnly",
                   record(PowerState::present, {pass(OutcomeStatus::ok, 500, {measured(kPsys, 25, 4)})}),
                   "Present 100.000 J 25.000 W 20.000 pts/W over platform"},
        EnergyCase{
            "needsPermission",
            record(PowerState::needsPermission,
                   {pass(OutcomeStatus::ok, 500, {withStatus(kRapl0, PassEnergyStatus::needsPermission)})}),
            "Needs permission no J hint"},
        EnergyCase{"noSources", record(PowerState::absent, {pass(OutcomeStatus::ok, 500, {})}),
                   "Unavailable no J"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultEnergyTest, ThePermissionHintNamesTheFileThatCouldNotBeRead) {
    const ResultEnergy energy = resultEnergy(
        record(PowerState::needsPermission,
               {pass(OutcomeStatus::ok, 500, {withStatus(kRapl0, PassEnergyStatus::needsPermission)})}));
    // The first check ties the hint to the meter that was refused. The second looks for the path
    // itself, since the first would also hold if permissionHint left the path out.
    EXPECT_EQ(energy.hint, permissionHint(kRapl0));
    EXPECT_NE(energy.hint.find("/sys/intel-rapl:0"), std::string::npos);
}

TEST(RunEnergyTest, AddsTheResultsEnergiesAndSaysTheBasisOnlyWhenTheyShareIt) {
    // With the default 10 s these records hold 400 J here, 200 J in package2 and 1000 J in both
    // (400 + 600).
    const ResultRecord package =
        record(PowerState::present, {pass(OutcomeStatus::ok, 100, {measured(kRapl0, 40)})});
    const ResultRecord package2 =
        record(PowerState::present, {pass(OutcomeStatus::ok, 100, {measured(kRapl0, 20)})});
    const ResultRecord both = record(
        PowerState::present, {pass(OutcomeStatus::ok, 100, {measured(kRapl0, 40), measured(kAmdgpu, 60)})});
    // This one also has 400 J measured, but in a pass that failed, so a sum that took it in would
    // show.
    const ResultRecord failed =
        record(PowerState::present, {pass(OutcomeStatus::failed, 0, {measured(kRapl0, 40)})});
    const ResultRecord locked =
        record(PowerState::needsPermission,
               {pass(OutcomeStatus::ok, 100, {withStatus(kRapl0, PassEnergyStatus::needsPermission)})});
    const ResultRecord none = record(PowerState::absent, {pass(OutcomeStatus::ok, 100, {})});

    // A null pointer is a benchmark without a record and is passed over. The sum is 400 + 200 =
    // 600 J; the failed pass's 400 J stay out and do not disturb the shared basis.
    RunEnergy run = runEnergy({&package, nullptr, &package2, &failed});
    EXPECT_EQ(run.state, PowerState::present);
    ASSERT_TRUE(run.joules);
    EXPECT_DOUBLE_EQ(*run.joules, 600);
    EXPECT_EQ(run.basis, PowerBasis::cpuPackage);

    // 400 + 1000 + 200 = 1600 J. Differing bases take away the basis, not the sum.
    run = runEnergy({&package, &both, &package2});
    ASSERT_TRUE(run.joules);
    EXPECT_DOUBLE_EQ(*run.joules, 1600);
    EXPECT_FALSE(run.basis);  // package alone, then package + GPU

    // A refused source outranks an absent one. The absent record comes first, so taking the state
    // of the first record would fail here.
    run = runEnergy({&none, &locked});
    EXPECT_EQ(run.state, PowerState::needsPermission);
    EXPECT_FALSE(run.joules);
    EXPECT_EQ(run.hint, permissionHint(kRapl0));

    // A present result outranks a refused one, even when the refused one comes first.
    run = runEnergy({&locked, &package});  // something read: no hint to show
    EXPECT_EQ(run.state, PowerState::present);
    EXPECT_TRUE(run.hint.empty());

    // Nothing but absent and missing records is the same as a default-made RunEnergy.
    EXPECT_EQ(runEnergy({&none, nullptr}), (RunEnergy{}));
}

// --- the result panel and the summary panel ---------------------------------------------------

ResultPanelState finishedState(OutcomeStatus status, std::optional<ResultEnergy> energy) {
    // Only an ok status gets a scored outcome; any other one gets the same failed outcome. The
    // row's state is derived from the status, so the two cannot disagree.
    ResultPanelState state;
    state.id = BenchmarkID::cpuFloating;
    state.row.state = stateAfter(status);
    state.row.outcome = status == OutcomeStatus::ok ? okOutcome(11873) : BenchmarkOutcome::failed("Broke.");
    state.energy = std::move(energy);
    return state;
}

TEST(ResultPanelEnergyTest, ShowsTheFiguresOfAFilledRecordInCardsWithTheBasisUnderThem) {
    // 42.6 W over 15 s is 639 J, and 11873 / 42.6 = 278.709, shown as 278.71.
    const ResultRecord filled =
        record(PowerState::present, {pass(OutcomeStatus::ok, 11873, {measured(kRapl0, 42.6, 15)})});
    const ResultEnergy energy = resultEnergy(filled);
    const auto cards = ResultPanel::energyMetrics(energy);
    // The count is asserted first because the loop below indexes expected with the cards'
    // positions.
    ASSERT_EQ(cards.size(), 3u);
    const std::vector<std::array<QString, 3>> expected{
        {"Energy", "639.0", "J"}, {"Mean Power", "42.6", "W"}, {"Points per Watt", "278.71", "pts/W"}};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ((std::array<QString, 3>{cards[i].title, cards[i].value, cards[i].unit}), expected[i]) << i;
    }

    const ResultPanelState state = finishedState(OutcomeStatus::ok, energy);
    // From top to bottom the wide panel has the detail text, the row of cards, the basis line and
    // the duration; the checks below compare neighbours in that order.
    const ResultPanelLayout wide = ResultPanel::layout(state, 640);
    ASSERT_EQ(wide.energyCards.size(), 3u);
    EXPECT_TRUE(wide.energyCardsSideBySide);
    EXPECT_GT(wide.energyCards.front().top(), wide.detail.bottom());
    ASSERT_TRUE(wide.energyBasis);
    EXPECT_GT(wide.energyBasis->top(), wide.energyCards.front().bottom());
    EXPECT_GT(wide.duration.top(), wide.energyBasis->bottom());
    // The state pill and the cards exclude each other: with figures to show there is no pill.
    EXPECT_FALSE(wide.powerState);
    // The figures make the panel taller by what they take, and stack in a narrow one.
    const ResultPanelLayout without =
        ResultPanel::layout(finishedState(OutcomeStatus::ok, std::nullopt), 640);
    EXPECT_TRUE(without.energyCards.empty());
    // The duration moves down by exactly the block's height, from the top of the cards to the
    // bottom of the basis line, plus a gap of 14. Cards drawn over the rows below, or a gap
    // counted twice, would break the equality.
    EXPECT_DOUBLE_EQ(wide.duration.top() - without.duration.top(),
                     wide.energyBasis->bottom() + 14 - wide.energyCards.front().top());
    const ResultPanelLayout narrow = ResultPanel::layout(state, 260);
    ASSERT_EQ(narrow.energyCards.size(), 3u);
    EXPECT_FALSE(narrow.energyCardsSideBySide);
    // Comparing the last two cards shows that they are stacked, not just that the flag says so.
    EXPECT_GT(narrow.energyCards[2].top(), narrow.energyCards[1].bottom());
}

TEST(ResultPanelEnergyTest, AMissingFigureReadsUnavailableAndAStateWithoutFiguresIsOnePill) {
    // Read, but the package reset: no figure at all, the cards say so.
    const ResultEnergy reset = resultEnergy(
        record(PowerState::present,
               {pass(OutcomeStatus::ok, 500, {withStatus(kRapl0, PassEnergyStatus::counterReset)})}));
    // The unit goes with the figure, or the card would read "Unavailable W".
    for (const auto& card : ResultPanel::energyMetrics(reset)) {
        EXPECT_EQ(card.value, "Unavailable");
        EXPECT_TRUE(card.unit.isEmpty());
    }
    // Without a figure per watt there is no basis to name, so that line goes while the cards stay.
    EXPECT_FALSE(ResultPanel::layout(finishedState(OutcomeStatus::ok, reset), 640).energyBasis);

    // Both states without figures get one pill in place of the three cards, and the duration still
    // comes below it.
    for (const PowerState state : {PowerState::absent, PowerState::needsPermission}) {
        const ResultPanelLayout layout =
            ResultPanel::layout(finishedState(OutcomeStatus::ok, ResultEnergy{state, {}, {}, "hint"}), 640);
        EXPECT_TRUE(layout.energyCards.empty());
        ASSERT_TRUE(layout.powerState);
        EXPECT_GT(layout.duration.top(), layout.powerState->bottom());
    }
    // A failed pass measured nothing: no energy, whatever the machine has.
    const ResultEnergy present{PowerState::present, 10.0, ScorePerWatt{1, 10, PowerBasis::cpuPackage}, ""};
    // Tried with full figures and with default ones, so it is the failed outcome that hides the
    // energy and not a lack of figures.
    for (const auto& energy : {present, ResultEnergy{}}) {
        const ResultPanelLayout layout =
            ResultPanel::layout(finishedState(OutcomeStatus::failed, energy), 640);
        EXPECT_TRUE(layout.energyCards.empty());
        EXPECT_FALSE(layout.powerState);
    }
}

TEST(RunSummaryPanelEnergyTest, TheRunsEnergyStandsUnderTheSixCardsAsWideAsOne) {
    RunSummary summary;
    summary.title = "Full Suite Summary";
    summary.completed = 13;
    summary.total = 13;
    const RunEnergy energy{PowerState::present, 7242.6, PowerBasis::cpuPackage, ""};
    // 7242.6 J passes a thousand, so the card shows it in kilojoules as 7.24.
    const auto card = RunSummaryPanel::energyMetric(energy);
    EXPECT_EQ((std::array<QString, 3>{card.title, card.value, card.unit}),
              (std::array<QString, 3>{"Energy", "7.24", "kJ"}));
    EXPECT_EQ(RunSummaryPanel::energyMetric(RunEnergy{}).value, "Unavailable");
    EXPECT_EQ(RunSummaryPanel::energyMetric(RunEnergy{PowerState::needsPermission, {}, {}, "h"}).value,
              "Needs permission");
    // A present state without joules reads the same as no source at all; only the refused state
    // has words of its own.
    EXPECT_EQ(RunSummaryPanel::energyMetric(RunEnergy{PowerState::present, {}, {}, ""}).value, "Unavailable");

    const RunSummaryPanelLayout wide = RunSummaryPanel::layout({summary, {}, 0, energy}, 1000);
    ASSERT_TRUE(wide.cardsSideBySide);
    ASSERT_TRUE(wide.energyCard);
    // The energy card is kept apart from the six in the layout, so code that walks the cards does
    // not meet it.
    EXPECT_EQ(wide.cards.size(), 6u);
    EXPECT_DOUBLE_EQ(wide.energyCard->width(), wide.cards.front().width());
    EXPECT_GT(wide.energyCard->top(), wide.cards.front().bottom());
    ASSERT_TRUE(wide.energyBasis);
    // In a wide panel the basis stands to the right of the energy card. In the narrow one below it
    // goes under the card and pushes the button further down.
    EXPECT_GT(wide.energyBasis->left(), wide.energyCard->right());
    EXPECT_GT(wide.button.top(), wide.energyCard->bottom());

    const RunSummaryPanelLayout narrow = RunSummaryPanel::layout({summary, {}, 0, energy}, 400);
    ASSERT_TRUE(narrow.energyCard && narrow.energyBasis);
    EXPECT_GT(narrow.energyBasis->top(), narrow.energyCard->bottom());
    EXPECT_GT(narrow.button.top(), narrow.energyBasis->bottom());

    // The state's last field is left out here, so there is no run energy at all. That drops the
    // card, whereas an energy with an absent state would still have one reading "Unavailable".
    const RunSummaryPanelLayout without = RunSummaryPanel::layout({summary, {}, 0}, 1000);
    EXPECT_FALSE(without.energyCard);
    EXPECT_LT(without.height, wide.height);
}

// --- the dashboard --------------------------------------------------------------------------

QString pillText(const std::optional<LivePower>& power) {
    // Builds a pill from the state a view holds, so the tests compare the words a pill would show
    // without reading pixels.
    return PowerPill{power, false}.shownValue();
}
QString pillTooltip(const std::optional<LivePower>& power) {
    return PowerPill{power, false}.tooltip();
}

// Adds a power monitor to the dashboard fixture. A test fills monitor, hands it to the view with
// setLivePower and then calls waitForPower before it looks at the state.
class PowerDashboardTest : public DashboardTest {
protected:
    // Members of a derived class are destroyed before those of its base, so left to the
    // destructors the monitor would go first, with the base's dashboard still attached to it.
    void TearDown() override {
        dashboard.reset();  // the view goes before the monitor it observes
        monitor.reset();
    }
    // Waits for a value and also for the reading under way to end, then lets Qt deliver the
    // pending events to the views. An ASSERT in here leaves only this helper, not the test that
    // called it.
    void waitForPower() {
        ASSERT_TRUE(loop.runUntil([&] { return monitor->current().has_value() && !monitor->isReading(); }));
        QApplication::processEvents();
    }
    std::unique_ptr<LivePowerMonitor> monitor;
};

TEST_F(PowerDashboardTest, AMachineWithoutSourcesShowsUnavailableOnTheStageAndInTheMachinePanel) {
    DashboardView& view = makeDashboard({1000, 900});
    // No monitor at all: nothing is known to read.
    EXPECT_EQ(pillText(view.stage()->state().power), "Unavailable");

    // An empty directory as the gauge's root gives it no sources to find, whatever the machine
    // running the test has.
    auto empty = createScratchDirectory(userTemporaryDirectory(), "tallyforge-dashboard-power");
    ASSERT_TRUE(empty) << empty.error().description;
    monitor =
        std::make_unique<LivePowerMonitor>(loop, std::make_unique<LivePowerGauge>(empty->path().string()));
    view.setLivePower(monitor.get());
    // Checked before the loop has run: attaching a monitor is enough to turn "Unavailable" into
    // the dash, because now a reading can be expected.
    EXPECT_EQ(pillText(view.stage()->state().power), "--");  // not read yet
    waitForPower();
    EXPECT_EQ(pillText(view.stage()->state().power), "Unavailable");
    EXPECT_EQ(pillText(view.systemPanel()->state().power), "Unavailable");
    // The stage keeps a place for the pill even when it reads "Unavailable".
    EXPECT_TRUE(VisualStage::overlay(view.stage()->state(), QSizeF(view.stage()->size())).power);
}

TEST_F(PowerDashboardTest, AFixtureCounterAdvancingAtAKnownRateShowsItsFigure) {
    const PowerTest::CopiedTree tree("amd-zen");
    const std::string counter = "sys/class/powercap/intel-rapl:0/energy_uj";
    const double watts = 48.0;
    // The start is taken before the counter is zeroed, and each value written is the time since
    // then × 48 W in microjoules: half a second gives 24,000,000.
    const double start = monotonicSeconds();
    tree.replace(counter, "0");
    std::atomic<bool> writing{true};
    // From here to the join no ASSERT may stand in the test body, since destroying a std::thread
    // that has not been joined ends the process. Those inside waitForPower return only from the
    // helper.
    std::thread writer([&] {
        while (writing) {
            tree.replace(counter, std::to_string(static_cast<std::uint64_t>((monotonicSeconds() - start) *
                                                                            watts * 1e6)));
            // In 2 ms 48 W adds 0.096 J. Against the 24 J of half a second that is 0.4 %, well
            // inside the 5 % allowed below.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    LivePowerMonitor::Options options;
    options.settle = std::chrono::milliseconds(500);
    monitor =
        std::make_unique<LivePowerMonitor>(loop, std::make_unique<LivePowerGauge>(tree.root()), options);
    DashboardView& view = makeDashboard({1000, 900});
    view.setLivePower(monitor.get());
    waitForPower();
    // The writer is stopped and joined before the checks, as the ASSERT that follows can leave the
    // test.
    writing = false;
    writer.join();

    const auto& shown = view.systemPanel()->state().power;
    ASSERT_TRUE(shown && shown->watts);
    EXPECT_NEAR(*shown->watts, watts, watts * 0.05);  // real time: the writer's steps and wake-ups
    const QString text = pillText(shown);
    // The figure varies with the timing, so only its form is checked: digits, one decimal and the
    // unit.
    EXPECT_TRUE(std::regex_match(text.toStdString(), std::regex(R"(\d+\.\d W)"))) << text.toStdString();
    // The stage and the machine panel have to hold the same reading, or the two pills could show
    // different figures.
    EXPECT_EQ(view.stage()->state().power, shown);
    EXPECT_EQ(pillTooltip(shown), "Basis: CPU package");
}

// A package only root may read: the dashboard says so, and its pill explains how to allow it.
class LockedPackage final : public PowerMeter {
public:
    // Uses the same meter info as kRapl0, so the hint the panel shows can be compared with
    // permissionHint(kRapl0).
    LockedPackage() : PowerMeter(kRapl0) {}
    PowerReading read() const override { return unexpected(PowerUnavailable::needsPermission); }
};

TEST_F(PowerDashboardTest, NeedsPermissionShowsTheHintAsTheMachinePanelsTooltip) {
    PowerMeters meters;
    // The gauge is given its meters directly here, so no file permissions are involved.
    meters.push_back(std::make_unique<LockedPackage>());
    monitor = std::make_unique<LivePowerMonitor>(loop, std::make_unique<LivePowerGauge>(std::move(meters)));
    DashboardView& view = makeDashboard({1000, 900});
    view.setLivePower(monitor.get());
    waitForPower();
    SystemPanel* panel = view.systemPanel();
    const auto& power = panel->state().power;
    EXPECT_EQ(pillText(power), "Needs permission");
    // Computes the layout from the panel's own rows, state and width, so the pill's place matches
    // what the panel uses and the tooltip event can be aimed at its centre.
    const QRectF pill = SystemPanel::layout(panel->rows(), panel->state(), panel->width()).power;
    // Wide enough to stand beside the temperatures? At this width it goes under them.
    EXPECT_GT(pill.top(), SystemPanel::layout(panel->rows(), panel->state(), panel->width()).strip.bottom());

    // A help event carries the position in the widget and on the screen. sendEvent delivers it
    // before returning, so the tooltip's text can be read on the next line.
    QHelpEvent over(QEvent::ToolTip, pill.center().toPoint(), panel->mapToGlobal(pill.center().toPoint()));
    QApplication::sendEvent(panel, &over);
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(permissionHint(kRapl0)));
    // The corner of the panel lies outside the pill, so the event there has to be turned down.
    QHelpEvent elsewhere(QEvent::ToolTip, QPoint(2, 2), panel->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(panel, &elsewhere);
    EXPECT_FALSE(elsewhere.isAccepted());  // nothing to explain there
}

TEST_F(PowerDashboardTest, DetailsAndSummaryShowTheRecordsOfTheRunsOwnBenchmarks) {
    std::map<BenchmarkID, ResultRecord> records;
    // 40 W over 2 s is 80 J, and the memory record below holds 30 W over 2 s, 60 J. The sums
    // differ, so it shows which record a summary used.
    records[BenchmarkID::cpuInteger] =
        record(PowerState::present, {pass(OutcomeStatus::ok, 100, {measured(kRapl0, 40, 2)})});
    records[BenchmarkID::memoryStream] =
        record(PowerState::present, {pass(OutcomeStatus::ok, 100, {measured(kRapl0, 30, 2)})});
    makeStore();
    DashboardView& view = makeDashboard({1000, 1400});
    // The lookup answers null for a benchmark without a record. Entries of a std::map do not move,
    // so the pointers it hands out stay good while the map lives.
    view.setResultRecords([&records](BenchmarkID id) -> const ResultRecord* {
        const auto found = records.find(id);
        return found == records.end() ? nullptr : &found->second;
    });
    store->setSelectedID(BenchmarkID::cpuInteger);
    store->runSelected();
    waitForRunEnd();
    QApplication::processEvents();
    EXPECT_EQ(view.resultPanel()->state().energy, resultEnergy(records[BenchmarkID::cpuInteger]));
    ASSERT_TRUE(view.summaryPanel()->state().energy);
    // The memory record is already in the map, so a summary that added all records would read 140
    // here.
    EXPECT_EQ(view.summaryPanel()->state().energy->joules, 80.0);  // this run's one benchmark

    store->setSelectedID(BenchmarkID::memoryStream);
    store->runSelected();
    waitForRunEnd();
    QApplication::processEvents();
    // Again 60 and not 140: the previous run's energy does not carry over into this one.
    EXPECT_EQ(view.summaryPanel()->state().energy->joules, 60.0);
    // A benchmark that has no record shows no energy; nor does the summary of a run of them.
    store->setSelectedID(BenchmarkID::ssdRandom);
    store->runSelected();
    waitForRunEnd();
    QApplication::processEvents();
    // The energy is missing altogether, not present with an "Unavailable" state, and so the
    // summary's layout has no card for it.
    EXPECT_FALSE(view.resultPanel()->state().energy);
    EXPECT_FALSE(view.summaryPanel()->state().energy);
    EXPECT_TRUE(RunSummaryPanel::layout(view.summaryPanel()->state(), 900).energyCard == std::nullopt);
}

// The content view speeds the poll up while a run goes on and slows it after.
class CountedPackage final : public PowerMeter {
public:
    // The count is shared with the test because the meter itself is moved into the gauge, out of
    // the test's reach.
    explicit CountedPackage(std::shared_ptr<std::atomic<int>> reads)
        : PowerMeter(kRapl0), reads_(std::move(reads)) {}
    PowerReading read() const override {
        // Atomic, so the count holds whichever thread does the reading.
        ++*reads_;
        // A counter that rises with the clock, ten million a second, so that each later reading is
        // a plausible one.
        return static_cast<std::uint64_t>(monotonicSeconds() * 1e7);
    }

private:
    std::shared_ptr<std::atomic<int>> reads_;
};

TEST_F(PowerDashboardTest, TheContentViewPollsEveryTwoSecondsDuringARun) {
    // Declared before the content view, so it outlives the store whose workload waits on it. While
    // it is closed the run stays active, however far the loop's time is moved on.
    tallyforge::testing::Gate gate;
    workloads.set(BenchmarkID::cpuInteger, gate.workload(okOutcome(100)));
    // A store of its own: the fixture's observes itself through the fixture's pointer.
    ContentView content(
        std::make_unique<BenchmarkStore>(loop, loop, workloads, [] { return TemperatureReading{}; }),
        ResultCardActions{});
    BenchmarkStore& running = content.store();
    const auto reads = std::make_shared<std::atomic<int>>(0);
    PowerMeters meters;
    meters.push_back(std::make_unique<CountedPackage>(reads));
    LivePowerMonitor::Options options;
    // No settling time, so the counts below follow from the polling alone.
    options.settle = std::chrono::milliseconds(0);
    content.setLivePower(std::make_unique<LivePowerMonitor>(
        loop, std::make_unique<LivePowerGauge>(std::move(meters)), options));
    // Each count is taken once the reading under way has ended; otherwise a reading could fall on
    // either side of it.
    const auto idle = [&] { return !content.livePower()->isReading(); };
    ASSERT_TRUE(loop.runUntil(idle));
    const int before = reads->load();
    // Two seconds reach the interval used during a run but not the five seconds used when idle, so
    // the same step tells the two rates apart.
    loop.advanceSeconds(2);
    ASSERT_TRUE(loop.runUntil(idle));
    EXPECT_EQ(reads->load(), before);  // idle: every 5 s

    running.setSelectedID(BenchmarkID::cpuInteger);
    running.runSelected();
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    ASSERT_TRUE(loop.runUntil(idle));
    const int atRun = reads->load();
    EXPECT_EQ(atRun, before + 1);  // the run's start reads at once
    loop.advanceSeconds(2);
    ASSERT_TRUE(loop.runUntil(idle));
    // The same two seconds that brought nothing before the run now bring one more reading.
    EXPECT_EQ(reads->load(), atRun + 1);
    gate.open();
    ASSERT_TRUE(loop.runUntil([&] { return !running.isRunActive(); }));
    ASSERT_TRUE(loop.runUntil(idle));
    // Counted afresh after the run has ended, so readings made while it was ending do not matter;
    // the next two seconds must add none.
    const int after = reads->load();
    loop.advanceSeconds(2);
    ASSERT_TRUE(loop.runUntil(idle));
    EXPECT_EQ(reads->load(), after);
    // The store can still be reading temperatures when the run is over, so the test waits for that
    // before its locals go.
    ASSERT_TRUE(loop.runUntil([&] { return !running.isReadingTemperatures(); }));
}

}  // namespace
}  // namespace tallyforge::ui
