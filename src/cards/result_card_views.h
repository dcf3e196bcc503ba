#pragma once

// The two result cards: one benchmark's result (1400 x 900) and a whole run (1500 x 1220).
// Each is a plain value; layout() places its blocks for the card's fixed size and paint() draws
// them. Content taller than the card is cut above the footer, which always ends the card.
#include <QDateTime>
#include <QLocale>
#include <QRectF>
#include <QSize>
#include <QString>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "cards/result_card_hardware.h"
#include "model/records.h"
#include "run/stability_verdict.h"

class QPainter;

namespace tallyforge::cards {

// A placed block of a card, by its name ("header", "hero", "metrics", ..., "footer").
struct CardBlock {
    QString name;
    QRectF rect;
};

// The vertical gaps of a card. The design's gaps are the first choice; when the content would
// not fit above the footer (a two-line processor name, a full table of 13 rows), tighter gaps
// are tried before anything is cut, so a card of a normal run shows all of its results.
struct CardSpacing {
    double items = 24;      // between the blocks of the card
    double rowPadding = 8;  // above and below a table row's content
    double rowGap = 7;      // between table rows
    friend bool operator==(const CardSpacing&, const CardSpacing&) = default;
};
inline constexpr CardSpacing designSpacing{24, 8, 7};

struct CardLayout {
    CardSpacing spacing;
    std::vector<CardBlock> blocks;
    // What lies outside this rectangle is cut (everything above the footer grows downwards
    // into it and no further).
    QRectF bodyClip;
    const CardBlock* find(const QString& name) const;
    // Whether every block ends above the footer's gap (nothing is cut).
    bool fits() const;
};

struct BenchmarkResultCardView {
    BenchmarkID id = BenchmarkID::cpuInteger;
    BenchmarkOutcome outcome;
    TemperatureSnapshot temperature;
    QDateTime generatedAt;
    ResultCardHardware hardware;
    QLocale locale;  // of the "Generated ..." line

    static constexpr QSize size{1400, 900};
    CardLayout layout() const;
    void paint(QPainter& painter) const;
};

// A stability test's verdict, for the global card of its run.
struct SuiteStability {
    StabilityWord word = StabilityWord::stable;
    int loops = 0;
    friend bool operator==(const SuiteStability&, const SuiteStability&) = default;
};

struct SuiteSummaryCardView {
    RunSummary summary;
    std::map<BenchmarkID, BenchmarkRowState> rows;
    double globalScore = 0;
    QDateTime generatedAt;
    ResultCardHardware hardware;
    QLocale locale;
    // The run was a stability test: the hero says "Stability Test" and its verdict.
    std::optional<SuiteStability> stability = std::nullopt;

    static constexpr QSize size{1500, 1220};
    CardLayout layout() const;
    void paint(QPainter& painter) const;
};

using ResultCardContent = std::variant<BenchmarkResultCardView, SuiteSummaryCardView>;
QSize cardSize(const ResultCardContent& content);
void paintCard(QPainter& painter, const ResultCardContent& content);

// The short time format of `locale`, hours and minutes only: some locales' short format has
// seconds (the C locale's is HH:mm:ss).
QString shortTimeFormat(const QLocale& locale);

// "Generated " and the time as an abbreviated date and a short time of `locale`
// ("Generated Mar 7, 2025 at 3:42 PM" in en_US).
QString generatedText(const QDateTime& when, const QLocale& locale);

// The benchmark card's metric texts and pills, as the card shows them.
std::vector<QString> benchmarkMetricTitles(const BenchmarkOutcome& outcome);
std::vector<QString> benchmarkPillTexts(const BenchmarkOutcome& outcome);
// The global card's hero title and subtitle: "Global Benchmark Result" over the total score's
// line, or for a stability test "Stability Test" over "Stable after 5 loops".
QString globalHeroTitle(const SuiteSummaryCardView& view);
QString globalHeroSubtitle(const SuiteSummaryCardView& view);
// The global card's "Duration": minutes from 60 s, else seconds; "0.0s" when not positive.
QString runDurationText(double seconds);

}  // namespace tallyforge::cards
