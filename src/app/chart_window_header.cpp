/*
 * Builds the header row and returns pointers to the parts its window fills or connects later. The
 * struct owns nothing: the widgets have no parent until the caller adds the row to a window's
 * layout. The chooser comes back empty and the button unconnected.
 */
#include "app/chart_window_header.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/info_window_parts.h"
#include "look/app_theme.h"
#include "look/text_styles.h"

namespace tallyforge::app {

ChartWindowHeader makeChartWindowHeader(const QString& name, const QString& caption,
                                        const QString& exportTip) {
    using look::TextColor;
    using look::TextStyle;
    ChartWindowHeader header;
    header.row = new QHBoxLayout;
    header.row->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(makeLabel(name, look::styledFont(TextStyle::title3, {.weight = QFont::DemiBold}),
                               TextColor::primary(), false));
    header.caption = makeLabel(caption, look::styledFont(TextStyle::caption), TextColor::secondary(), false);
    // By default a label guesses the format, and a caption containing tags would be shown as rich
    // text.
    header.caption->setTextFormat(Qt::PlainText);
    names->addWidget(header.caption);
    // The stretch of 1 gives the names the spare width and pushes the controls right.
    header.row->addLayout(names, 1);
    header.benchmarks = new QComboBox;
    header.benchmarks->setFont(look::styledFont(TextStyle::body));
    header.benchmarks->setMinimumWidth(220);
    // The chooser has no visible label, so a screen reader needs this name.
    header.benchmarks->setAccessibleName(QStringLiteral("Benchmark"));
    header.row->addWidget(header.benchmarks, 0, Qt::AlignVCenter);
    header.exportButton = new QPushButton(QStringLiteral("Export PNG…"));
    header.exportButton->setFont(look::styledFont(TextStyle::body));
    header.exportButton->setToolTip(exportTip);
    header.row->addWidget(header.exportButton, 0, Qt::AlignVCenter);
    return header;
}

}  // namespace tallyforge::app
