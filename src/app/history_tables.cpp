/*
 * Draws the run list and the comparison table by hand on one shared scroll area, which turns
 * pixels into rows and columns, keeps the scroll range, tracks the hovered row and speaks to
 * tooltips and screen readers. The two views hold the rows and the current row, and painting calls
 * back into them for texts and colours. New rows have to be stored first, then passed through
 * fitColumns() and rowsChanged(), because both work from the stored state. Input ends in a view's
 * setCurrent(), which scrolls, stores the row and then announces it. In the run list the choice is
 * kept as run IDs, so it survives a reload that moves rows.
 */
#include "app/history_tables.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "app/history_tables_accessible.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "model/text_rules.h"
#include "ui/scroll_bar_look.h"

namespace tallyforge::app {
namespace {

using look::AppTheme;
using look::SystemColor;
using look::TextColor;
namespace paint = look::paint;

}  // namespace

// --- The painted table ------------------------------------------------------------------------

PaintedTable::PaintedTable(std::vector<TableColumn> columns, QWidget* parent)
    : QAbstractScrollArea(parent),
      made_(columns),
      columns_(std::move(columns)),
      widths_(TableLayout::columnWidths(columns_)) {
    // The initialisers rely on the order in which the members are declared: made_ copies the
    // columns before columns_ moves them away, and widths_ is measured from the filled member.
    setFrameShape(QFrame::NoFrame);
    // No sideways scrolling is needed, since minimumSizeHint() asks for the full width of the
    // columns.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, Qt sends move events only while a button is held, and the hovered row
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    const ui::ScrollBarLook look{.width = 8,
                                 .groove = AppTheme::panel(),
                                 .handle = paint::withOpacity(Qt::white, 0.18),
                                 .handleHover = paint::withOpacity(Qt::white, 0.3)};
    ui::applyScrollBarLook(verticalScrollBar(), look);
    installPaintedTableAccessibility();
}

// An empty tip means the cell's own text says everything; rowDescription() then falls back to that
// text, and announceCurrentRow() skips the cell.
QString PaintedTable::cellToolTip(int, int) const {
    return {};
}

// Gives one "title: text" line per column, with the tooltip taking the place of the cell's text
// where there is one. A row outside the table gives an empty string.
QString PaintedTable::rowDescription(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    QStringList parts;
    for (int c = 0; c < columnCount(); ++c) {
        const QString tip = cellToolTip(row, c);
        parts << columns_[static_cast<std::size_t>(c)].title + QStringLiteral(": ") +
                     (tip.isEmpty() ? cellText(row, c) : tip);
    }
    return parts.join(QLatin1Char('\n'));
}

// The width comes from minimumSizeHint(); the height is raised to the header and eight rows.
QSize PaintedTable::sizeHint() const {
    return minimumSizeHint().expandedTo(
        {0, static_cast<int>(TableLayout::headerHeight + 8 * TableLayout::rowHeight)});
}

// Adds up the column widths and rounds up, so that a fraction of a pixel does not cut the last
// column. The scroll bar's width is counted even while the bar is hidden, so its appearance takes
// nothing from the columns.
QSize PaintedTable::minimumSizeHint() const {
    double width = 0;
    for (double least : widths_) width += least;
    const int bar = verticalScrollBar()->sizeHint().width();
    return {static_cast<int>(std::ceil(width)) + bar,
            static_cast<int>(TableLayout::headerHeight + 3 * TableLayout::rowHeight)};
}

// The horizontal check is made here because TableLayout::rowAt() is given only the vertical
// position, along with the scroll offset and the row count.
int PaintedTable::rowAt(QPoint position) const {
    if (position.x() < 0 || position.x() >= viewport()->width()) return -1;
    return TableLayout::rowAt(position.y(), verticalScrollBar()->value(), rowCount());
}

int PaintedTable::columnAt(int x) const {
    return TableLayout::columnAt(TableLayout::columnEdges(columns_, widths_, viewport()->width()), x);
}

QRect PaintedTable::rowRect(int row) const {
    return TableLayout::rowBand(row, verticalScrollBar()->value(), viewport()->width()).toRect();
}

// A negative row means the header, which stays at the top whatever the scroll offset; other rows
// move with it. A column out of range gives an empty rectangle.
QRect PaintedTable::cellRect(int row, int column) const {
    const auto edges = TableLayout::columnEdges(columns_, widths_, viewport()->width());
    if (column < 0 || column >= columnCount()) return {};
    const auto& edge = edges[static_cast<std::size_t>(column)];
    if (row < 0) return QRectF(edge.first, 0, edge.second - edge.first, TableLayout::headerHeight).toRect();
    const QRectF band = TableLayout::rowBand(row, verticalScrollBar()->value(), viewport()->width());
    return QRectF(edge.first, band.top(), edge.second - edge.first, band.height()).toRect();
}

// Starts again from made_, not from the current columns, so a column widened for a long value can
// shrink back once that value is gone, but not below the width it was made with. Entries beyond
// the number of columns are ignored.
void PaintedTable::fitColumns(const std::vector<QString>& widest) {
    std::vector<TableColumn> fitted = made_;
    for (std::size_t c = 0; c < fitted.size() && c < widest.size(); ++c) {
        if (widest[c].isEmpty()) continue;
        fitted[c].widest = look::widestCellText({made_[c].widest, widest[c]});
    }
    std::vector<double> widths = TableLayout::columnWidths(fitted);
    // Equal widths need no new layout, so a reload with values of the same length leaves the
    // window alone.
    if (widths == widths_) return;
    columns_ = std::move(fitted);
    widths_ = std::move(widths);
    // Tells the parent layout that the size hints, which are computed from widths_, have changed.
    updateGeometry();
}

// Must run after the subclass has replaced its rows, since rowCount() is read here. A hovered row
// past the new end is dropped before the repaint, and the new range also pulls the scroll position
// back when the list got shorter.
void PaintedTable::rowsChanged() {
    if (hovered_ >= rowCount()) hovered_ = -1;
    updateScrollRange();
    viewport()->update();
    // The reset tells assistive technology that what it knew of the cells no longer holds.
    QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
}

// The header covers the top of the viewport, so only the height below it counts as visible. If
// rows were 20 pixels high with 100 visible and the offset 0, row 6 would end at 140 and the
// offset would become 40, putting the row at the bottom edge. A row already in full view moves
// nothing.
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

// The caller stores the new row first, because currentRow() is read back here.
void PaintedTable::announceCurrentRow() {
    const int row = currentRow();
    viewport()->update();
    emit currentRowChanged(row);
    // Listeners hear of every announced move, but the tooltip and the focus event are for a table
    // that has the keyboard; otherwise a tip could pop up over a window the user is not working
    // in.
    if (row < 0 || !hasFocus()) return;
    // What the mouse gets by hovering, the keyboard gets on its row.
    QStringList tips;
    for (int c = 0; c < columnCount(); ++c) {
        if (QString tip = cellToolTip(row, c); !tip.isEmpty()) tips << tip;
    }
    if (tips.isEmpty()) {
        QToolTip::hideText();
    } else {
        const QRect band = rowRect(row);
        // Passing the row's band lets Qt hide the tip once the mouse moves outside it.
        QToolTip::showText(viewport()->mapToGlobal(band.bottomLeft() + QPoint(8, 2)),
                           tips.join(QLatin1Char('\n')), viewport(), band);
    }
    if (QAccessible::isActive()) {
        // The first cell of the row, as an item view tells of its current index.
        QAccessibleEvent focus(this, QAccessible::Focus);
        // Cells are counted row by row with the header's cells first, hence the added one: with
        // six columns, row 2 starts at child 18. This has to agree with the numbering of the
        // accessible interface.
        focus.setChild((row + 1) * columnCount());
        QAccessible::updateAccessibility(&focus);
    }
}

// The largest offset is the content that does not fit: 100 rows of 20 pixels with 400 visible
// would give 1600. When everything fits the range is 0 to 0, and the bar hides itself under the
// as-needed policy. An arrow step is one row, a page step the visible height.
void PaintedTable::updateScrollRange() {
    const int visible = std::max(0, viewport()->height() - static_cast<int>(TableLayout::headerHeight));
    const int content = static_cast<int>(rowCount() * TableLayout::rowHeight);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, content - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(static_cast<int>(TableLayout::rowHeight));
}

void PaintedTable::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// The whole viewport is repainted instead of shifting its pixels, because the header stays in
// place while the rows move.
void PaintedTable::scrollContentsBy(int, int) {
    viewport()->update();
}

// paintEvent() passes on hasFocus(), so gaining or losing focus needs a repaint.
void PaintedTable::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void PaintedTable::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Moves within one row stop here, so they cost no repaint.
void PaintedTable::setHovered(int row) {
    if (row == hovered_) return;
    hovered_ = row;
    viewport()->update();
}

void PaintedTable::mouseMoveEvent(QMouseEvent* event) {
    setHovered(rowAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool PaintedTable::viewportEvent(QEvent* event) {
    // No move event arrives once the pointer has left, so the highlight would otherwise stay on
    // the last row.
    if (event->type() == QEvent::Leave) setHovered(-1);
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        const int column = columnAt(help->pos().x());
        const QString text = row >= 0 && column >= 0 ? cellToolTip(row, column) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport());
        }
        // Tooltip requests end here even when there is no text, so the base class does not handle
        // them a second time.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PaintedTable::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The table passes itself as the source of rows; texts, colours and selection are asked for
    // during this call, so those overrides should stay quick.
    look::paintTable(painter, columns_, widths_, *this,
                     {.size = viewport()->size(),
                      .offset = static_cast<double>(verticalScrollBar()->value()),
                      .hovered = hovered_,
                      .current = currentRow(),
                      .focused = hasFocus()});
}

// --- The list of runs -------------------------------------------------------------------------

QString runCellText(const ListedRunLine& run, RunColumn column) {
    switch (column) {
        case RunColumn::run:
            return QString::number(run.runID);
        case RunColumn::started:
            return run.started();
        case RunColumn::mode:
            // A stability test is named as such even when its accuracy flag is also set.
            if (run.stability) return QStringLiteral("Stability");
            return run.accuracy ? QStringLiteral("Accuracy") : QStringLiteral("Standard");
        case RunColumn::tests:
            return QStringLiteral("%1/%2").arg(run.completed).arg(run.total);
        case RunColumn::score:
            return paint::qtext(scoreText(run.score)) + QStringLiteral(" pts");
        case RunColumn::source:
            return run.from();
    }
    // Reached only with a value outside the enumerators, which a cast from a column number could
    // produce.
    return {};
}

// The columns stand in the order of RunColumn, because cellText() and cellColour() cast a column
// number straight to it. The second text of each is a sample that sets the least width, not a
// limit on the values.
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

// The row is used as an index without a check, so callers keep it below rowCount().
QString RunListView::cellText(int row, int column) const {
    return runCellText(runs_[static_cast<std::size_t>(row)], static_cast<RunColumn>(column));
}

QColor RunListView::cellColour(int, int column) const {
    return static_cast<RunColumn>(column) == RunColumn::score ? TextColor::primary() : TextColor::secondary();
}

// The binary search depends on selected_ being sorted, which setSelection() ensures.
bool RunListView::isRowSelected(int row) const {
    return std::binary_search(selected_.begin(), selected_.end(), runs_[static_cast<std::size_t>(row)].runID);
}

int RunListView::rowOf(std::int64_t runID) const {
    const auto found =
        std::find_if(runs_.begin(), runs_.end(), [runID](const auto& run) { return run.runID == runID; });
    return found == runs_.end() ? -1 : static_cast<int>(found - runs_.begin());
}

// Rows are remembered by run ID, since a new run at the top shifts all the others: if run 41 was
// current in row 0 and run 42 now precedes it, the current row becomes 1. A run no longer listed
// gives -1.
void RunListView::setRuns(std::vector<ListedRunLine> runs) {
    const std::int64_t current = current_ >= 0 ? runs_[static_cast<std::size_t>(current_)].runID : -1;
    const std::int64_t anchor = anchor_ >= 0 ? runs_[static_cast<std::size_t>(anchor_)].runID : -1;
    runs_ = std::move(runs);
    current_ = current >= 0 ? rowOf(current) : -1;
    anchor_ = anchor >= 0 ? rowOf(anchor) : -1;
    // The chosen runs still listed stay chosen.
    std::vector<std::int64_t> listed;
    listed.reserve(runs_.size());
    for (const auto& run : runs_) listed.push_back(run.runID);
    // set_intersection() needs both inputs in ascending order, and the list itself is not kept in
    // ID order.
    std::sort(listed.begin(), listed.end());
    std::vector<std::int64_t> kept;
    std::set_intersection(selected_.begin(), selected_.end(), listed.begin(), listed.end(),
                          std::back_inserter(kept));
    // The run number and score columns as wide as the largest: with equal-width digits, the
    // text of the largest value is the widest.
    std::int64_t largestID = 0;
    double largestScore = 0;
    for (const auto& run : runs_) {
        largestID = std::max(largestID, run.runID);
        largestScore = std::max(largestScore, run.score);
    }
    // One entry per RunColumn; those left empty keep the width the column was made with. With no
    // runs all stay empty, and the columns return to their first widths.
    std::vector<QString> widest(6);
    if (!runs_.empty()) {
        ListedRunLine largest;
        largest.runID = largestID;
        largest.score = largestScore;
        widest[static_cast<int>(RunColumn::run)] = runCellText(largest, RunColumn::run);
        widest[static_cast<int>(RunColumn::score)] = runCellText(largest, RunColumn::score);
    }
    fitColumns(widest);
    rowsChanged();
    // Comes last so that listeners to selectionChanged() find the new rows in place. The signal is
    // sent only if a chosen run has disappeared.
    setSelection(std::move(kept));
}

// Walks the rows instead of selected_, whose order is by ID, so the result runs from top to
// bottom.
std::vector<int> RunListView::selectedRows() const {
    std::vector<int> rows;
    if (selected_.empty()) return rows;
    for (int row = 0; row < rowCount(); ++row) {
        if (isRowSelected(row)) rows.push_back(row);
    }
    return rows;
}

// Turns rows into run IDs before storing them. An empty list clears the choice but leaves the
// current row and the anchor where they were.
void RunListView::selectRows(const std::vector<int>& rows) {
    std::vector<std::int64_t> ids;
    for (int row : rows) {
        if (row >= 0 && row < rowCount()) ids.push_back(runs_[static_cast<std::size_t>(row)].runID);
    }
    if (!rows.empty()) current_ = anchor_ = rows.back();
    setSelection(std::move(ids));
}

// Every change of the choice passes through here, which keeps selected_ sorted and free of
// duplicates for the searches. The repaint comes before the comparison because a caller may have
// changed the current row even if the choice is the same; the signal and the screen reader event
// need a real change.
void RunListView::setSelection(std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    viewport()->update();
    if (ids == selected_) return;
    selected_ = std::move(ids);
    QAccessibleEvent chosen(this, QAccessible::SelectionWithin);  // a screen reader reads the choice
    QAccessible::updateAccessibility(&chosen);
    emit selectionChanged();
}

// Shift is tested first, so it wins over Ctrl. A Shift range replaces the choice and leaves the
// anchor: with the anchor at 5, Shift and row 8 choose 5 to 8, and Shift and row 3 then choose 3
// to 5. The other two ways move the anchor to the row.
void RunListView::choose(int row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || row >= rowCount()) return;
    const std::int64_t id = runs_[static_cast<std::size_t>(row)].runID;
    if (modifiers & Qt::ShiftModifier) {
        if (anchor_ < 0) anchor_ = row;
        std::vector<std::int64_t> range;
        for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r)
            range.push_back(runs_[static_cast<std::size_t>(r)].runID);
        setSelection(std::move(range));
    } else if (modifiers & Qt::ControlModifier) {
        std::vector<std::int64_t> toggled = selected_;
        // The position found serves both ways: it is the ID to remove, or the place where
        // inserting it keeps the order.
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
    // Runs after setSelection(), so a listener to selectionChanged() still sees the previous
    // current row.
    setCurrent(row);
}

// Scrolls even when the row is already current, as it may have been scrolled out of view.
void RunListView::setCurrent(int row) {
    scrollToRow(row);
    if (row == current_) return viewport()->update();
    current_ = row;
    announceCurrentRow();
}

void RunListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return PaintedTable::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // A click on no row gives -1, which choose() ignores, so the choice stays.
    choose(rowAt(event->position().toPoint()), event->modifiers());
}

void RunListView::mouseReleaseEvent(QMouseEvent* event) {
    event->setAccepted(event->button() == Qt::LeftButton);  // the press chose already
}

void RunListView::keyPressEvent(QKeyEvent* event) {
    if (rowCount() == 0) return PaintedTable::keyPressEvent(event);
    // A page is one row less than fits, so one row stays in view as a landmark: ten full rows give
    // a step of nine. It is at least one, so the keys still move in a very low window.
    const int page = std::max(
        1, static_cast<int>((viewport()->height() - TableLayout::headerHeight) / TableLayout::rowHeight) - 1);
    // With no current row, Up and Down both arrive at row 0: max(0, -2) and min(last, 0).
    const int from = current_ < 0 ? -1 : current_;
    int target = -2;
    switch (event->key()) {
        case Qt::Key_Up:
            target = std::max(0, from - 1);
            break;
        case Qt::Key_Down:
            target = std::min(rowCount() - 1, from + 1);
            break;
        case Qt::Key_PageUp:
            target = std::max(0, from - page);
            break;
        case Qt::Key_PageDown:
            target = std::min(rowCount() - 1, std::max(0, from) + page);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = rowCount() - 1;
            break;
        case Qt::Key_Space:
            // Space toggles the current run as a Ctrl click would, or the first run when there is
            // no current one.
            choose(std::max(0, current_), Qt::ControlModifier);
            return;
        default:
            return PaintedTable::keyPressEvent(event);
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier)) {
        // Ctrl moves the current run only, so Space can add another.
        setCurrent(target);
        return;
    }
    // Only Shift is passed on, so Ctrl with Shift chooses a range like Shift alone.
    choose(target, modifiers & Qt::ShiftModifier);
}

// --- The comparison ---------------------------------------------------------------------------

CompareTableView::CompareTableView(QWidget* parent)
    : PaintedTable({{QStringLiteral("Benchmark"), QStringLiteral("RAW Metal Decode"), false},
                    {QStringLiteral("Before"), QStringLiteral("99999.9 pts"), true},
                    {QStringLiteral("After"), QStringLiteral("99999.9 pts"), true},
                    {QStringLiteral("Change"), QStringLiteral("+100.0%"), true},
                    {QStringLiteral("Verdict"), QStringLiteral("within the noise"), false, true}},
                   parent) {
    // The columns above must keep the order of the cells array in cellText(); column 4, the
    // verdict, is also picked out by number for its colour and tooltip.
    setFocusPolicy(Qt::StrongFocus);
}

// The current row is cleared because the same index may now hold another benchmark. Every text is
// measured here, unlike in the run list, since these are finished strings with no largest number
// to stand for them. The signal is sent even if no row was current, so listeners can refresh what
// they show.
void CompareTableView::setRows(std::vector<CompareRowText> rows) {
    rows_ = std::move(rows);
    current_ = -1;
    std::vector<QString> widest;
    for (int c = 0; c < 5; ++c) {
        std::vector<QString> column;
        column.reserve(rows_.size());
        for (int r = 0; r < rowCount(); ++r) column.push_back(cellText(r, c));
        widest.push_back(look::widestCellText(column));
    }
    fitColumns(widest);
    rowsChanged();
    emit currentRowChanged(-1);
}

QString CompareTableView::cellText(int row, int column) const {
    const CompareRowText& text = rows_[static_cast<std::size_t>(row)];
    // Pointers spare copying all five strings to return one. A column outside 0 to 4 gives an
    // empty string.
    const QString* cells[] = {&text.benchmark, &text.before, &text.after, &text.change, &text.verdict};
    return column >= 0 && column < 5 ? *cells[column] : QString();
}

QColor CompareTableView::cellColour(int row, int column) const {
    if (column == 0) return TextColor::secondary();
    if (column == 4) return rows_[static_cast<std::size_t>(row)].verdictColour;
    return TextColor::primary();
}

// Only the verdict has more to tell, so it is also the one text the keyboard's tooltip shows.
QString CompareTableView::cellToolTip(int row, int column) const {
    return column == 4 ? rows_[static_cast<std::size_t>(row)].verdictText : QString();
}

// An unchanged row is scrolled into view but not announced again.
void CompareTableView::setCurrent(int row) {
    scrollToRow(row);
    if (row == current_) return;
    current_ = row;
    announceCurrentRow();
}

void CompareTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return PaintedTable::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // A click on no row takes the focus but keeps the current row.
    if (const int row = rowAt(event->position().toPoint()); row >= 0) setCurrent(row);
}

void CompareTableView::keyPressEvent(QKeyEvent* event) {
    if (rowCount() == 0) return PaintedTable::keyPressEvent(event);
    // The same page step as in the run list: the full rows in view less one, and at least one.
    const int page = std::max(
        1, static_cast<int>((viewport()->height() - TableLayout::headerHeight) / TableLayout::rowHeight) - 1);
    const int last = rowCount() - 1;
    switch (event->key()) {
        case Qt::Key_Up:
            // With current_ at -1, Up and Down both land on row 0, as max(0, -2) and min(last, 0).
            // Page Down counts from row 0 then, so a page of nine reaches row 9 or the last row.
            return setCurrent(std::max(0, current_ - 1));
        case Qt::Key_Down:
            return setCurrent(std::min(last, current_ + 1));
        case Qt::Key_PageUp:
            return setCurrent(std::max(0, current_ - page));
        case Qt::Key_PageDown:
            return setCurrent(std::min(last, std::max(0, current_) + page));
        case Qt::Key_Home:
            return setCurrent(0);
        case Qt::Key_End:
            return setCurrent(last);
        default:
            return PaintedTable::keyPressEvent(event);
    }
}

}  // namespace tallyforge::app
