#pragma once

// The History window's two tables, painted with the look's table kit rather than Qt's item
// views (whose code alone costs an open window megabytes): the list of kept runs, where two runs
// are chosen for a comparison, and the comparison's rows. A table paints only the rows in view
// and makes their texts as it paints, so ten thousand runs cost their numbers, not their texts.
// A screen reader reads each as a table of cells (history_tables_accessible.h), and the keyboard
// reaches every value: the row the keyboard is on says in full what its cells hold.

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "look/table_kit.h"

namespace tallyforge::app {

using look::TableColumn;
using look::TableLayout;

class PaintedTable : public QAbstractScrollArea, public look::TableRows {
    Q_OBJECT
public:
    explicit PaintedTable(std::vector<TableColumn> columns, QWidget* parent = nullptr);

    // The cell in full, for its tooltip and for a screen reader: the exact value where the cell
    // shows it short, the values behind it; empty when the cell says all.
    virtual QString cellToolTip(int row, int column) const;

    const std::vector<TableColumn>& columns() const { return columns_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    // The row under `position` (in the viewport), or -1.
    int rowAt(QPoint position) const;
    // The column under `x` (in the viewport), or -1.
    int columnAt(int x) const;
    // The row's rectangle in the viewport as it is scrolled now.
    QRect rowRect(int row) const;
    // The cell's rectangle in the viewport; the header's with `row` -1.
    QRect cellRect(int row, int column) const;
    int hoveredRow() const { return hovered_; }
    // The row the keyboard is on, or -1.
    virtual int currentRow() const { return -1; }
    // What the row the keyboard is on holds, in full (its cells' texts and tooltips).
    QString rowDescription(int row) const;
    QSize sizeHint() const override;
    // As wide as the columns: nothing is cut at the least width.
    QSize minimumSizeHint() const override;

signals:
    // The keyboard moved to another row.
    void currentRowChanged(int row);

protected:
    // Called when the number of rows or their texts changed.
    void rowsChanged();
    // Makes each column at least as wide as its text in `widest` (by column; an empty text
    // leaves the column as it was made), so the longest value shows whole.
    void fitColumns(const std::vector<QString>& widest);
    // Scrolls the least that brings `row` into view.
    void scrollToRow(int row);
    // Tells a screen reader and shows the sighted keyboard user what the new current row holds.
    void announceCurrentRow();

    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void setHovered(int row);

    std::vector<TableColumn> made_;  // as the table was made, before its texts widened it
    std::vector<TableColumn> columns_;
    std::vector<double> widths_;
    int hovered_ = -1;
};

// A run as the list shows it, in one block of memory with no allocation of its own: ten
// thousand runs take one allocation, not twenty thousand small ones scattered between the
// freed rows of the read (which would keep the read's pages resident).
struct ListedRunLine {
    std::int64_t runID = 0;
    std::array<char, 20> startedAt{};  // "2026-12-19 05:55:00"
    std::array<char, 8> source{};      // "app", "cli", "import"
    bool accuracy = false;
    bool stability = false;  // a stability test: its loops can be plotted
    int completed = 0;
    int total = 0;
    double score = 0;
    QString started() const { return QString::fromLatin1(startedAt.data()); }
    QString from() const { return QString::fromLatin1(source.data()); }
};

enum class RunColumn { run, started, mode, tests, score, source };
// A run's text in one column, as the list shows it.
QString runCellText(const ListedRunLine& run, RunColumn column);

// This machine's runs, newest first. The mouse and the keyboard choose runs as in a desktop
// list: a click (or Up, Down, Page Up, Page Down, Home, End) chooses one run; Ctrl with a click,
// or Space, adds or removes one; Shift with a click or a key chooses the runs between.
class RunListView final : public PaintedTable {
    Q_OBJECT
public:
    explicit RunListView(QWidget* parent = nullptr);

    // The runs to show. The runs chosen before stay chosen where they are still listed.
    void setRuns(std::vector<ListedRunLine> runs);
    const std::vector<ListedRunLine>& runs() const { return runs_; }
    // The chosen runs' rows, top to bottom.
    std::vector<int> selectedRows() const;
    std::vector<std::int64_t> selectedRunIDs() const { return selected_; }
    void selectRows(const std::vector<int>& rows);

    int rowCount() const override { return static_cast<int>(runs_.size()); }
    QString cellText(int row, int column) const override;
    QColor cellColour(int row, int column) const override;
    bool isRowSelected(int row) const override;
    int currentRow() const override { return current_; }

signals:
    void selectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int row, Qt::KeyboardModifiers modifiers);
    void setCurrent(int row);
    void setSelection(std::vector<std::int64_t> ids);
    int rowOf(std::int64_t runID) const;

    std::vector<ListedRunLine> runs_;
    std::vector<std::int64_t> selected_;  // sorted, for a quick look-up while painting
    int current_ = -1;
    int anchor_ = -1;  // where a Shift range starts
};

// One benchmark of a comparison, as the table shows it.
struct CompareRowText {
    QString benchmark;
    QString before;
    QString after;
    QString change;
    QString verdict;      // short, for the column
    QString verdictText;  // in full, with the spreads and p where the rule had them, for the tooltip
    QColor verdictColour;
};

// The comparison's rows. It takes the keyboard's focus: Up, Down, Page Up, Page Down, Home and
// End move along the benchmarks, and the row the keyboard is on shows its verdict in full.
class CompareTableView final : public PaintedTable {
    Q_OBJECT
public:
    explicit CompareTableView(QWidget* parent = nullptr);

    // The columns widen to the rows' texts, so a score of any size shows whole.
    void setRows(std::vector<CompareRowText> rows);
    const std::vector<CompareRowText>& rows() const { return rows_; }

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    QString cellText(int row, int column) const override;
    QColor cellColour(int row, int column) const override;
    QString cellToolTip(int row, int column) const override;
    int currentRow() const override { return current_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setCurrent(int row);

    std::vector<CompareRowText> rows_;
    int current_ = -1;
};

}  // namespace tallyforge::app
