#pragma once

// The building blocks both card layouts stack: each knows its height for a given width and
// paints itself into a rectangle. Geometry comes from the inputs only, so a layout can be
// computed (and tested) without painting.
#include <QColor>
#include <QRectF>
#include <QString>
#include <string_view>
#include <vector>

#include "cards/result_card_hardware.h"
#include "model/records.h"

class QPainter;

namespace tallyforge::cards {

// Fills `rect` with `fill` and draws a 1-pixel outline inside its bounds.
void paintBox(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& outline);

struct ResultCardHeader {
    QString title;
    QString subtitle;
    QColor accent;

    double height(double width) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct ResultStatusPill {
    QString text;
    QColor tint;

    double width() const;
    double height() const;
    void paint(QPainter& painter, const QPointF& topLeft) const;
};

struct ResultCardMetric {
    QString title;
    QString value;
    QColor tint;

    double height(double width) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

// A row of equal-width metrics, 14 pixels apart.
struct ResultCardMetricRow {
    std::vector<ResultCardMetric> metrics;

    double height(double width) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

// The panel's frame and title; the content is drawn by the caller into contentRect().
struct ResultCardPanel {
    QString title;

    static constexpr double padding = 20;
    static constexpr double titleSpacing = 12;
    double height(double contentHeight) const;
    QRectF contentRect(const QRectF& rect) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct ResultCardHardwareCard {
    QString title;
    QString value;
    QString detail;
    QColor tint;

    double height(double width) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct ResultCardHardwareStrip {
    ResultCardHardware hardware;

    std::vector<ResultCardHardwareCard> cards() const;
    double height(double width) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct ResultCardFooter {
    double height() const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

// The six columns of the global card's table, shared by its header and rows.
struct TableColumn {
    QString title;
    double width;
    bool trailing;
};
const std::vector<TableColumn>& resultCardTableColumns();
// Width of a table row: the columns, 12 between them, 12 of padding on each side.
double resultCardTableWidth();

struct ResultCardBenchmarkTableHeader {
    double height() const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct ResultCardBenchmarkRow {
    BenchmarkID id{};
    BenchmarkRowState row;
    double verticalPadding = 8;

    double height() const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

// Shared text rules of the cards.
QString statusWord(OutcomeStatus status);                       // "Ok", "Skipped", "Failed"
QColor statusTint(OutcomeStatus status);                        // green, yellow, red
QString temperatureText(const std::optional<double>& celsius);  // "61 °C" or "Unavailable"
QString categoryLabel(BenchmarkCategory category);              // "CPU", ..., "SSD", "RAW", "System"
std::string_view categoryCardIcon(BenchmarkCategory category);
QString qt(std::string_view text);

}  // namespace tallyforge::cards
