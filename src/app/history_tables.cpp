/*
 * Paints scrollable tables straight onto a viewport and handles the choosing of rows in one of
 * them. The base table turns the vertical scroll offset into rows, for painting and for hit tests
 * alike, and asks its subclass for row count, texts, colours and tooltips when it needs them. A
 * subclass stores its new data first and then calls rowsChanged, which renews the scroll range and
 * repaints. In the run list, clicks and keys meet in choose, and selection changes end in
 * setSelection. The selection is kept by run id, while the current row and the Shift anchor are
 * row indices, so setRuns has to carry those two over to a new list.
 */
#include "app/history_tables.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "model/text_rules.h"
#include "ui/scroll_bar_look.h"

namespace tallyforge::app {
namespace {

using look::AppTheme;
using look::SystemColor;
using look::TextColor;
namespace paint = look::paint;

// Used for measuring and for painting, so the widths fit what is drawn. With digits of equal
// width, a sample such as "99999" stands for every number of that length.
QFont cellFont() {
    return look::styledFont(look::TextStyle::callout, {.monospacedDigits = true});
}

}  // namespace

// --- The painted table ------------------------------------------------------------------------

std::vector<double> TableLayout::columnWidths(const std::vector<TableColumn>& columns) {
    const QFont cell = cellFont();
    const QFont header = look::captionSemibold();
    std::vector<double> widths;
    widths.reserve(columns.size());
    for (const TableColumn& column : columns) {
        // Padding goes on both sides, plus one spare pixel: a widest text of 50 under a title of
        // 40 gives 50 + 12 + 1 = 63.
        widths.push_back(
            std::max(paint::textWidth(cell, column.widest), paint::textWidth(header, column.title)) +
            2 * cellPadding + 1);
    }
    return widths;
}

// Needs one width per column. With least widths 60 and 100, the second stretching, a table 200
// wide has 40 left over and gives (0, 60) and (60, 200). In a narrower table nothing shrinks: the
// last columns run past the right edge. A stretching column takes the whole rest, so at most one
// may be marked.
std::vector<std::pair<double, double>> TableLayout::columnEdges(const std::vector<TableColumn>& columns,
                                                                const std::vector<double>& widths,
                                                                double width) {
    double fixed = 0;
    for (double least : widths) fixed += least;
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

// The widths are measured once, from the columns_ member, since the parameter has been moved from
// by then. columns_ must therefore stay declared before widths_.
PaintedTable::PaintedTable(std::vector<TableColumn> columns, QWidget* parent)
    : QAbstractScrollArea(parent),
      columns_(std::move(columns)),
      widths_(TableLayout::columnWidths(columns_)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, moves arrive only while a button is held, and hovering would not show.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    const ui::ScrollBarLook look{.width = 8,
                                 .groove = AppTheme::panel(),
                                 .handle = paint::withOpacity(Qt::white, 0.18),
                                 .handleHover = paint::withOpacity(Qt::white, 0.3)};
    ui::applyScrollBarLook(verticalScrollBar(), look);
}

QColor PaintedTable::cellColour(int, int) const {
    return TextColor::secondary();
}

// An empty text means no tooltip; viewportEvent then hides the one on show.
QString PaintedTable::cellToolTip(int, int) const {
    return {};
}

bool PaintedTable::isRowSelected(int) const {
    return false;
}

// Asks for the header and eight rows, 26 + 176 = 202 high. The zero width leaves the width to the
// minimum size.
QSize PaintedTable::sizeHint() const {
    return minimumSizeHint().expandedTo(
        {0, static_cast<int>(TableLayout::headerHeight + 8 * TableLayout::rowHeight)});
}

QSize PaintedTable::minimumSizeHint() const {
    double width = 0;
    for (double least : widths_) width += least;
    // Room for the scroll bar is counted even while it is hidden, so its appearing does not cut
    // the last column.
    const int bar = verticalScrollBar()->sizeHint().width();
    return {static_cast<int>(std::ceil(width)) + bar,
            static_cast<int>(TableLayout::headerHeight + 3 * TableLayout::rowHeight)};
}

// The header is ruled out first because scrolled rows pass beneath it. With the list scrolled by
// 30, y = 50 gives 50 - 26 + 30 = 54, and 54 / 22 falls in row 2. Space below the last row gives
// -1.
int PaintedTable::rowAt(QPoint position) const {
    if (position.y() < TableLayout::headerHeight || position.x() < 0 || position.x() >= viewport()->width())
        return -1;
    const double y = position.y() - TableLayout::headerHeight + verticalScrollBar()->value();
    const int row = static_cast<int>(std::floor(y / TableLayout::rowHeight));
    return row >= 0 && row < rowCount() ? row : -1;
}

// The inverse of rowAt: row 2 scrolled by 30 starts at 26 + 44 - 30 = 40. The rectangle is not
// clipped, so a row out of view gets one outside the viewport or under the header.
QRect PaintedTable::rowRect(int row) const {
    const double top =
        TableLayout::headerHeight + row * TableLayout::rowHeight - verticalScrollBar()->value();
    return QRectF(0, top, viewport()->width(), TableLayout::rowHeight).toRect();
}

void PaintedTable::rowsChanged() {
    // Hovering is kept by index, so a shorter list must not leave it pointing past the end.
    if (hovered_ >= rowCount()) hovered_ = -1;
    updateScrollRange();
    viewport()->update();
}

// A row above the view goes to its top, one below to its bottom, and one fully in view moves
// nothing. With 100 pixels for rows and no scrolling, row 6 spans 132 to 154, so the offset
// becomes 54. The bar clamps to its range, which must already fit the current rows.
void PaintedTable::scrollToRow(int row) {
    if (row < 0) return;
    const int top = static_cast<int>(row * TableLayout::rowHeight);
    const int visible = std::max(0, viewport()->height() - static_cast<int>(TableLayout::headerHeight));
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + TableLayout::rowHeight > bar->value() + visible) {
        bar->setValue(top + static_cast<int>(TableLayout::rowHeight) - visible);
    }
}

void PaintedTable::updateScrollRange() {
    const int visible = std::max(0, viewport()->height() - static_cast<int>(TableLayout::headerHeight));
    const int content = static_cast<int>(rowCount() * TableLayout::rowHeight);
    QScrollBar* bar = verticalScrollBar();
    // Twenty rows take 440 pixels; with 200 visible the offset runs from 0 to 240. Rows that all
    // fit give a maximum of 0, which hides the bar. Setting the range also pulls back an offset
    // that a shorter list has left too large.
    bar->setRange(0, std::max(0, content - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(static_cast<int>(TableLayout::rowHeight));
}

void PaintedTable::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// Repaints everything instead of shifting pixels, as the header and the frame stay put while the
// rows move.
void PaintedTable::scrollContentsBy(int, int) {
    viewport()->update();
}

void PaintedTable::setHovered(int row) {
    // Moves within one row cost no repaint.
    if (row == hovered_) return;
    hovered_ = row;
    viewport()->update();
}

void PaintedTable::mouseMoveEvent(QMouseEvent* event) {
    setHovered(rowAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool PaintedTable::viewportEvent(QEvent* event) {
    // No move event follows once the pointer is outside, so the highlight is cleared here.
    if (event->type() == QEvent::Leave) setHovered(-1);
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        QString text;
        if (row >= 0) {
            const auto edges = TableLayout::columnEdges(columns_, widths_, viewport()->width());
            for (std::size_t c = 0; c < edges.size(); ++c) {
                // The left edge counts and the right one does not, so a position on a shared edge
                // belongs to one column only.
                if (help->pos().x() >= edges[c].first && help->pos().x() < edges[c].second)
                    text = cellToolTip(row, static_cast<int>(c));
            }
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The order of painting matters: background, rows clipped to below the header, then the header,
// and the frame last so that no band covers it.
void PaintedTable::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const double width = viewport()->width();
    const double height = viewport()->height();
    painter.fillRect(QRectF(0, 0, width, height), AppTheme::panel());
    const auto edges = TableLayout::columnEdges(columns_, widths_, width);
    const double pad = TableLayout::cellPadding;
    const auto cell = [&](std::size_t column, double top, double rowHeight) {
        return QRectF(edges[column].first + pad, top, edges[column].second - edges[column].first - 2 * pad,
                      rowHeight);
    };
    const auto alignment = [&](std::size_t column) {
        return Qt::AlignVCenter | (columns_[column].numeric ? Qt::AlignRight : Qt::AlignLeft);
    };

    // The rows in view, under the header.
    const QFont font = cellFont();
    const int offset = verticalScrollBar()->value();
    // The first row may be partly hidden: at offset 30 it is row 1, whose top is 26 + 22 - 30 =
    // 18, and the clip cuts it at 26.
    const int first = static_cast<int>(offset / TableLayout::rowHeight);
    painter.save();
    painter.setClipRect(QRectF(0, TableLayout::headerHeight, width, height - TableLayout::headerHeight));
    for (int row = first; row < rowCount(); ++row) {
        const double top = TableLayout::headerHeight + row * TableLayout::rowHeight - offset;
        // Stopping here keeps the cost to the rows in view, however long the list is.
        if (top >= height) break;
        const QRectF band(0, top, width, TableLayout::rowHeight);
        // Selection wins over the stripe. The stripe follows the row's index, not its place on
        // screen, so it travels with the row while scrolling.
        if (isRowSelected(row)) {
            painter.fillRect(band, AppTheme::selected());
            painter.fillRect(QRectF(0, top, 3, TableLayout::rowHeight), SystemColor::cyan());
        } else if (row % 2 == 1) {
            painter.fillRect(band, AppTheme::row());
        }
        // Translucent, so a selected or striped band still shows through. A hovered_ of -1 matches
        // no row.
        if (row == hovered_) painter.fillRect(band, paint::withOpacity(Qt::white, 0.05));
        if (row == currentRow() && hasFocus())
            paint::outline(painter, band, paint::withOpacity(SystemColor::cyan(), 0.5));
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            paint::drawFittedLine(painter, cell(c, top, TableLayout::rowHeight),
                                  cellText(row, static_cast<int>(c)), font,
                                  cellColour(row, static_cast<int>(c)), 1.0, alignment(c));
        }
    }
    painter.restore();

    // The header over the columns, and the frame.
    const QRectF header(0, 0, width, TableLayout::headerHeight);
    painter.fillRect(header, AppTheme::background());
    painter.fillRect(QRectF(0, TableLayout::headerHeight - 1, width, 1), AppTheme::border());
    const QFont caption = look::captionSemibold();
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        paint::drawFittedLine(painter, cell(c, 0, TableLayout::headerHeight - 1), columns_[c].title, caption,
                              TextColor::secondary(), 1.0, alignment(c));
    }
    paint::outline(painter, QRectF(0, 0, width, height), AppTheme::border());
}

// --- The list of runs -------------------------------------------------------------------------

QString runCellText(const ListedRunLine& run, RunColumn column) {
    switch (column) {
        case RunColumn::run:
            return QString::number(run.runID);
        case RunColumn::started:
            return run.started();
        case RunColumn::mode:
            return run.accuracy ? QStringLiteral("Accuracy") : QStringLiteral("Standard");
        case RunColumn::tests:
            return QStringLiteral("%1/%2").arg(run.completed).arg(run.total);
        case RunColumn::score:
            return paint::qtext(scoreText(run.score)) + QStringLiteral(" pts");
        case RunColumn::source:
            return run.from();
    }
    // Reached only by a value outside the enum, which a cast column index could produce.
    return {};
}

// The columns must stand in the order of RunColumn, because cellText and cellColour cast the
// column index to it. The second text of each is a sample for measuring and is not shown.
RunListView::RunListView(QWidget* parent)
    : PaintedTable({{QStringLiteral("Run"), QStringLiteral("99999"), true},
                    {QStringLiteral("Started (UTC)"), QStringLiteral("2026-12-19 08:05:00"), false},
                    {QStringLiteral("Mode"), QStringLiteral("Accuracy"), false},
                    {QStringLiteral("Tests"), QStringLiteral("13/13"), true},
                    {QStringLiteral("Score"), QStringLiteral("99999999 pts"), true},
                    {QStringLiteral("From"), QStringLiteral("import"), false, true}},
                   parent) {
    setFocusPolicy(Qt::StrongFocus);
}

// The row is not checked here: callers must pass one below rowCount().
QString RunListView::cellText(int row, int column) const {
    return runCellText(runs_[static_cast<std::size_t>(row)], static_cast<RunColumn>(column));
}

QColor RunListView::cellColour(int, int column) const {
    return static_cast<RunColumn>(column) == RunColumn::score ? TextColor::primary() : TextColor::secondary();
}

bool RunListView::isRowSelected(int row) const {
    // Relies on selected_ being sorted, which setSelection ensures.
    return std::binary_search(selected_.begin(), selected_.end(), runs_[static_cast<std::size_t>(row)].runID);
}

int RunListView::rowOf(std::int64_t runID) const {
    const auto found =
        std::find_if(runs_.begin(), runs_.end(), [runID](const auto& run) { return run.runID == runID; });
    return found == runs_.end() ? -1 : static_cast<int>(found - runs_.begin());
}

void RunListView::setRuns(std::vector<ListedRunLine> runs) {
    // The ids are read while the old list is still there; afterwards the indices would point at
    // other runs. -1 stands for none.
    const std::int64_t current = current_ >= 0 ? runs_[static_cast<std::size_t>(current_)].runID : -1;
    const std::int64_t anchor = anchor_ >= 0 ? runs_[static_cast<std::size_t>(anchor_)].runID : -1;
    runs_ = std::move(runs);
    current_ = current >= 0 ? rowOf(current) : -1;
    anchor_ = anchor >= 0 ? rowOf(anchor) : -1;
    // The chosen runs still listed stay chosen.
    std::vector<std::int64_t> listed;
    listed.reserve(runs_.size());
    for (const auto& run : runs_) listed.push_back(run.runID);
    // The intersection needs both sides sorted by id, and the list comes in display order. Chosen
    // {3, 5, 9} with 9, 8 and 5 listed keeps {5, 9}.
    std::sort(listed.begin(), listed.end());
    std::vector<std::int64_t> kept;
    std::set_intersection(selected_.begin(), selected_.end(), listed.begin(), listed.end(),
                          std::back_inserter(kept));
    // Comes before setSelection, so whoever hears selectionChanged finds the new rows and scroll
    // range in place. If no chosen run has gone, no signal is sent.
    rowsChanged();
    setSelection(std::move(kept));
}

// Walks the rows rather than the ids, which gives the order on screen instead of the order of ids.
std::vector<int> RunListView::selectedRows() const {
    std::vector<int> rows;
    if (selected_.empty()) return rows;
    for (int row = 0; row < rowCount(); ++row) {
        if (isRowSelected(row)) rows.push_back(row);
    }
    return rows;
}

// Replaces the selection rather than adding to it. An empty list clears it and leaves the current
// row and the anchor alone.
void RunListView::selectRows(const std::vector<int>& rows) {
    std::vector<std::int64_t> ids;
    for (int row : rows) {
        if (row >= 0 && row < rowCount()) ids.push_back(runs_[static_cast<std::size_t>(row)].runID);
    }
    if (!rows.empty()) current_ = anchor_ = rows.back();
    setSelection(std::move(ids));
}

void RunListView::setSelection(std::vector<std::int64_t> ids) {
    // Sorted and without duplicates, {5, 3, 5} becomes {3, 5}, so the comparison below tells
    // whether the set really changed.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Asked for even if the selection stays the same, since the current row's outline may have
    // moved. The painting happens later, so it also shows a current_ that choose sets after this
    // call.
    viewport()->update();
    if (ids == selected_) return;
    selected_ = std::move(ids);
    emit selectionChanged();
}

void RunListView::choose(int row, Qt::KeyboardModifiers modifiers) {
    // A click on the header or below the last row arrives as -1 and leaves the selection as it is.
    if (row < 0 || row >= rowCount()) return;
    const std::int64_t id = runs_[static_cast<std::size_t>(row)].runID;
    // Tested before Ctrl, so Shift wins when both are held. The anchor stays put between Shift
    // choices: from anchor 2, row 5 chooses 2 to 5, and row 0 after that chooses 0 to 2.
    if (modifiers & Qt::ShiftModifier) {
        if (anchor_ < 0) anchor_ = row;
        std::vector<std::int64_t> range;
        for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r)
            range.push_back(runs_[static_cast<std::size_t>(r)].runID);
        setSelection(std::move(range));
    } else if (modifiers & Qt::ControlModifier) {
        // Works on a copy, because setSelection compares the new ids with selected_ to decide on
        // the signal. lower_bound finds both the id and the place where it would keep the order.
        std::vector<std::int64_t> toggled = selected_;
        const auto found = std::lower_bound(toggled.begin(), toggled.end(), id);
        if (found != toggled.end() && *found == id) {
            toggled.erase(found);
        } else {
            toggled.insert(found, id);
        }
        anchor_ = row;
        setSelection(std::move(toggled));
    } else {
        anchor_ = row;
        setSelection({id});
    }
    current_ = row;
    scrollToRow(row);
}

void RunListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return PaintedTable::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    choose(rowAt(event->position().toPoint()), event->modifiers());
}

void RunListView::mouseReleaseEvent(QMouseEvent* event) {
    event->setAccepted(event->button() == Qt::LeftButton);  // the press chose already
}

void RunListView::keyPressEvent(QKeyEvent* event) {
    // The clamps below need at least one row.
    if (rowCount() == 0) return PaintedTable::keyPressEvent(event);
    // One row less than fits, so a row of the old view stays in sight: 220 pixels for rows hold
    // 10, and a page moves 9. A very low view still moves by 1.
    const int page = std::max(
        1, static_cast<int>((viewport()->height() - TableLayout::headerHeight) / TableLayout::rowHeight) - 1);
    const int from = current_ < 0 ? -1 : current_;
    int target = -2;
    switch (event->key()) {
        case Qt::Key_Up:
            target = std::max(0, from - 1);
            break;
        case Qt::Key_Down:
            // With no current run, from is -1 and Down lands on row 0.
            target = std::min(rowCount() - 1, from + 1);
            break;
        case Qt::Key_PageUp:
            target = std::max(0, from - page);
            break;
        case Qt::Key_PageDown:
            // With no current run the page counts from row 0, not from -1.
            target = std::min(rowCount() - 1, std::max(0, from) + page);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = rowCount() - 1;
            break;
        case Qt::Key_Space:
            // Always passes Ctrl, so Space toggles whatever else is held; with no current run it
            // toggles the first row.
            choose(std::max(0, current_), Qt::ControlModifier);
            return;
        default:
            return PaintedTable::keyPressEvent(event);
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier)) {
        // Ctrl moves the current run only, so Space can add another.
        current_ = target;
        scrollToRow(target);
        // scrollToRow repaints only if it scrolls, and the outline must move either way.
        viewport()->update();
        return;
    }
    // Only Shift is passed on, so Ctrl with Shift extends the range and other modifiers choose a
    // single run.
    choose(target, modifiers & Qt::ShiftModifier);
}

// --- The comparison ---------------------------------------------------------------------------

CompareTableView::CompareTableView(QWidget* parent)
    : PaintedTable({{QStringLiteral("Benchmark"), QStringLiteral("RAW Metal Decode"), false},
                    {QStringLiteral("Before"), QStringLiteral("99999.9 pts"), true},
                    {QStringLiteral("After"), QStringLiteral("99999.9 pts"), true},
                    {QStringLiteral("Change"), QStringLiteral("+100.0%"), true},
                    {QStringLiteral("Verdict"), QStringLiteral("one pass: no verdict"), false, true}},
                   parent) {
    // This table is only read: it takes no focus and keeps the base's currentRow of -1, so no row
    // is outlined.
    setFocusPolicy(Qt::NoFocus);
}

void CompareTableView::setRows(std::vector<CompareRowText> rows) {
    rows_ = std::move(rows);
    // Must follow the assignment, since it reads rowCount() from the new rows.
    rowsChanged();
}

QString CompareTableView::cellText(int row, int column) const {
    const CompareRowText& text = rows_[static_cast<std::size_t>(row)];
    // In the order of the constructor's columns; pointers spare copying all five texts for each
    // cell.
    const QString* cells[] = {&text.benchmark, &text.before, &text.after, &text.change, &text.verdict};
    return column >= 0 && column < 5 ? *cells[column] : QString();
}

QColor CompareTableView::cellColour(int row, int column) const {
    if (column == 0) return TextColor::secondary();
    if (column == 4) return rows_[static_cast<std::size_t>(row)].verdictColour;
    return TextColor::primary();
}

QString CompareTableView::cellToolTip(int row, int column) const {
    // The column shows the short verdict and the tooltip the full one; the empty text elsewhere
    // hides the tooltip.
    return column == 4 ? rows_[static_cast<std::size_t>(row)].verdictText : QString();
}

}  // namespace tallyforge::app
