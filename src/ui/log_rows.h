#pragma once

// A log line laid out in rows of the log's width, so a long line (a file name where a run was
// saved) is read in full instead of being cut short.
#include <QFont>
#include <QString>
#include <vector>

namespace tallyforge::ui {

// The rows of `line` in `font`, none wider than `width`: broken between words where it can,
// inside a word (a long path) where a word alone is wider. Together they hold every character
// of the line, leading and trailing spaces of a row aside. An empty line is one empty row.
std::vector<QString> wrappedRows(const QString& line, const QFont& font, double width);

}  // namespace tallyforge::ui
