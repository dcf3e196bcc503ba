// Golden images of both cards from fixed inputs. The comparison tolerates anti-aliasing (a
// different FreeType, a different rounding of an edge) and catches layout: both pictures are
// reduced 8 x and a block moved by a few pixels changes many of the reduced pixels a lot.
// TALLYFORGE_UPDATE_GOLDEN=1 rewrites the files after an intended change; look at them first.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "cards/card_fixtures.h"
#include "cards/result_card_exporter.h"

namespace tallyforge::cards {
namespace {

QString goldenPath(const char* name) {
    return QStringLiteral(TALLYFORGE_TEST_DATA_DIR "/golden/") + QLatin1String(name);
}

struct Difference {
    double share;  // of the reduced pixels off by more than the threshold
    int largest;
};

Difference compare(const QImage& actual, const QImage& expected) {
    const QSize reduced = expected.size() / 8;
    const QImage a = actual.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    int off = 0;
    int largest = 0;
    for (int y = 0; y < reduced.height(); ++y) {
        for (int x = 0; x < reduced.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            largest = std::max(largest, d);
            if (d > 40) ++off;
        }
    }
    return {static_cast<double>(off) / (reduced.width() * reduced.height()), largest};
}

constexpr double kAllowedShare = 0.002;

struct GoldenCase {
    const char* file;
    ResultCardContent (*card)();
};

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, MatchesTheGoldenImage) {
    const QImage actual = ResultCardExporter::render(GetParam().card());
    if (std::getenv("TALLYFORGE_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(actual.save(goldenPath(GetParam().file)));
        GTEST_SKIP() << "golden image rewritten";
    }
    QImage expected;
    ASSERT_TRUE(expected.load(goldenPath(GetParam().file))) << goldenPath(GetParam().file).toStdString();
    ASSERT_EQ(actual.size(), expected.size());
    const Difference difference = compare(actual, expected);
    EXPECT_LE(difference.share, kAllowedShare) << "largest difference " << difference.largest;

    // The comparison itself catches a block moved by 6 pixels.
    QImage moved(actual.size(), QImage::Format_RGB32);
    moved.fill(actual.pixel(0, 0));
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 6; x < actual.width(); ++x) moved.setPixel(x, y, actual.pixel(x - 6, y));
    }
    EXPECT_GT(compare(moved, expected).share, kAllowedShare * 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, GoldenTest,
    ::testing::Values(
        GoldenCase{"benchmark-card.png",
                   [] { return ResultCardContent(fixtures::benchmarkCard(BenchmarkID::cpuFloating)); }},
        GoldenCase{"suite-card.png", [] { return ResultCardContent(fixtures::suiteCard()); }}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        return std::string(info.param.file).substr(0, std::string(info.param.file).find('-')) + "Card";
    });

}  // namespace
}  // namespace tallyforge::cards
