/*
 * Tests what the exporter produces: the file name, the rendered image, the encoded PNG with its
 * embedded JSON, and the file on disk. The name tests run one rule over a table of cases and again
 * under locales with other digits. The render tests compare whole images pixel by pixel, and the
 * file tests work in a temporary directory of their own and also check that nothing else is left
 * in it. Locale, palette and style are state of the whole process, so tests that change them
 * affect whatever runs in the same process meanwhile.
 */
#include "cards/result_card_exporter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>

#include "cards/card_fixtures.h"
#include "platform/png_text_chunk.h"

namespace tallyforge::cards {
namespace {

namespace E = ResultCardExporter;

// Local time, as in the fixtures, so the expected stamp 2025-03-07-1542 does not depend on the
// machine's time zone.
const QDateTime kAt = QDateTime(QDate(2025, 3, 7), QTime(15, 42));

// One row of the table: name labels the case in the test report, and must therefore be unique and
// made of letters and digits; prefix and at are the input of filename().
struct NameCase {
    const char* name;
    QString prefix;
    QDateTime at;
    QString expected;
};

class FilenameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FilenameTest, FollowsTheNameRule) {
    EXPECT_EQ(E::filename(GetParam().prefix, GetParam().at), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilenameTest,
    ::testing::Values(
        NameCase{"Benchmark", E::benchmarkPrefix(BenchmarkID::cpuInteger), kAt,
                 "Tallyforge-CPU-Single-Core-Result-2025-03-07-1542.png"},
        NameCase{"Global", E::globalPrefix(), kAt, "Tallyforge-Global-Result-2025-03-07-1542.png"},
        NameCase{"SpacesInARow", E::benchmarkPrefix(BenchmarkID::rawCPUDecode), kAt,
                 "Tallyforge-RAW-CPU-Decode-Result-2025-03-07-1542.png"},
        NameCase{"RunsOfPunctuation", QStringLiteral("a  /\\:*?\"<>|  b"), kAt, "a-b-2025-03-07-1542.png"},
        NameCase{"OnlyOutsideCharacters", QStringLiteral("€ @ ! ü"), kAt, "-2025-03-07-1542.png"},
        NameCase{"EmptyPrefix", QString(), kAt, "-2025-03-07-1542.png"},
        NameCase{"DashesTrimmed", QStringLiteral("--a b--"), kAt, "a-b-2025-03-07-1542.png"},
        NameCase{"DotsAndUnderscoresStay", QStringLiteral(".a_b.-c"), kAt, ".a_b.-c-2025-03-07-1542.png"},
        NameCase{"CharacterOutsideTheBMP", QStringLiteral("a\U0001F600b"), kAt, "a-b-2025-03-07-1542.png"},
        NameCase{"TwentyFourHourClock", QStringLiteral("x"), QDateTime(QDate(2025, 12, 31), QTime(23, 59)),
                 "x-2025-12-31-2359.png"},
        NameCase{"AfterMidnight", QStringLiteral("x"), QDateTime(QDate(2026, 1, 2), QTime(0, 5)),
                 "x-2026-01-02-0005.png"},
        NameCase{"LocalTimeZone", QStringLiteral("x"), kAt.toUTC(), "x-2025-03-07-1542.png"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// A user locale for one test: Qt's default and the C library's, restored afterwards.
class ScopedLocale {
public:
    // The old Qt locale is saved in the initialiser list, before setDefault() replaces it.
    explicit ScopedLocale(const char* name) : previousQt_(QLocale()) {
        const char* current = std::getenv("LC_ALL");
        // Copied into a string because setenv() may invalidate the pointer from getenv(). An unset
        // variable is kept apart from an empty one, so the destructor knows whether to set it or
        // remove it.
        previousEnvironment_ = current != nullptr ? std::optional<std::string>(current) : std::nullopt;
        // Has to come before setlocale(), which reads the environment when it is given an empty
        // name.
        setenv("LC_ALL", (std::string(name) + ".UTF-8").c_str(), 1);
        std::setlocale(LC_ALL, "");  // may fail where the locale is not installed; Qt's part still applies
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~ScopedLocale() {
        if (previousEnvironment_) {
            setenv("LC_ALL", previousEnvironment_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(previousQt_);
    }
    // A copy would run the destructor twice and put the old settings back while the other object
    // is still in use.
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale previousQt_;
    std::optional<std::string> previousEnvironment_;
};

class FilenameLocaleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FilenameLocaleTest, TimeUsesASCIIDigitsAndTheGregorianCalendar) {
    // Lives until the end of the test, so both the control check and the call to filename() run
    // under the foreign locale.
    const ScopedLocale locale(GetParam());
    // The locale really writes other digits or another calendar's year, so the test can fail.
    EXPECT_NE(QLocale().toString(kAt, QStringLiteral("yyyy-MM-dd-HHmm")), QStringLiteral("2025-03-07-1542"));
    EXPECT_EQ(E::filename(QStringLiteral("Tallyforge-Global-Result"), kAt),
              QStringLiteral("Tallyforge-Global-Result-2025-03-07-1542.png"));
}

// These locales write digits other than 0 to 9: Arabic-Indic, Persian and Devanagari. Qt carries
// its own locale data, so they work even where the system has not installed them.
INSTANTIATE_TEST_SUITE_P(Locales, FilenameLocaleTest, ::testing::Values("ar_EG", "fa_IR", "ne_NP"));

// Brings a decoded PNG into one fixed pixel format, so that comparing two images does not fail
// merely because the decoder chose another format. Data that cannot be read leaves a null image,
// which then fails the size or pixel comparison in the calling test.
QImage decode(const QByteArray& png) {
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

TEST(CardRenderTest, ImagesHaveTheCardsExactPixelSize) {
    // Also run with QT_SCALE_FACTOR=2 (see CMakeLists.txt): the screen's scale changes nothing.
    const QImage benchmark = E::render(fixtures::benchmarkCard(BenchmarkID::ssdRandom));
    const QImage suite = E::render(fixtures::suiteCard());
    EXPECT_EQ(benchmark.size(), QSize(1400, 900));
    EXPECT_EQ(suite.size(), QSize(1500, 1220));
    // A ratio of 1 means that the size in pixels is also the logical size; with a ratio of 2 the
    // same card would be laid out at half these dimensions.
    EXPECT_EQ(benchmark.devicePixelRatio(), 1.0);
    EXPECT_EQ(suite.devicePixelRatio(), 1.0);
    const auto png = E::encodePNG(fixtures::suiteCard(), "{}");
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(decode(*png).size(), QSize(1500, 1220));
}

TEST(CardRenderTest, DesktopPaletteAndStyleChangeNoPixel) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Styles and palettes need a full QApplication; the cast gives null when the test program
    // created a plainer application object.
    ASSERT_NE(app, nullptr);
    const QPalette original = QApplication::palette();
    // The reference is taken before anything is changed. The suite card is then drawn under a
    // light and a dark palette, each with a different style, and all three images have to match.
    const QImage before = E::render(fixtures::suiteCard());
    (void)E::render(fixtures::benchmarkCard(BenchmarkID::cpuCrypto));  // other large glyphs in between

    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    // QApplication takes ownership of the style object, so it is not deleted here.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(light);
    const QImage underLight = E::render(fixtures::suiteCard());
    const QImage benchmarkUnderLight = E::render(fixtures::benchmarkCard(BenchmarkID::cpuCrypto));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QApplication::setPalette(dark);
    const QImage underDark = E::render(fixtures::suiteCard());
    const QImage benchmarkUnderDark = E::render(fixtures::benchmarkCard(BenchmarkID::cpuCrypto));
    QApplication::setPalette(original);

    EXPECT_TRUE(underLight == underDark);
    EXPECT_TRUE(underLight == before);
    EXPECT_TRUE(benchmarkUnderLight == benchmarkUnderDark);
}

TEST(CardDataTest, PNGCarriesTheJSONAndTheChunkChangesNoPixel) {
    const auto card = fixtures::benchmarkCard(BenchmarkID::memoryStream);
    // The JSON has line breaks, quotes and non-ASCII letters as UTF-8 bytes, so a chunk that
    // altered the encoding or the white space would show. A hex escape takes in every hex digit
    // that follows, so take care when adding letters after one.
    const std::string json =
        "{\n  \"results\": [\n    {\"id\": \"memoryStream\", \"title\": \"Gr\xC3\xBC\xC3\x9F\"}\n  ]\n}";
    const auto png = E::encodePNG(card, json);
    ASSERT_TRUE(png.has_value());
    // The length is passed explicitly because PNG data contains zero bytes, at which a view built
    // from the bare pointer would end.
    const auto read = png::readTextChunk(
        std::string_view(png->constData(), static_cast<std::size_t>(png->size())), png::resultCardKeyword);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, json);
    EXPECT_TRUE(decode(*png) == E::render(card).convertToFormat(QImage::Format_RGB32));
}

class CardFileTest : public ::testing::Test {
protected:
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot is
    // noticed.
    QStringList entries() const {
        return QDir(directory.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // GoogleTest builds a new fixture object for each test, so each starts with an empty
    // directory, which is removed together with the object.
    QTemporaryDir directory;
};

TEST_F(CardFileTest, WriteReplacesAnExistingFile) {
    const QString path = directory.filePath(QStringLiteral("card.png"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5'000'000, 'x'));  // larger than the card: a replacement, not an overwrite in place
    // Closing flushes the data, so the old file has its full size before writePNG() replaces it.
    old.close();
    ASSERT_TRUE(E::writePNG(fixtures::benchmarkCard(BenchmarkID::cpuInteger), "{}", path).has_value());
    QImage image;
    ASSERT_TRUE(image.load(path));
    EXPECT_EQ(image.size(), QSize(1400, 900));
    // Writing over the start of the old file without shortening it would leave the size at
    // 5,000,000 bytes, even though the image might still load.
    EXPECT_LT(QFileInfo(path).size(), 5'000'000);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("card.png")});
}

TEST_F(CardFileTest, FailedWriteReportsTheSystemTextAndLeavesNothing) {
    QFile blocker(directory.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Three ways for a write to fail: the parent is a regular file, the parent does not exist, and
    // the target is itself a directory.
    for (const QString& path : {directory.filePath(QStringLiteral("blocker/card.png")),
                                directory.filePath(QStringLiteral("missing/card.png")), directory.path()}) {
        const auto written = E::writePNG(fixtures::suiteCard(), "{}", path);
        // Stops here on an unexpected success, since error() may only be read when there is no
        // value.
        ASSERT_FALSE(written.has_value()) << path.toStdString();
        EXPECT_EQ(written.error().kind, ResultCardError::Kind::writeFailed);
        EXPECT_FALSE(written.error().description.isEmpty());
    }
    // Only the blocker remains, so the failed calls neither created the missing folder nor left a
    // partial card behind.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("blocker")});
}

TEST(ResultCardErrorTest, RenderFailureHasItsFixedText) {
    EXPECT_EQ(ResultCardError::renderFailed().description,
              QStringLiteral("Tallyforge could not render the PNG card."));
}

}  // namespace
}  // namespace tallyforge::cards
