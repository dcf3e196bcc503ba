// The table kit: columns hold their widest text, one stretches; rows and columns are found where
// they are painted at any scroll offset; the painted face shows where the keyboard is, from the
// moment the table has the focus.
#include "look/table_kit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "look/app_theme.h"
#include "look/paint_kit.h"

namespace tallyforge::look {
namespace {

const std::vector<TableColumn> kColumns{
    {QStringLiteral("Run"), QStringLiteral("99999"), true},
    {QStringLiteral("Started (UTC)"), QStringLiteral("2026-12-19 08:05:00")},
    {QStringLiteral("From"), QStringLiteral("import"), false, true}};

// The least width holds every column's widest text: nothing is cut in a window at its least size.
TEST(TableLayoutTest, ColumnsHoldTheirWidestTextAndOneStretches) {
    const auto widths = TableLayout::columnWidths(kColumns);
    double least = 0;
    for (double w : widths) least += w;
    const auto tight = TableLayout::columnEdges(kColumns, widths, least);
    const auto wide = TableLayout::columnEdges(kColumns, widths, least + 100);
    ASSERT_EQ(tight.size(), 3u);
    EXPECT_DOUBLE_EQ(tight.back().second, least);
    EXPECT_DOUBLE_EQ(wide[1].second, tight[1].second);  // the fixed ones stay
    EXPECT_DOUBLE_EQ(wide.back().second, least + 100);  // the stretching one takes the rest
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        EXPECT_DOUBLE_EQ(tight[c].second - tight[c].first, widths[c]);
        const QRectF box = TableLayout::cellBox(tight[c], 0, TableLayout::rowHeight);
        EXPECT_GE(box.width(), paint::textWidth(TableLayout::cellFont(), kColumns[c].widest)) << c;
    }
}

// A column sized with the widest of its texts holds each of them whole.
TEST(TableLayoutTest, AColumnSizedToItsWidestTextHoldsEveryOne) {
    const std::vector<QString> scores{QStringLiteral("1482.6 pts"), QStringLiteral("144250286.0 pts"),
                                      QStringLiteral("99999.9 pts"), QStringLiteral("7.0 pts")};
    const QString widest = widestCellText(scores);
    EXPECT_EQ(widest, QStringLiteral("144250286.0 pts"));
    EXPECT_EQ(widestCellText({}), QString());
    const std::vector<TableColumn> columns{{QStringLiteral("Before"), widest, true}};
    const auto edges = TableLayout::columnEdges(columns, TableLayout::columnWidths(columns), 0);
    const QRectF box = TableLayout::cellBox(edges[0], 0, TableLayout::rowHeight);
    for (const QString& score : scores)
        EXPECT_GE(box.width(), paint::textWidth(TableLayout::cellFont(), score)) << score.toStdString();
}

TEST(TableLayoutTest, RowsAndColumnsAreFoundWhereTheyArePainted) {
    struct Case {
        double offset;
        int rows;
    };
    const auto edges = TableLayout::columnEdges(kColumns, TableLayout::columnWidths(kColumns), 600);
    for (const Case c : {Case{0, 5}, Case{33, 40}, Case{220, 40}, Case{0, 0}}) {
        for (int row = 0; row < c.rows; ++row) {
            const QRectF band = TableLayout::rowBand(row, c.offset, 600);
            if (band.top() < TableLayout::headerHeight) continue;  // scrolled under the header
            EXPECT_EQ(TableLayout::rowAt(band.center().y(), c.offset, c.rows), row) << c.offset;
            EXPECT_EQ(TableLayout::rowAt(band.top(), c.offset, c.rows), row) << c.offset;
        }
        EXPECT_EQ(TableLayout::rowAt(TableLayout::headerHeight - 1, c.offset, c.rows), -1);
        EXPECT_EQ(
            TableLayout::rowAt(TableLayout::rowBand(c.rows, c.offset, 600).center().y(), c.offset, c.rows),
            -1);
    }
    for (std::size_t c = 0; c < edges.size(); ++c) {
        EXPECT_EQ(TableLayout::columnAt(edges, edges[c].first), static_cast<int>(c));
        EXPECT_EQ(TableLayout::columnAt(edges, edges[c].second - 0.5), static_cast<int>(c));
    }
    EXPECT_EQ(TableLayout::columnAt(edges, -1), -1);
    EXPECT_EQ(TableLayout::columnAt(edges, 600), -1);
}

class ThreeRows final : public TableRows {
public:
    int rowCount() const override { return 3; }
    QString cellText(int row, int column) const override {
        return QStringLiteral("r%1c%2").arg(row).arg(column);
    }
    bool isRowSelected(int row) const override { return row == 2; }
};

// The painted face: the colour at a pixel of the frame's left edge and of a row's.
struct Painted {
    QColor frame;
    QColor rowEdge;
};

Painted paintAt(const TableFrame& frame) {
    QImage image(frame.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintTable(painter, kColumns, TableLayout::columnWidths(kColumns), ThreeRows(), frame);
    painter.end();
    const int top = static_cast<int>(TableLayout::rowBand(0, 0, 0).top());  // where a row's ring goes
    return {image.pixelColor(0, 5), image.pixelColor(static_cast<int>(frame.size.width()) / 2, top)};
}

// Focus shows from the start: on the frame while no row is current, then on the current row.
TEST(PaintTableTest, TheFocusIsVisibleOnTheFrameUntilARowIsCurrentThenOnTheRow) {
    const QSizeF size(500, 200);
    const Painted unfocused = paintAt({.size = size});
    const Painted focused = paintAt({.size = size, .focused = true});
    const Painted onRow = paintAt({.size = size, .current = 0, .focused = true});
    const Painted currentUnfocused = paintAt({.size = size, .current = 0});
    EXPECT_NE(focused.frame, unfocused.frame);
    EXPECT_GT(focused.frame.blue(), unfocused.frame.blue() + 40);  // the cyan ring
    EXPECT_EQ(onRow.frame, unfocused.frame);                       // the ring moved to the row
    EXPECT_NE(onRow.rowEdge, unfocused.rowEdge);
    EXPECT_EQ(currentUnfocused.rowEdge, unfocused.rowEdge);  // no ring without the focus
}

}  // namespace
}  // namespace tallyforge::look
