// The timeline window as a user meets it: the run's benchmarks in its chooser with the one asked
// for shown, its figures beside the plot, the pointer and the arrow keys choosing samples, Esc
// and Ctrl+W closing it, a screen reader's chart, and "Export PNG…" writing a real PNG.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/screenshots/sample_timelines.h"
#include "app/timeline_facts_view.h"
#include "app/timeline_plot_view.h"
#include "app/timeline_window.h"
#include "history/history_test_support.h"

namespace tallyforge::app {
namespace {

class TimelineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(1120, 720);
        view.setRun(samples::suiteTimelines(), QStringLiteral("Run 3"), BenchmarkID::cpuFloating);
    }
    // Where sample `index` sits in the plot, over its first lane.
    QPoint samplePoint(std::size_t index) const {
        const TimelineGeometry& g = view.plot()->geometry();
        return QPointF(g.sampleX[index], g.lanes.front().area.center().y() + TimelinePlotView::titleHeight)
            .toPoint();
    }
    QString description() const {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.plot());
        return accessible != nullptr ? accessible->text(QAccessible::Description) : QString();
    }
    TimelineView view;
};

TEST_F(TimelineWindowTest, ShowsTheBenchmarkAskedForWithItsFiguresAndMovesBetweenTheRunsBenchmarks) {
    EXPECT_EQ(view.benchmarkBox()->count(), 13);
    EXPECT_EQ(view.shown(), BenchmarkID::cpuFloating);
    EXPECT_EQ(view.source()->text(), QStringLiteral("Run 3"));
    EXPECT_EQ(view.plot()->benchmark(), BenchmarkID::cpuFloating);
    EXPECT_EQ(view.plot()->timeline(), samples::suiteTimelines()[1].timeline);
    // Slowed at 7 s by other processes: the figure, and the note that says why.
    EXPECT_TRUE(view.facts()->pace()->text().contains(QStringLiteral("0.6")))
        << view.facts()->pace()->text().toStdString();
    EXPECT_TRUE(view.facts()->pace()->text().contains(QStringLiteral("other processes")));
    EXPECT_TRUE(view.facts()->percentiles()->text().contains(QStringLiteral("no short units")));

    view.selectBenchmark(BenchmarkID::ssdRandom);
    EXPECT_EQ(view.plot()->benchmark(), BenchmarkID::ssdRandom);
    const QString percentiles = view.facts()->percentiles()->text();
    for (const char* part : {"4 KiB reads (148,210)", "4 KiB writes (99,337)", "p99.9", "1.90 ms", "38.0 ms"})
        EXPECT_TRUE(percentiles.contains(QLatin1String(part))) << part;
    EXPECT_TRUE(view.facts()->pace()->text().contains(QStringLiteral("1.00x")) ||
                view.facts()->pace()->text().contains(QStringLiteral("0.99x")));

    view.selectBenchmark(BenchmarkID::metalVisual);
    EXPECT_TRUE(view.facts()->percentiles()->text().contains(QStringLiteral("1 % low")));
    EXPECT_TRUE(view.facts()->pace()->text().contains(QStringLiteral("no rate")));

    // A benchmark the run does not have: its first instead.
    view.setRun({samples::suiteTimelines()[4]}, QStringLiteral("Run 4"), BenchmarkID::ssdRandom);
    EXPECT_EQ(view.shown(), BenchmarkID::cineTile);
    EXPECT_FALSE(view.benchmarkBox()->isEnabled());  // nothing to choose between
    view.setRun({}, QStringLiteral("Run 5"), BenchmarkID::ssdRandom);
    EXPECT_EQ(view.shown(), std::nullopt);
    EXPECT_FALSE(view.exportButton()->isEnabled());
}

TEST_F(TimelineWindowTest, HoveringChoosesTheSampleUnderThePointerAndTellsItsReadings) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TimelinePlotView* plot = view.plot();
    const Timeline& timeline = plot->timeline();
    for (const std::size_t index :
         {std::size_t{0}, std::size_t{28}, std::size_t{29}, timeline.samples.size() - 1}) {
        SCOPED_TRACE(index);
        QTest::mouseMove(plot, samplePoint(index));
        EXPECT_EQ(plot->chosen(), index);
        EXPECT_EQ(plot->hoverText(samplePoint(index)), sampleDescription(timeline, index));
        EXPECT_TRUE(description().contains(
            QStringLiteral("Chosen: At %1 s").arg(timeline.samples[index].seconds, 0, 'f', 2)))
            << description().toStdString();
    }
    // Over the time labels: nothing.
    const QPoint below(samplePoint(10).x(), plot->height() - 4);
    QTest::mouseMove(plot, below);
    EXPECT_EQ(plot->chosen(), std::nullopt);
    EXPECT_TRUE(plot->hoverText(below).isEmpty());
}

TEST_F(TimelineWindowTest, ArrowKeysWalkTheSamplesAndEscOrCtrlWClose) {
    TimelinePlotView* plot = view.plot();
    const std::size_t last = plot->timeline().samples.size() - 1;
    struct Press {
        Qt::Key key;
        std::size_t chosen;
    };
    const Press presses[] = {{Qt::Key_Home, 0},   {Qt::Key_Right, 1},   {Qt::Key_Right, 2},
                             {Qt::Key_Left, 1},   {Qt::Key_Left, 0},    {Qt::Key_Left, 0},
                             {Qt::Key_End, last}, {Qt::Key_Right, last}};
    for (const Press& press : presses) {
        QTest::keyClick(plot, press.key);
        EXPECT_EQ(plot->chosen(), press.chosen) << press.key;
    }
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(plot);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Chart);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("CPU Multi-Core over time"));
    EXPECT_TRUE(description().startsWith(QStringLiteral("CPU Multi-Core: "))) << description().toStdString();

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        plot->setFocus();
        QTest::keySequence(&view, keys);
        EXPECT_FALSE(view.isVisible());
    }
}

TEST_F(TimelineWindowTest, ExportWritesTheShownPlotAndFiguresAsAPNG) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    tallyforge::testing::TemporaryDirectory directory;
    const QString path = QString::fromStdString((directory.path() / "timeline.png").string());
    EXPECT_EQ(view.exportPicture(path), QString());
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage picture = reader.read();
    ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(picture.size(), view.body()->size() * view.body()->devicePixelRatio());
    // Not a blank: the panel and the curves are drawn into it.
    EXPECT_GT(picture.pixelColor(picture.width() / 3, picture.height() / 3).alpha(), 0);

    const QString nowhere = QString::fromStdString((directory.path() / "missing" / "timeline.png").string());
    EXPECT_TRUE(view.exportPicture(nowhere).startsWith(QStringLiteral("Cannot write")))
        << nowhere.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
}

// A pass stopped after two samples: one rate, two readings of the CPU. Each still shows: the
// lone rate as a dot, the temperature as a short line, no message instead of a plot.
TEST(TimelineStoppedPassTest, AFewSamplesStillDraw) {
    TimelinePlotView plot;
    plot.resize(700, 400);
    Timeline stopped{"units/s", {}};
    TimelineSample first, second;
    first.cpuCelsius = 50;
    second.seconds = 0.31;
    second.rate = 900;
    second.cpuCelsius = 58;
    stopped.samples = {first, second};
    plot.setTimeline(BenchmarkID::cpuFloating, stopped);
    const TimelineGeometry& g = plot.geometry();
    ASSERT_EQ(g.lanes.size(), 2U);
    const QImage picture = plot.grab().toImage();
    const auto brightness = [&picture](QPointF at) {
        const QColor c = picture.pixelColor(at.toPoint());
        return std::max({c.red(), c.green(), c.blue()});
    };
    const QPointF offset(0, TimelinePlotView::titleHeight);
    const QPointF rate = g.lanes[0].curves.front().points[1].centre + offset;
    EXPECT_GT(brightness(rate), 200);                   // the dot
    EXPECT_LT(brightness(rate + QPointF(-40, 0)), 80);  // and nothing drawn beside it
    const auto& cpu = g.lanes[1].curves.front().points;
    EXPECT_GT(brightness((cpu[0].centre + cpu[1].centre) / 2 + offset), 120);  // the line between
    EXPECT_TRUE(
        QString(plot.accessibleDescription()).startsWith(QStringLiteral("CPU Multi-Core: 2 samples")));
}

}  // namespace
}  // namespace tallyforge::app
