#include "ui/log_rows.h"

#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

namespace tallyforge::ui {

std::vector<QString> wrappedRows(const QString& line, const QFont& font, double width) {
    if (line.isEmpty()) return {QString()};
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<QString> rows;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        // At least one character a row, so a width below one glyph still ends.
        row.setLineWidth(std::max(1.0, width));
        rows.push_back(line.mid(row.textStart(), std::max(1, row.textLength())).trimmed());
    }
    layout.endLayout();
    if (rows.empty()) rows.emplace_back();
    return rows;
}

}  // namespace tallyforge::ui
