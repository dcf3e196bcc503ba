/*
 * Shows a score, a finished/total count and a linear bar in one painted widget. updateFromState()
 * turns the numbers into two strings and a fraction, and paintEvent() takes its values from those
 * three fields. Comparing them rather than the raw inputs means that a score change too small to
 * alter the text causes no repaint. sizeHint() and paintEvent() share the spacing constants, so
 * the bar ends at the bottom of the fixed height.
 */
#include "ui/score_gauge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "model/text_rules.h"

namespace tallyforge::ui {

using namespace look;
using paint::lineHeight;
using paint::withOpacity;
namespace {

constexpr double columnSpacing = 8;
constexpr double rowSpacing = 8;
constexpr double barHeight = 5;

QFont scoreFont() {
    return sizedFont(28, {.weight = QFont::Bold, .design = FontDesign::rounded, .monospacedDigits = true});
}
QFont countFont() {
    return styledFont(TextStyle::caption);
}

}  // namespace

// The cast comes before the division because integers would truncate: 3 of 13 gives about 0.23,
// not 0. 15 of 13 is held at 1.
double gaugeFraction(int completed, int total) {
    if (total <= 0) return 0;
    return std::clamp(static_cast<double>(completed) / total, 0.0, 1.0);
}

QString gaugeCountText(int completed, int total) {
    return QString::number(completed) + "/" + QString::number(total) + " tests";
}

ScoreGauge::ScoreGauge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scoreGauge"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateFromState(0, 0, 0);
}

void ScoreGauge::updateFromState(double score, int completed, int total) {
    // The qualified name is needed: plain scoreText would mean the local variable declared on this
    // line, and elsewhere in the class the member function.
    const QString scoreText = QString::fromStdString(tallyforge::scoreText(score));
    const QString countText = gaugeCountText(completed, total);
    const double fraction = gaugeFraction(completed, total);
    // The constructor's call with zeros gets past this, as countText_ starts empty and "0/0 tests"
    // differs from it, so the accessible name is set from the start.
    if (scoreText == scoreText_ && countText == countText_ && fraction == fraction_) return;
    scoreText_ = scoreText;
    countText_ = countText;
    fraction_ = fraction;
    setAccessibleName(scoreText_ + " points, " + countText_);
    update();
}

QSize ScoreGauge::sizeHint() const {
    return {200, static_cast<int>(std::ceil(lineHeight(scoreFont()) + columnSpacing + barHeight))};
}

QSize ScoreGauge::minimumSizeHint() const {
    return {100, sizeHint().height()};
}

void ScoreGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont score = scoreFont();
    const QFont count = countFont();
    const QFontMetricsF scoreMetrics(score);
    const double baseline = scoreMetrics.ascent();

    // Both texts sit on the score's baseline.
    painter.setFont(score);
    painter.setPen(TextColor::primary());
    // A score wider than the widget counts as the full width: at 100 px with a 120 px score,
    // countLeft is 108 and the count gets width 0 instead of a negative one.
    const double scoreWidth = std::min<double>(scoreMetrics.horizontalAdvance(scoreText_), width());
    painter.drawText(QPointF(0, baseline), scoreMetrics.elidedText(scoreText_, Qt::ElideRight, width()));
    painter.setFont(count);
    painter.setPen(TextColor::secondary());
    const double countLeft = scoreWidth + rowSpacing;
    painter.drawText(
        QPointF(countLeft, baseline),
        QFontMetricsF(count).elidedText(countText_, Qt::ElideRight, std::max(0.0, width() - countLeft)));

    // The linear bar: a faint track and the cyan share.
    const QRectF track(0, lineHeight(score) + columnSpacing, width(), barHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::white, 0.1));
    painter.drawRoundedRect(track, barHeight / 2, barHeight / 2);
    if (fraction_ > 0) {
        painter.setBrush(SystemColor::cyan());
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction_, barHeight)),
                                barHeight / 2, barHeight / 2);
    }
}

}  // namespace tallyforge::ui
