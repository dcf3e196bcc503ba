// Driver of bench/card-render: renders and writes each result card 20 times (what a save does
// after the dialog closes: draw, encode, add the data chunk, write atomically) and prints the
// median milliseconds per card. With a directory argument it also leaves the last files there.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cards/card_fixtures.h"
#include "cards/result_card_exporter.h"
#include "platform/runtime_directory.h"

using namespace tallyforge;
using namespace tallyforge::cards;

namespace {

double medianMilliseconds(const ResultCardContent& content, const QString& path, const std::string& json) {
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!ResultCardExporter::writePNG(content, json, path)) {
            std::fprintf(stderr, "card-render: cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return (times[9] + times[10]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int qtArgc = 3;
    char name[] = "card-render";
    char option[] = "-platform";
    char platform[] = "offscreen";
    char* qtArgv[] = {name, option, platform, nullptr};
    const tallyforge::ProcessRuntimeDirectory runtime;  // no warning outside a desktop session
    QGuiApplication app(qtArgc, qtArgv);
    QTemporaryDir scratch;
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(directory);
    const std::string json(6000, ' ');  // about the size of a full run's report

    const struct {
        const char* label;
        const char* file;
        ResultCardContent content;
    } cards[] = {
        {"benchmark card (1400x900)", "benchmark-cpuFloating.png",
         fixtures::benchmarkCard(BenchmarkID::cpuFloating)},
        {"benchmark card, failed", "benchmark-metalVisual-failed.png",
         fixtures::benchmarkCard(BenchmarkID::metalVisual)},
        {"benchmark card, skipped", "benchmark-openCLCompute-skipped.png",
         fixtures::benchmarkCard(BenchmarkID::openCLCompute)},
        {"global card (1500x1220)", "global.png", fixtures::suiteCard()},
    };
    for (const auto& card : cards) {
        const double ms = medianMilliseconds(card.content, directory + QLatin1Char('/') + card.file, json);
        std::printf("%-28s median of 20 renders+writes: %7.1f ms (goal < 150 ms)\n", card.label, ms);
    }
    return 0;
}
