// The global card of a stability test's run: "Stability Test" and the verdict in its colour
// instead of the total score's line, everything else as on any global card.
#include <gtest/gtest.h>

#include <QImage>

#include "card_fixtures.h"
#include "cards/result_card_exporter.h"

namespace tallyforge::cards {
namespace {

struct HeroCase {
    const char* name;
    std::optional<SuiteStability> stability;
    const char* title;
    const char* subtitle;
};
class StabilityHeroTest : public ::testing::TestWithParam<HeroCase> {};

// A case without a verdict must keep the words of the ordinary global card. The layout is checked
// for each case because the subtitles differ in length.
TEST_P(StabilityHeroTest, SaysStabilityTestAndTheVerdict) {
    SuiteSummaryCardView card = fixtures::suiteCard();
    card.stability = GetParam().stability;
    EXPECT_EQ(globalHeroTitle(card).toStdString(), GetParam().title);
    EXPECT_EQ(globalHeroSubtitle(card).toStdString(), GetParam().subtitle);
    EXPECT_TRUE(card.layout().fits()) << "the verdict pushed the table off the card";
}

// The loop counts cover the plural and the singular: "after 12 loops", but "after 1 loop".
INSTANTIATE_TEST_SUITE_P(
    Verdicts, StabilityHeroTest,
    ::testing::Values(HeroCase{"none", std::nullopt, "Global Benchmark Result",
                               "Total score with all available benchmark results"},
                      HeroCase{"stable", SuiteStability{StabilityWord::stable, 12}, "Stability Test",
                               "Stable after 12 loops"},
                      HeroCase{"slowsDown", SuiteStability{StabilityWord::slowsDown, 6}, "Stability Test",
                               "Stable, but it slows down after 6 loops"},
                      HeroCase{"error", SuiteStability{StabilityWord::computationError, 1}, "Stability Test",
                               "Unstable: computation error after 1 loop"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels of the hero's left column near the system red (255, 69, 58).
int redPixels(const SuiteSummaryCardView& card) {
    const QImage image = ResultCardExporter::render(card);
    // The layout's rectangle is used directly as pixel coordinates, so the count relies on the
    // card being rendered at one pixel per layout unit.
    const QRect hero = card.layout().find("hero")->rect.toRect();
    int count = 0;
    for (int y = hero.top(); y <= hero.bottom(); ++y) {
        for (int x = hero.left(); x < hero.left() + hero.width() / 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The condition adds 0 or 1. Its limits leave room for anti-aliased edges: (255, 69,
            // 58) counts, while white fails on green and blue.
            count += c.red() > 200 && c.green() < 120 && c.blue() < 110;
        }
    }
    return count;
}

TEST(StabilityCardTest, AnUnstableVerdictIsDrawnInRed) {
    SuiteSummaryCardView card = fixtures::suiteCard();
    // This zero is the baseline: without a verdict nothing in the area counts as red, so the
    // pixels found below come from the verdict.
    EXPECT_EQ(redPixels(card), 0);
    // This verdict is not among the cases above, so the colour is checked for another unstable
    // word than the computation error.
    card.stability = SuiteStability{StabilityWord::scoreVaries, 4};
    EXPECT_GT(redPixels(card), 100);
}

}  // namespace
}  // namespace tallyforge::cards
