#pragma once

// The painted tables' kit: columns sized to their texts, where a table's header, rows and cells
// go, and the painting of the rows in view (a dark header, alternating rows, the chosen rows in
// the selection colour with the cyan bar the sidebar uses, hover and the focus ring). Pure
// geometry and a painter, no widget: a table widget owns the scrolling and the input, and asks
// this for where things are and how they look.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <utility>
#include <vector>

class QPainter;

namespace tallyforge::look {

struct TableColumn {
    QString title;
    QString widest;        // the widest text it holds; the column is as wide as this or its title
    bool numeric = false;  // right-aligned
    bool stretch = false;  // takes what the other columns leave as well
};

// Where a table's parts go: the header on top, then rows of one height.
struct TableLayout {
    static constexpr double headerHeight = 26;
    static constexpr double rowHeight = 22;
    static constexpr double cellPadding = 6;
    // The font of the cells (equal-width digits, so a column of numbers lines up) and the header's.
    static QFont cellFont();
    static QFont headerFont();
    // The least width of each column, in the table's fonts.
    static std::vector<double> columnWidths(const std::vector<TableColumn>& columns);
    // The left and right edges of each column in a table `width` wide; past the columns' least
    // widths, the stretching one takes the rest.
    static std::vector<std::pair<double, double>> columnEdges(const std::vector<TableColumn>& columns,
                                                              const std::vector<double>& widths,
                                                              double width);
    // The row at height `y` of a table scrolled down by `offset`, or -1 (the header, or past the rows).
    static int rowAt(double y, double offset, int rowCount);
    // The column at `x`, or -1.
    static int columnAt(const std::vector<std::pair<double, double>>& edges, double x);
    // The row's band at its place in a table `width` wide scrolled down by `offset`.
    static QRectF rowBand(int row, double offset, double width);
    // The room a cell's text gets inside its column.
    static QRectF cellBox(const std::pair<double, double>& edge, double top, double height);
};

// Of the texts in `texts`, the widest in the cells' font (empty when there is none), so a column
// can be sized to what it holds.
QString widestCellText(const std::vector<QString>& texts);

// What a painted table shows, row by row; asked only for the rows in view.
class TableRows {
public:
    virtual ~TableRows() = default;
    virtual int rowCount() const = 0;
    virtual QString cellText(int row, int column) const = 0;
    virtual QColor cellColour(int row, int column) const;
    virtual bool isRowSelected(int row) const;
};

// The moment a table is painted at.
struct TableFrame {
    QSizeF size;        // of the table's face
    double offset = 0;  // how far its rows are scrolled down
    int hovered = -1;   // the row under the pointer
    int current = -1;   // the row the keyboard is on
    bool focused = false;
};

// Paints the header, the rows in view, the focus ring and the frame.
void paintTable(QPainter& painter, const std::vector<TableColumn>& columns, const std::vector<double>& widths,
                const TableRows& rows, const TableFrame& frame);

}  // namespace tallyforge::look
