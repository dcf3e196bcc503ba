/*
 * Gives assistive technology a view of a table that paints its cells. Qt asks
 * paintedTableAccessible for an interface, gets a TableAccessible, and asks that one for cells by
 * index, by row and column or by screen point. These ways meet in TableAccessible::cell, which
 * makes a CellAccessible on the first request and keeps its id in a map. A cell holds only its
 * position and reads text, place and selection from the table at each call. When the rows change
 * or the table's interface goes, forget() deletes the cells, so a cell pointer must not be kept
 * across either.
 */
#include "app/history_tables_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <map>
#include <utility>

#include "app/history_tables.h"

namespace tallyforge::app {
namespace {

class TableAccessible;

// One cell, the header's with row -1. Made when a reader asks for it and kept, under an id of
// Qt's registry, until the table's rows change.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(PaintedTable* table, int row, int column) : table_(table), row_(row), column_(column) {}

    // Row -1 passes, so the header's cells are valid even while the table has no rows. The other
    // methods that read the table's content test this first, as the table may be gone or have
    // fewer rows than when the cell was made.
    bool isValid() const override { return table_ != nullptr && row_ < table_->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(table_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        // A header cell has a name and nothing else; row -1 must not reach cellText or cellToolTip
        // below.
        if (row_ < 0) return kind == QAccessible::Name ? table_->columns()[column(*this)].title : QString();
        switch (kind) {
            case QAccessible::Name:
            case QAccessible::Value:
                return table_->cellText(row_, column_);
            case QAccessible::Description:
                return table_->cellToolTip(row_, column_);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect cell = table_->cellRect(row_, column_);
        // Qt wants screen coordinates here, while cellRect answers in the viewport's, so the
        // corner is mapped and the size kept.
        return {table_->viewport()->mapToGlobal(cell.topLeft()), cell.size()};
    }
    QAccessible::Role role() const override {
        return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        const QRect viewport = table_->viewport()->rect();
        // A cell scrolled out of the viewport still exists for a reader and is only marked
        // invisible.
        state.invisible = !table_->isVisible() || !viewport.intersects(table_->cellRect(row_, column_));
        if (row_ < 0) return state;
        state.selectable = table_->focusPolicy() != Qt::NoFocus;
        state.selected = table_->isRowSelected(row_);
        state.focusable = table_->focusPolicy() != Qt::NoFocus;
        // The keyboard's place is a row, not a cell, so each cell of the current row reports the
        // focus; TableAccessible::focusChild names the first of them.
        state.focused = table_->hasFocus() && table_->currentRow() == row_;
        return state;
    }
    // The result travels as void*, so it must be cast to the exact base first: the two bases lie
    // at different addresses within the object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                       : nullptr;
    }

    bool isSelected() const override { return isValid() && row_ >= 0 && table_->isRowSelected(row_); }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return QAccessible::queryAccessibleInterface(table_); }

private:
    static std::size_t column(const CellAccessible& cell) { return static_cast<std::size_t>(cell.column_); }

    // Turns null by itself when the table is destroyed, which is what lets isValid() answer for a
    // cell that outlives it.
    QPointer<PaintedTable> table_;
    int row_;
    int column_;
};

class TableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(PaintedTable* table) : QAccessibleWidget(table, QAccessible::Table) {}
    ~TableAccessible() override { forget(); }
    TableAccessible(const TableAccessible&) = delete;
    TableAccessible& operator=(const TableAccessible&) = delete;
    TableAccessible(TableAccessible&&) = delete;
    TableAccessible& operator=(TableAccessible&&) = delete;

    // Unchecked cast: it holds because the constructor takes nothing but a PaintedTable.
    PaintedTable* view() const { return static_cast<PaintedTable*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The header row first, then the rows, each cell by cell (as Qt's item views count them).
    int childCount() const override { return (view()->rowCount() + 1) * view()->columnCount(); }
    // Undoes the count of indexOfChild. With 4 rows of 3 columns there are 15 children: index 1 is
    // the header's second cell (1 / 3 - 1 = -1), and index 7 is row 1, column 1 (7 / 3 - 1 = 1, 7
    // % 3 = 1).
    QAccessibleInterface* child(int index) const override {
        const int columns = view()->columnCount();
        if (index < 0 || index >= childCount() || columns == 0) return nullptr;
        return cell(index / columns - 1, index % columns);
    }
    // The + 1 makes room for the header row: of 3 columns, row 1, column 1 gives (1 + 1) * 3 + 1 =
    // 7. A null pointer, an interface that is no table cell and a cell of another table all give
    // -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const QAccessibleTableCellInterface* cell =
            child == nullptr ? nullptr : const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (cell == nullptr || cell->table() != this) return -1;
        return (cell->rowIndex() + 1) * view()->columnCount() + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const int column = view()->columnAt(point.x());
        if (column < 0 || !view()->viewport()->rect().contains(point)) return nullptr;
        // The header holds the top of the viewport, so it is tested before the rows; a point over
        // it must not be answered with a row.
        if (point.y() < TableLayout::headerHeight) return cell(-1, column);
        const int row = view()->rowAt(point);
        return row < 0 ? nullptr : cell(row, column);
    }
    QAccessibleInterface* focusChild() const override {
        const int row = view()->currentRow();
        // The current row is checked against the row count as well, since cell() itself checks no
        // range.
        return view()->hasFocus() && row >= 0 && row < view()->rowCount() ? cell(row, 0) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = view()->focusPolicy() != Qt::NoFocus;
        return state;
    }

    // The table interface.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Only data rows count here: the header's row -1 is refused, and a reader reaches those cells
    // through child(), childAt() or columnHeaderCells().
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= view()->rowCount() || column < 0 || column >= view()->columnCount())
            return nullptr;
        return cell(row, column);
    }
    int columnCount() const override { return view()->columnCount(); }
    int rowCount() const override { return view()->rowCount(); }
    QString columnDescription(int column) const override {
        return column >= 0 && column < columnCount()
                   ? view()->columns()[static_cast<std::size_t>(column)].title
                   : QString();
    }
    QString rowDescription(int row) const override { return view()->rowDescription(row); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int selectedColumnCount() const override { return 0; }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) {
            for (int c = 0; c < columnCount(); ++c) cells.append(cell(row, c));
        }
        return cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    // Walks the whole table at each call, and the two counts and selectedCells() go through it
    // too. The rows come out in ascending order.
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (int row = 0; row < view()->rowCount(); ++row) {
            if (view()->isRowSelected(row)) rows.append(row);
        }
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return row >= 0 && row < view()->rowCount() && view()->isRowSelected(row);
    }
    // Choosing runs goes through the keyboard and the mouse, as for a sighted user.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Qt calls this when a table model change event is sent for the table. Whatever the change,
    // all cells go: they are known by position, and a kept one would speak for whichever run has
    // moved into its row.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forget(); }

    // The one place where cells are made. The same position gives the same object until forget(),
    // so a reader can recognise a cell it has met. Callers check the range first; row -1 is
    // allowed.
    QAccessibleInterface* cell(int row, int column) const {
        const auto key = std::make_pair(row, column);
        if (const auto found = cells_.find(key); found != cells_.end())
            return QAccessible::accessibleInterface(found->second);
        auto* made = new CellAccessible(view(), row, column);
        // From here Qt's registry owns the cell; the map keeps only the id, so nothing in this
        // class deletes the pointer directly.
        cells_[key] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

private:
    // The cells made so far leave Qt's registry, which deletes them: the rows they stood for changed.
    void forget() {
        for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    // Mutable because Qt's queries are const, yet fill this on demand.
    mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

QWindow* CellAccessible::window() const {
    const QAccessibleInterface* table = parent();
    return table != nullptr ? table->window() : nullptr;
}

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const {
    // The query gives null once the table is gone, and the cast gives null for an interface of
    // another type; both end in an empty list.
    auto* owner = dynamic_cast<TableAccessible*>(QAccessible::queryAccessibleInterface(table_));
    if (owner == nullptr || row_ < 0) return {};
    return {owner->cell(-1, column_)};
}

}  // namespace

// Null tells Qt to go on looking elsewhere. A returned interface passes to Qt, which keeps it for
// the object and deletes it.
QAccessibleInterface* paintedTableAccessible(const QString&, QObject* object) {
    auto* table = qobject_cast<PaintedTable*>(object);
    return table != nullptr ? new TableAccessible(table) : nullptr;
}

void installPaintedTableAccessibility() {
    // The static's initialiser runs on the first call only, even with several threads calling, so
    // later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&paintedTableAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace tallyforge::app
