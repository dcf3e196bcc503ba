/*
 * Lays out one benchmark category as a painted heading above a column of clickable rows. The store
 * holds the state: a click writes the selection there, and updateFromState copies selection, row
 * state and timeline presence back into the rows. The constructor ends with that same call, so the
 * rows hold store state from the start; afterwards it must be called again whenever the store
 * changes.
 */
#include "ui/category_section.h"

#include <QPainter>
#include <QVBoxLayout>

#include "assets/symbol_icons.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "run/run_conditions.h"
#include "ui/dashboard_rules.h"
#include "ui/test_row.h"

namespace tallyforge::ui {

using namespace look;
using paint::categoryColor;
using paint::lineHeight;
namespace {

QString labelText(BenchmarkCategory category) {
    // The length is passed explicitly because a string_view need not end in a null character.
    const std::string_view label = categoryLabel(category);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

constexpr double headingSpacing = 8;
constexpr double headingIconPixels = 12;

QFont headingFont() {
    return styledFont(TextStyle::caption, {.weight = QFont::DemiBold});
}

// The icon in the category colour and the label beside it.
class CategoryHeading final : public QWidget {
public:
    CategoryHeading(BenchmarkCategory category, QWidget* parent) : QWidget(parent), category_(category) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(labelText(category));
    }
    QSize sizeHint() const override {
        // The height never falls below 14, which leaves a pixel above and below the 12-pixel icon
        // when the caption font is small.
        return {100, static_cast<int>(std::max(lineHeight(headingFont()), headingIconPixels + 2))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF iconBox(0, (height() - headingIconPixels) / 2, headingIconPixels, headingIconPixels);
        assets::drawSymbol(painter, iconBox, categoryIcon(category_), categoryColor(category_),
                           headingIconPixels);
        // The icon box ends at 12, so the label starts at 20 and gets whatever width remains.
        const double left = iconBox.right() + headingSpacing;
        paint::drawFittedLine(painter, QRectF(left, 0, width() - left, height()), labelText(category_),
                              headingFont(), TextColor::secondary());
    }

private:
    BenchmarkCategory category_;
};

}  // namespace

CategorySection::CategorySection(BenchmarkCategory category, BenchmarkStore& store, QWidget* parent)
    : QWidget(parent), category_(category), store_(store) {
    setObjectName(QStringLiteral("section.") + labelText(category));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(new CategoryHeading(category, this));
    for (BenchmarkID id : members(category)) {
        auto* row = new TestRow(id, this);
        // The click changes only the store, so the row's highlight follows when updateFromState
        // next runs. The id is captured by value because the loop variable is gone by then.
        connect(row, &TestRow::clicked, this, [this, id] { store_.setSelectedID(id); });
        column->addWidget(row);
        // Qt's parent link owns the row; rows_ only borrows the pointer, in the order shown.
        rows_.push_back(row);
    }
    updateFromState();
}

void CategorySection::updateFromState() {
    const auto& rows = store_.rows();
    for (TestRow* row : rows_) {
        const auto found = rows.find(row->id());
        // The store may have no conditions, and a benchmark may have no result yet; either leaves
        // record null, and the row is then told there is no timeline.
        const ResultRecord* record = store_.conditions() ? store_.conditions()->result(row->id()) : nullptr;
        // A benchmark missing from the store's map is shown with a default state, so its row is
        // still refreshed and loses any stale content.
        row->updateFromState(found != rows.end() ? found->second : BenchmarkRowState{},
                             store_.selectedID() == row->id(),
                             record != nullptr && record->timeline.has_value());
    }
}

}  // namespace tallyforge::ui
