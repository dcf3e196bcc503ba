#pragma once

// The History window's two tables, painted with the app's own painting rather than Qt's item
// views (whose code alone costs an open window megabytes): the list of kept runs, where two runs
// are chosen for a comparison, and the comparison's rows. A table paints only the rows in view
// and makes their texts as it paints, so ten thousand runs cost their numbers, not their texts.

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace tallyforge::app {

struct TableColumn {
    QString title;
    QString widest;        // the widest text it holds; the column is as wide as this or its title
    bool numeric = false;  // right-aligned
    bool stretch = false;  // takes what the other columns leave as well
};

// Where a table's parts go for a table `width` wide: the header on top, then rows of one height.
struct TableLayout {
    static constexpr double headerHeight = 26;
    static constexpr double rowHeight = 22;
    static constexpr double cellPadding = 6;
    // The least width of each column, in the table's fonts.
    static std::vector<double> columnWidths(const std::vector<TableColumn>& columns);
    // The left and right edges of each column in a table `width` wide; past the columns' least
    // widths, the stretching one takes the rest.
    static std::vector<std::pair<double, double>> columnEdges(const std::vector<TableColumn>& columns,
                                                              const std::vector<double>& widths,
                                                              double width);
};

class PaintedTable : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PaintedTable(std::vector<TableColumn> columns, QWidget* parent = nullptr);

    virtual int rowCount() const = 0;
    virtual QString cellText(int row, int column) const = 0;
    virtual QColor cellColour(int row, int column) const;
    virtual QString cellToolTip(int row, int column) const;
    virtual bool isRowSelected(int row) const;

    // The row under `position` (in the viewport), or -1.
    int rowAt(QPoint position) const;
    // The row's rectangle in the viewport as it is scrolled now.
    QRect rowRect(int row) const;
    int hoveredRow() const { return hovered_; }
    QSize sizeHint() const override;
    // As wide as the columns: nothing is cut at the least width.
    QSize minimumSizeHint() const override;

protected:
    // Called when the number of rows or their texts changed.
    void rowsChanged();
    // Scrolls the least that brings `row` into view.
    void scrollToRow(int row);
    virtual int currentRow() const { return -1; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void setHovered(int row);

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

signals:
    void selectionChanged();

protected:
    int currentRow() const override { return current_; }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int row, Qt::KeyboardModifiers modifiers);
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
    QString verdictText;  // in full, for the tooltip
    QColor verdictColour;
};

class CompareTableView final : public PaintedTable {
    Q_OBJECT
public:
    explicit CompareTableView(QWidget* parent = nullptr);

    void setRows(std::vector<CompareRowText> rows);
    const std::vector<CompareRowText>& rows() const { return rows_; }

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    QString cellText(int row, int column) const override;
    QColor cellColour(int row, int column) const override;
    QString cellToolTip(int row, int column) const override;

private:
    std::vector<CompareRowText> rows_;
};

}  // namespace tallyforge::app
