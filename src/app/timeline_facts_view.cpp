/*
 * Shows a result's held pace and percentiles as two rich-text labels in a column of fixed width,
 * over a painted panel. setResult gets the texts from heldPaceText and percentileGroups and
 * replaces the whole HTML of both labels, so nothing of the previous result stays behind. Colours
 * are written into that HTML, so they remain as they were at the last setResult call.
 */
#include "app/timeline_facts_view.h"

#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include "app/info_window_parts.h"
#include "app/timeline_facts.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/plot_painting.h"
#include "look/text_styles.h"

namespace tallyforge::app {
namespace {

using look::TextColor;
using look::TextStyle;

// HexArgb includes the alpha channel, which the default name() leaves out, so a translucent text
// colour keeps its opacity.
QString colourName(const QColor& colour) {
    return colour.name(QColor::HexArgb);
}

// The labels read their text as HTML, so a "<" or "&" in a heading, value or note would otherwise
// be taken as markup.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A heading, then label/value rows in two columns.
QString groupHtml(const FactGroup& group) {
    QString html =
        QStringLiteral("<p style='margin:10px 0 4px 0; color:%1'><b>%2</b></p><table cellspacing='0'>")
            .arg(colourName(TextColor::primary()), escaped(group.heading));
    for (const FactLine& line : group.lines) {
        // All four values go into one arg call, which replaces the placeholders in a single pass.
        // With chained calls, a "%" and digit inside an inserted value could be taken for a
        // placeholder.
        html += QStringLiteral(
                    "<tr><td style='padding:1px 18px 1px 0; color:%1'>%2</td>"
                    "<td align='right' style='color:%3'>%4</td></tr>")
                    .arg(colourName(TextColor::secondary()), escaped(line.label),
                         colourName(TextColor::primary()), escaped(line.value));
    }
    return html + QStringLiteral("</table>");
}

QLabel* richLabel(const QString& name) {
    auto* label = makeLabel({}, look::styledFont(TextStyle::callout, {.monospacedDigits = true}),
                            TextColor::primary(), true);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setObjectName(name);
    return label;
}

}  // namespace

TimelineFactsView::TimelineFactsView(QWidget* parent)
    : QWidget(parent),
      pace_(richLabel(QStringLiteral("timelinePace"))),
      percentiles_(richLabel(QStringLiteral("timelinePercentiles"))) {
    setFixedWidth(preferredWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(14);
    // Adding a label to the layout makes this view its parent, so the view also deletes it.
    column->addWidget(pace_);
    column->addWidget(percentiles_);
    // The stretch takes the spare height, which keeps both labels at the top.
    column->addStretch(1);
    pace_->setAccessibleName(QStringLiteral("Held pace"));
    percentiles_->setAccessibleName(QStringLiteral("Percentiles"));
}

void TimelineFactsView::setResult(BenchmarkID benchmark, const Timeline& timeline,
                                  const std::vector<PercentileSeries>& percentiles) {
    // arg returns a new string and leaves this template unchanged, so it serves both headings.
    const QString heading = QStringLiteral("<p style='margin:0 0 4px 0; color:%1'><b>%2</b></p>");
    QString pace = heading.arg(colourName(TextColor::primary()), QStringLiteral("Held pace"));
    if (const auto text = heldPaceText(benchmark, timeline)) {
        const QColor colour = text->held ? look::SystemColor::green() : look::SystemColor::orange();
        pace += QStringLiteral("<p style='margin:0; color:%1'>%2</p>")
                    .arg(colourName(colour), escaped(text->figure));
        if (!text->note.isEmpty())
            pace += QStringLiteral("<p style='margin:6px 0 0 0; color:%1'>%2</p>")
                        .arg(colourName(TextColor::primary()), escaped(text->note));
    } else {
        pace += QStringLiteral("<p style='margin:0; color:%1'>%2</p>")
                    .arg(colourName(TextColor::secondary()),
                         QStringLiteral(
                             "Not told: the timeline has no rate in its first or last third to compare."));
    }
    pace_->setText(pace);

    QString html = heading.arg(colourName(TextColor::primary()), QStringLiteral("Percentiles"));
    const std::vector<FactGroup> groups = percentileGroups(percentiles);
    // There is one group per series, so an empty list means that the result came without
    // percentile series.
    if (groups.empty()) {
        html += QStringLiteral("<p style='margin:0; color:%1'>%2</p>")
                    .arg(colourName(TextColor::secondary()),
                         QStringLiteral("This benchmark times no short units of work one by one."));
    }
    for (const FactGroup& group : groups) html += groupHtml(group);
    percentiles_->setText(html);
}

// Draws only the background; the labels are child widgets and paint themselves on top of it.
void TimelineFactsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look::plot::drawPanel(painter, size());
}

}  // namespace tallyforge::app
