#include "ui/category_section.h"

#include <QPainter>
#include <QVBoxLayout>

#include "assets/symbol_icons.h"
#include "ui/app_theme.h"
#include "ui/painting.h"
#include "ui/test_row.h"
#include "ui/text_styles.h"

namespace tallyforge::ui {
namespace {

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
        setAccessibleName(categoryLabel(category));
    }
    QSize sizeHint() const override {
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
        const double left = iconBox.right() + headingSpacing;
        drawFittedLine(painter, QRectF(left, 0, width() - left, height()), categoryLabel(category_),
                       headingFont(), TextColor::secondary());
    }

private:
    BenchmarkCategory category_;
};

}  // namespace

std::string_view categoryIcon(BenchmarkCategory category) {
    switch (category) {
        case BenchmarkCategory::cpu:
            return "cpu";
        case BenchmarkCategory::render:
            return "cube.transparent";
        case BenchmarkCategory::gpu:
            return "display";
        case BenchmarkCategory::storage:
            return "internaldrive";
        case BenchmarkCategory::raw:
            return "film.stack";
        case BenchmarkCategory::system:
            return "gauge.with.dots.needle.bottom.50percent";
    }
    return "cpu";
}

QString categoryLabel(BenchmarkCategory category) {
    return toQString(rawValue(category));
}

CategorySection::CategorySection(BenchmarkCategory category, BenchmarkStore& store, QWidget* parent)
    : QWidget(parent), category_(category), store_(store) {
    setObjectName(QStringLiteral("section.") + categoryLabel(category));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(new CategoryHeading(category, this));
    for (BenchmarkID id : members(category)) {
        auto* row = new TestRow(id, this);
        connect(row, &TestRow::clicked, this, [this, id] { store_.setSelectedID(id); });
        column->addWidget(row);
        rows_.push_back(row);
    }
    updateFromState();
}

void CategorySection::updateFromState() {
    const auto& rows = store_.rows();
    for (TestRow* row : rows_) {
        const auto found = rows.find(row->id());
        row->updateFromState(found != rows.end() ? found->second : BenchmarkRowState{},
                             store_.selectedID() == row->id());
    }
}

}  // namespace tallyforge::ui
