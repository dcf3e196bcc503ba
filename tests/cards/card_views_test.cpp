/*
 * Tests the result cards on three levels: the rules that turn values into text, the geometry that
 * layout() computes, and the pixels that ResultCardExporter::render() draws. The inputs come from
 * the card fixtures, and tests change their own copy where they need a special case. The drawing
 * tests take a block's rectangle from the layout and ask differsFromBackground() whether anything
 * was painted there, so they hold without a stored reference image.
 */
#include "cards/result_card_views.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "cards/card_fixtures.h"
#include "cards/result_card_blocks.h"
#include "cards/result_card_exporter.h"
#include "cards/result_card_palette.h"

namespace tallyforge::cards {
namespace {

// fullRunRows() builds a new map on each call, so dropping the secondary measurement here changes
// this copy alone.
BenchmarkOutcome withoutSecondary() {
    BenchmarkOutcome outcome = *fixtures::fullRunRows().at(BenchmarkID::cineTile).outcome;
    outcome.secondary.reset();
    return outcome;
}

// The titles come from the labels of the measurements themselves. A secondary adds its label
// directly after the primary one: Render, Duration, CPU / GPU becomes Render, Frames, Duration,
// CPU / GPU.
TEST(BenchmarkCardRulesTest, ThreeMetricsWithoutASecondaryFourWithOne) {
    EXPECT_EQ(benchmarkMetricTitles(withoutSecondary()),
              (std::vector<QString>{"Render", "Duration", "CPU / GPU"}));
    EXPECT_EQ(benchmarkMetricTitles(*fixtures::fullRunRows().at(BenchmarkID::cineTile).outcome),
              (std::vector<QString>{"Render", "Frames", "Duration", "CPU / GPU"}));
}

TEST(BenchmarkCardRulesTest, StatusPillAndAccuracyModePillInAnyCase) {
    BenchmarkOutcome outcome = withoutSecondary();
    EXPECT_EQ(benchmarkPillTexts(outcome), (std::vector<QString>{"Ok"}));
    // The phrase is appended in odd capitals to a detail that did not have it, so the second pill
    // can only come from a search that ignores case.
    outcome.detail += " accuracy MODE: median of 3 passes.";
    EXPECT_EQ(benchmarkPillTexts(outcome), (std::vector<QString>{"Ok", "Accuracy Mode"}));
    EXPECT_EQ(benchmarkPillTexts(BenchmarkOutcome::failed("Closed.")), (std::vector<QString>{"Failed"}));
    EXPECT_EQ(benchmarkPillTexts(BenchmarkOutcome::skipped("No device.")), (std::vector<QString>{"Skipped"}));
    EXPECT_EQ(statusTint(OutcomeStatus::failed), CardSystemColor::red());
    EXPECT_EQ(statusTint(OutcomeStatus::skipped), CardSystemColor::yellow());
    EXPECT_EQ(statusTint(OutcomeStatus::ok), CardSystemColor::green());
}

// A missing, infinite or NaN temperature reads as Unavailable. Durations switch to minutes at 60
// seconds: 212.4 / 60 = 3.54 gives 3.5m, while 59.94 stays in seconds as 59.9s. Negative and NaN
// durations count as zero.
TEST(CardTextRulesTest, TemperaturesAndDurations) {
    EXPECT_EQ(temperatureText(61.4), QStringLiteral("61 °C"));
    EXPECT_EQ(temperatureText(std::nullopt), QStringLiteral("Unavailable"));
    EXPECT_EQ(temperatureText(std::numeric_limits<double>::infinity()), QStringLiteral("Unavailable"));
    EXPECT_EQ(temperatureText(std::nan("")), QStringLiteral("Unavailable"));
    EXPECT_EQ(runDurationText(60), QStringLiteral("1.0m"));
    EXPECT_EQ(runDurationText(212.4), QStringLiteral("3.5m"));
    EXPECT_EQ(runDurationText(59.94), QStringLiteral("59.9s"));
    EXPECT_EQ(runDurationText(0), QStringLiteral("0.0s"));
    EXPECT_EQ(runDurationText(-3), QStringLiteral("0.0s"));
    EXPECT_EQ(runDurationText(std::nan("")), QStringLiteral("0.0s"));
}

// The strip shows the rows the window and the JSON show, the GPU row naming the Vulkan device.
TEST(CardHardwareTest, TakesTheSnapshotRowsAndSaysUnavailableWithoutAGPU) {
    // The rows stand in another order than the fields of ResultCardHardware, so the values have to
    // be picked by label and not by position.
    std::vector<SystemSnapshot::Row> rows{{"Architecture", "AMD (x86_64)"},
                                          {"CPU", "AMD EPYC 7B13 64-Core Processor"},
                                          {"Cores", "8 logical cores"},
                                          {"Memory", "16.0 GB"},
                                          {"Vulkan GPU", "llvmpipe (LLVM 15.0.6, 256 bits)"},
                                          {"OS", "Debian GNU/Linux 12 (bookworm)"}};
    ResultCardHardware hardware = ResultCardHardware::fromSnapshotRows(rows);
    EXPECT_EQ(hardware, (ResultCardHardware{"AMD EPYC 7B13 64-Core Processor", "8 logical cores",
                                            "AMD (x86_64)", "llvmpipe (LLVM 15.0.6, 256 bits)", "16.0 GB",
                                            "Debian GNU/Linux 12 (bookworm)"}));
    const auto cards = ResultCardHardwareStrip{hardware}.cards();
    // Stops the test on a wrong count, because the lines below index into the vector.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].detail, QStringLiteral("8 logical cores • AMD (x86_64)"));
    EXPECT_EQ(cards[1].value, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(cards[1].detail, QStringLiteral("Vulkan default device"));
    EXPECT_EQ(cards[2].detail, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));

    // Index 4 is the Vulkan GPU row. A value of blanks alone counts as no value.
    rows[4].value = "  ";
    EXPECT_EQ(ResultCardHardware::fromSnapshotRows(rows).graphics, QStringLiteral("Unavailable"));
}

TEST(CardGeneratedTextTest, AbbreviatedDateAndShortTimeOfTheLocale) {
    const QDateTime at(QDate(2025, 3, 7), QTime(15, 42));
    EXPECT_EQ(generatedText(at, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Generated Mar 7, 2025 at 3:42 PM"));
    EXPECT_EQ(generatedText(at, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Generated 7. März 2025 15:42"));
    // The C locale's short time has seconds; the card's does not.
    EXPECT_EQ(generatedText(QDateTime(QDate(2025, 3, 7), QTime(15, 42, 9)), QLocale::c()),
              QStringLiteral("Generated 7 Mar 2025 15:42"));
}

// Tells whether any pixel in the rectangle has a colour other than the exact card background. The
// rectangle is widened to whole pixels and then cut to the image, so pixel() is never called out
// of range; an area that ends up empty gives false. QRect's bottom() and right() name the last row
// and column inside it, hence the <= in both loops, whereas QRectF's bottom() is top plus height.
bool differsFromBackground(const QImage& image, const QRectF& rect) {
    const QRgb background = ResultCardPalette::background().rgb();
    const QRect area = rect.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != background) return true;
        }
    }
    return false;
}

TEST(CardLayoutTest, BlocksStackInOrderInsideTheCard) {
    for (const CardLayout& layout :
         {fixtures::benchmarkCard(BenchmarkID::cpuFloating).layout(), fixtures::suiteCard().layout()}) {
        ASSERT_GE(layout.blocks.size(), 6u);
        EXPECT_TRUE(layout.fits());
        // 44 is the margin on the sides checked here: the first block starts there, later blocks
        // are aligned to it, and the footer ends 44 above the card's lower edge, at 856 of 900 and
        // 1176 of 1220.
        EXPECT_EQ(layout.blocks.front().rect.top(), 44);
        for (std::size_t i = 1; i < layout.blocks.size(); ++i) {
            // Touching blocks are allowed, since the bottom of a QRectF is the edge itself and not
            // the last row inside.
            EXPECT_GE(layout.blocks[i].rect.top(), layout.blocks[i - 1].rect.bottom())
                << layout.blocks[i].name.toStdString();
            EXPECT_EQ(layout.blocks[i].rect.left(), 44);
        }
    }
    EXPECT_EQ(fixtures::benchmarkCard(BenchmarkID::cpuFloating).layout().find("footer")->rect.bottom(),
              900 - 44);
    EXPECT_EQ(fixtures::suiteCard().layout().find("footer")->rect.bottom(), 1220 - 44);
}

// The footer stays fixed while the body is clipped: the detail panel may grow past the card, but
// drawing ends at bodyClip. The final check leaves out one pixel at either end of the gap, because
// differsFromBackground() rounds outwards and could otherwise touch the body or the footer.
TEST(CardLayoutTest, LongDetailIsCutAboveTheFooterAndTheCardKeepsItsSize) {
    BenchmarkResultCardView card = fixtures::benchmarkCard(BenchmarkID::cpuCrypto);
    // Adds 60 times 50 characters, 3000 in all, far more than a card 900 pixels high has room for.
    for (int i = 0; i < 60; ++i) card.outcome.detail += " Another sentence of a very long benchmark detail.";
    const CardLayout layout = card.layout();
    EXPECT_FALSE(layout.fits());
    EXPECT_GT(layout.find("detail")->rect.height(), 400);  // the panel grew downwards
    const CardBlock* footer = layout.find("footer");
    EXPECT_EQ(footer->rect.bottom(), 900 - 44);
    EXPECT_LE(layout.bodyClip.bottom(), footer->rect.top());

    const QImage image = ResultCardExporter::render(card);
    EXPECT_EQ(image.size(), QSize(1400, 900));
    EXPECT_TRUE(differsFromBackground(image, footer->rect));  // the footer is drawn
    // Between the cut and the footer nothing of the body shows.
    EXPECT_FALSE(differsFromBackground(image, QRectF(0, layout.bodyClip.bottom() + 1, 1400,
                                                     footer->rect.top() - layout.bodyClip.bottom() - 2)));
}

TEST(CardLayoutTest, HeroScoreIsDrawnForEveryStatus) {
    // One benchmark for each status in the fixture: ok, failed and skipped, in this order.
    for (BenchmarkID id : {BenchmarkID::cpuFloating, BenchmarkID::metalVisual, BenchmarkID::openCLCompute}) {
        const BenchmarkResultCardView card = fixtures::benchmarkCard(id);
        // The rectangle is copied while the temporary layout still exists; a pointer from find()
        // should not be kept beyond that statement.
        const QRectF hero = card.layout().find("hero")->rect;
        const QImage image = ResultCardExporter::render(card);
        // The score's line: the right-hand column's top 80 pixels.
        EXPECT_TRUE(differsFromBackground(image, QRectF(hero.right() - 430, hero.top(), 430, 80)))
            << rawValue(id);
    }
    const SuiteSummaryCardView suite = fixtures::suiteCard();
    const QRectF hero = suite.layout().find("hero")->rect;
    EXPECT_TRUE(differsFromBackground(ResultCardExporter::render(suite),
                                      QRectF(hero.right() - 300, hero.top(), 200, hero.height())));
}

// All 13 rows fit only because the layout gives up its normal spacing. If the table gets shorter
// or the card taller, the second check may fail although nothing overlaps.
TEST(CardLayoutTest, FullTableFitsAboveTheFooter) {
    const CardLayout layout = fixtures::suiteCard().layout();
    EXPECT_TRUE(layout.fits());
    EXPECT_NE(layout.spacing, designSpacing);  // the table needed the tighter gaps
}

}  // namespace
}  // namespace tallyforge::cards
