/*
 * Lays out, hit-tests and paints a table whose cell texts and colours come from TableRows.
 * columnWidths measures the columns, and columnEdges turns those widths into left and right edges
 * for a given table width, which columnAt searches and paintTable draws by. rowAt inverts rowBand,
 * so with the same scroll offset a pointer position leads to the row painted there. paintTable
 * does not measure columns itself: widths must hold one entry per column, in order.
 */
#include "look/table_kit.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"

namespace tallyforge::look {

QFont TableLayout::cellFont() {
    return styledFont(TextStyle::callout, {.monospacedDigits = true});
}

QFont TableLayout::headerFont() {
    return captionSemibold();
}

// Takes the wider of sample text and title, each measured in its own font. cellBox takes the
// padding off again, which leaves the text one spare pixel.
std::vector<double> TableLayout::columnWidths(const std::vector<TableColumn>& columns) {
    const QFont cell = cellFont();
    const QFont header = headerFont();
    std::vector<double> widths;
    widths.reserve(columns.size());
    for (const TableColumn& column : columns) {
        widths.push_back(
            std::max(paint::textWidth(cell, column.widest), paint::textWidth(header, column.title)) +
            2 * cellPadding + 1);
    }
    return widths;
}

std::vector<std::pair<double, double>> TableLayout::columnEdges(const std::vector<TableColumn>& columns,
                                                                const std::vector<double>& widths,
                                                                double width) {
    double fixed = 0;
    for (double least : widths) fixed += least;
    // Widths 50, 80 and 40 in a table 200 wide leave 30; if the second column stretches, the edges
    // are 0-50, 50-160 and 160-200. A table narrower than the sum leaves 0, and the columns run
    // past its right edge.
    const double rest = std::max(0.0, width - fixed);
    std::vector<std::pair<double, double>> edges;
    edges.reserve(columns.size());
    double left = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const double right = left + widths[c] + (columns[c].stretch ? rest : 0);
        edges.emplace_back(left, right);
        left = right;
    }
    return edges;
}

int TableLayout::rowAt(double y, double offset, int rowCount) {
    if (y < headerHeight) return -1;
    // Floored before the cast, so a value just below zero becomes -1 and not row 0. Scrolled by
    // two rows, the first position under the header gives row 2.
    const int row = static_cast<int>(std::floor((y - headerHeight + offset) / rowHeight));
    return row >= 0 && row < rowCount ? row : -1;
}

int TableLayout::columnAt(const std::vector<std::pair<double, double>>& edges, double x) {
    for (std::size_t c = 0; c < edges.size(); ++c) {
        // Half open, so an x on a shared edge belongs to the column on its right alone.
        if (x >= edges[c].first && x < edges[c].second) return static_cast<int>(c);
    }
    return -1;
}

QRectF TableLayout::rowBand(int row, double offset, double width) {
    return {0, headerHeight + row * rowHeight - offset, width, rowHeight};
}

QRectF TableLayout::cellBox(const std::pair<double, double>& edge, double top, double height) {
    return {edge.first + cellPadding, top, edge.second - edge.first - 2 * cellPadding, height};
}

QString widestCellText(const std::vector<QString>& texts) {
    const QFont font = TableLayout::cellFont();
    QString widest;
    // Below zero, so the first text is taken even at width 0; the strict comparison then keeps the
    // first of equal widths.
    double most = -1;
    for (const QString& text : texts) {
        const double width = paint::textWidth(font, text);
        if (width > most) {
            most = width;
            widest = text;
        }
    }
    return widest;
}

QColor TableRows::cellColour(int, int) const {
    return TextColor::secondary();
}

bool TableRows::isRowSelected(int) const {
    return false;
}

void paintTable(QPainter& painter, const std::vector<TableColumn>& columns, const std::vector<double>& widths,
                const TableRows& rows, const TableFrame& frame) {
    const double width = frame.size.width();
    const double height = frame.size.height();
    const double headerHeight = TableLayout::headerHeight;
    const double rowHeight = TableLayout::rowHeight;
    painter.fillRect(QRectF(0, 0, width, height), AppTheme::panel());
    const auto edges = TableLayout::columnEdges(columns, widths, width);
    const auto alignment = [&](std::size_t column) {
        return Qt::AlignVCenter | (columns[column].numeric ? Qt::AlignRight : Qt::AlignLeft);
    };

    // The rows in view, under the header.
    const QFont font = TableLayout::cellFont();
    const int count = rows.rowCount();
    // Skips the rows scrolled fully away: an offset of 2.5 rows starts at row 2, its upper half
    // cut off by the clip. offset must not be negative.
    const int first = static_cast<int>(frame.offset / rowHeight);
    painter.save();
    // The header lies outside this clip, so the painter has to be restored before the header is
    // drawn.
    painter.setClipRect(QRectF(0, headerHeight, width, height - headerHeight));
    for (int row = first; row < count; ++row) {
        const QRectF band = TableLayout::rowBand(row, frame.offset, width);
        if (band.top() >= height) break;
        // Layers go on from the bottom up: selection or stripe, hover tint, focus outline, text.
        // Stripes follow the row's index, so they move with the rows when scrolling.
        if (rows.isRowSelected(row)) {
            painter.fillRect(band, AppTheme::selected());
            painter.fillRect(QRectF(0, band.top(), 3, rowHeight), SystemColor::cyan());
        } else if (row % 2 == 1) {
            painter.fillRect(band, AppTheme::row());
        }
        if (row == frame.hovered) painter.fillRect(band, paint::withOpacity(Qt::white, 0.05));
        if (row == frame.current && frame.focused)
            paint::outline(painter, band, paint::withOpacity(SystemColor::cyan(), 0.5));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            paint::drawFittedLine(painter, TableLayout::cellBox(edges[c], band.top(), rowHeight),
                                  rows.cellText(row, static_cast<int>(c)), font,
                                  rows.cellColour(row, static_cast<int>(c)), 1.0, alignment(c));
        }
    }
    painter.restore();

    // The header over the columns, and the frame: a focused table without a current row shows
    // its focus on the frame, so the keyboard's place is always visible.
    const QRectF header(0, 0, width, headerHeight);
    painter.fillRect(header, AppTheme::background());
    painter.fillRect(QRectF(0, headerHeight - 1, width, 1), AppTheme::border());
    const QFont caption = TableLayout::headerFont();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // One pixel shorter than the header, which keeps the text box clear of the border line.
        paint::drawFittedLine(painter, TableLayout::cellBox(edges[c], 0, headerHeight - 1), columns[c].title,
                              caption, TextColor::secondary(), 1.0, alignment(c));
    }
    // A current of -1, or an index left over from a longer table, names no row, so the focus ring
    // goes to the frame.
    const bool ringOnRow = frame.current >= 0 && frame.current < count;
    paint::outline(
        painter, QRectF(0, 0, width, height),
        frame.focused && !ringOnRow ? paint::withOpacity(SystemColor::cyan(), 0.5) : AppTheme::border());
}

}  // namespace tallyforge::look
