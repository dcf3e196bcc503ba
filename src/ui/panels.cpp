/*
 * Draws four panels: one test's result, the machine's facts, a run's summary and the log. In the
 * first three, a layout function turns the current state and a width into rectangles, and height,
 * painting, tooltips and the save button's place are all read from it. A change in what is shown
 * must therefore go into the layout function and paintEvent together. New state comes in through
 * setState, which drops an equal state and otherwise stores it and asks for a repaint. The log
 * panel works differently: an inner widget wraps and paints the lines inside a scroll area, and
 * the panel sizes that widget and keeps it scrolled to the end.
 */
#include "ui/panels.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "cards/result_card_views.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "model/text_rules.h"
#include "ui/dashboard_rules.h"
#include "ui/log_rows.h"
#include "ui/power_pill.h"
#include "ui/power_texts.h"
#include "ui/save_result_card_button.h"
#include "ui/scroll_bar_look.h"

namespace tallyforge::ui {

using namespace look;
using paint::lineHeight;
using paint::qtext;
using paint::textWidth;
using paint::withOpacity;

namespace {
QFont headingFont() {
    return styledFont(TextStyle::headline);
}
// The detail text is both measured and drawn in this font; with two different fonts it would wrap
// to another height than the layout set aside.
QFont calloutFont() {
    return styledFont(TextStyle::callout);
}

void paintPanel(QPainter& painter, const QRectF& rect) {
    paint::box(painter, rect, AppTheme::panel(), AppTheme::border());
}

// Rounds up so that a fraction of a pixel at the bottom still fits in the widget: 120.2 becomes
// 121.
int ceilToInt(double value) {
    return static_cast<int>(std::ceil(value));
}

// A missing figure still gives a card, with "Unavailable" and no unit, so the number and order of
// the cards stay the same whatever was measured.
SummaryMetric energyCard(const char* title, const std::optional<ValueAndUnit>& figure) {
    if (!figure) return {title, QStringLiteral("Unavailable"), {}, SystemColor::yellow()};
    return {title, qtext(figure->value), qtext(figure->unit), SystemColor::yellow()};
}

// The pill that says why a result or a run has no power figures.
PowerPill powerStatePill(PowerState state, const std::string& hint) {
    // Both readings stay empty, leaving the state and hint to fill the pill. The layout asks this
    // pill for its size and paintEvent draws an equal one, so it fits its frame.
    return PowerPill{LivePower{state, std::nullopt, std::nullopt, hint}, false};
}
}  // namespace

// All four panels place their first content below the heading by this height, taken from the font
// the heading is drawn in.
double panelHeadingHeight() {
    return paint::labelHeight(headingFont());
}

void applyDarkScrollBars(QScrollArea* area) {
    area->setFrameShape(QFrame::NoFrame);
    // A bar that came and went would change the viewport's width, and the log wraps at that width:
    // more rows would bring the bar, which would narrow the column and wrap it again.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBarLook look;
    look.width = 8;
    // White at low alpha takes its tone from what lies behind: 8, 46 and 72 of 255 are about 3, 18
    // and 28 percent.
    look.groove = QColor(255, 255, 255, 8);
    look.handle = QColor(255, 255, 255, 46);
    look.handleHover = QColor(255, 255, 255, 72);
    look.minimumHandleLength = 24;
    applyScrollBarLook(area->verticalScrollBar(), look);
}

// --- ResultPanel ----------------------------------------------------------------------------

ResultPanel::ResultPanel(QWidget* parent) : QWidget(parent), saveButton_(new SaveResultCardButton(this)) {
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget; it does so with its first fillRect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Two separate conditions start out unmet: setSaveAction enables the button, and placeButton
    // shows it once there is an outcome.
    saveButton_->setEnabled(false);
    saveButton_->hide();
    connect(saveButton_, &QAbstractButton::clicked, this, [this] {
        // The state is read at the moment of the click, so the action gets what the panel shows
        // then, not what it held when the button was connected.
        if (save_ && state_.row.outcome) save_(state_);
    });
}

// An empty function is accepted and turns the button off again.
void ResultPanel::setSaveAction(std::function<void(const ResultPanelState&)> save) {
    save_ = std::move(save);
    saveButton_->setEnabled(static_cast<bool>(save_));
}

void ResultPanel::setState(const ResultPanelState& given) {
    // The clock shows here only in the running explanation; without one a tick changes nothing.
    ResultPanelState state = given;
    // Clearing the clock fields makes two states that differ only by a tick compare equal. For a
    // finished test, elapsed times of 3.1 and 3.2 are both stored as 0, and the second call
    // returns early. The save action receives this stored state, zeros included.
    if (!explanation(state)) {
        state.elapsed = 0;
        state.target = 0;
        state.progress = 0;
    }
    if (state == state_) return;
    state_ = state;
    // The button is a child widget with a geometry of its own, so a repaint of the panel alone
    // would not move or show it.
    placeButton();
    update();
}

// The switch has no default label, so a compiler that checks enum switches can report a state
// added later; the return after it covers a value that matches no case.
QString ResultPanel::statusText(TestRunState state) {
    switch (state) {
        case TestRunState::idle:
            return QStringLiteral("Ready");
        case TestRunState::running:
            return QStringLiteral("Running");
        case TestRunState::done:
            return QStringLiteral("Complete");
        case TestRunState::skipped:
            return QStringLiteral("Unavailable");
        case TestRunState::failed:
            return QStringLiteral("Failed");
    }
    return {};
}

// Only the running colour depends on the test: it is the category colour that also marks the
// primary badge.
QColor ResultPanel::statusColor(TestRunState state, BenchmarkID id) {
    switch (state) {
        case TestRunState::idle:
            return TextColor::secondary();
        case TestRunState::running:
            return paint::categoryColor(category(id));
        case TestRunState::done:
            return SystemColor::green();
        case TestRunState::skipped:
            return SystemColor::yellow();
        case TestRunState::failed:
            return SystemColor::red();
    }
    return TextColor::secondary();
}

// The single test for whether the running explanation exists. setState, layout and paintEvent all
// ask it, so the clock is kept exactly when there is a place that shows it.
std::optional<RunningExplanation> ResultPanel::explanation(const ResultPanelState& state) {
    if (state.row.state != TestRunState::running || hasInlineStage(state.id)) return std::nullopt;
    RunningExplanation explanation{state.id, state.elapsed, state.target, state.progress, std::nullopt};
    // Any other test leaves the stats empty, even if the state carries some.
    if (state.id == BenchmarkID::metalVisual) explanation.visualStats = state.visualStats;
    return explanation;
}

// The primary measurement comes first and the secondary, if there is one, second. Layout and
// painting match badges to frames by this order.
std::vector<MeasurementBadge> ResultPanel::badges(const ResultPanelState& state) {
    if (!state.row.outcome) return {};
    const BenchmarkOutcome& outcome = *state.row.outcome;
    std::vector<MeasurementBadge> badges{{outcome.primary, paint::categoryColor(category(state.id))}};
    if (outcome.secondary) badges.push_back({*outcome.secondary, withOpacity(Qt::white, 0.8)});
    return badges;
}

// Returns three cards in a fixed order. Mean power and points per watt come from the same
// optional, so they are either both figures or both "Unavailable".
std::vector<SummaryMetric> ResultPanel::energyMetrics(const ResultEnergy& energy) {
    std::optional<ValueAndUnit> joules;
    std::optional<ValueAndUnit> watts;
    std::optional<ValueAndUnit> perWatt;
    if (energy.joules) joules = energyText(*energy.joules);
    if (energy.perWatt) {
        watts = wattsText(energy.perWatt->watts);
        perWatt = perWattText(energy.perWatt->pointsPerWatt);
    }
    return {energyCard("Energy", joules), energyCard("Mean Power", watts),
            energyCard("Points per Watt", perWatt)};
}

// Walks down the panel with y as the top of the next block; each block adds its height and a gap
// of 14. Optional frames left empty tell paintEvent and the tooltip that the block is not there.
ResultPanelLayout ResultPanel::layout(const ResultPanelState& state, double width) {
    ResultPanelLayout layout;
    const double left = 16;
    // Takes off a margin of 16 on both sides, so a width of 300 leaves 268. The lower bound of 1
    // keeps the wrapping and fitting below from getting a zero or negative width.
    const double inner = std::max(1.0, width - 32);
    double y = 16;
    layout.heading = QRectF(left, y, inner, panelHeadingHeight());
    y += layout.heading.height() + 14;
    if (const auto running = explanation(state)) {
        layout.explanation = QRectF(left, y, inner, running->height(inner));
        y += layout.explanation->height() + 14;
    }
    if (state.row.outcome) {
        const BenchmarkOutcome& outcome = *state.row.outcome;
        layout.score = QRectF(left, y, inner, scoreRowHeight());
        y += layout.score->height() + 14;
        std::vector<double> widths;
        std::vector<double> heights;
        for (const auto& badge : badges(state)) {
            widths.push_back(badge.idealWidth());
            heights.push_back(badge.height());
        }
        // The frames come back relative to the group's own corner, which is why they are moved by
        // left and y before being stored.
        const FitArrangement arrangement = arrangeToFit(widths, heights, inner, 10);
        layout.badgesSideBySide = arrangement.sideBySide;
        for (const auto& frame : arrangement.frames) layout.badges.push_back(frame.translated(left, y));
        y += arrangement.height + 14;
        if (!outcome.detail.empty()) {
            // Wrapped here only for the height. paintEvent wraps the same text again at this
            // frame's width, so font and width have to stay the same in both places.
            layout.detail =
                QRectF(left, y, inner, paint::wrapText(calloutFont(), qtext(outcome.detail), inner).height);
            y += layout.detail.height() + 14;
        }
        // A pass that failed or was skipped measured nothing whose energy would mean anything.
        const bool measured = outcome.status == OutcomeStatus::ok;
        // Three cases: a good pass with power present gets the cards, a good pass in another power
        // state gets the pill with the reason, and a pass without energy data or with another
        // status gets neither.
        if (const auto& energy = state.energy; measured && energy && energy->state == PowerState::present) {
            const FitArrangement arrangement = arrangeCardsToFit(energyMetrics(*energy), inner, 10);
            layout.energyCardsSideBySide = arrangement.sideBySide;
            for (const auto& frame : arrangement.frames)
                layout.energyCards.push_back(frame.translated(left, y));
            y += arrangement.height + 14;
            if (energy->perWatt) {
                // The basis belongs to the cards: closer to them than to what follows.
                y -= 8;
                // The gap above is now 14 - 8 = 6, while the one below goes back to 14.
                layout.energyBasis = QRectF(left, y, inner, lineHeight(captionDigits(QFont::Normal)));
                y += layout.energyBasis->height() + 14;
            }
        } else if (measured && energy) {
            layout.powerState = QRectF(QPointF(left, y), powerStatePill(energy->state, energy->hint).size());
            y += layout.powerState->height() + 14;
        }
        layout.duration = QRectF(left, y, inner, lineHeight(captionDigits(QFont::Normal)));
        y += layout.duration.height() + 14;
        layout.button = QRectF(QPointF(left, y), QSizeF(SaveResultCardButton::faceSize()));
        y += layout.button.height() + 14;
    } else {
        // Without an outcome there is no score, duration or button frame; the placeholder is the
        // only block below the heading and the explanation, if there is one.
        layout.empty = QRectF(left, y, inner, EmptyResult{state.id, state.row.state}.height());
        y += layout.empty->height() + 14;
    }
    // The last block has already added its gap of 14, which is swapped for the bottom margin of
    // 16: a cursor at 214 gives a height of 216.
    layout.height = std::ceil(y - 14 + 16);
    return layout;
}

// The height depends on the state as well as the width, so a value obtained before a setState call
// may no longer hold after it.
int ResultPanel::heightForWidth(int width) const {
    return ceilToInt(layout(state_, width).height);
}

void ResultPanel::resizeEvent(QResizeEvent*) {
    // A new width can wrap the detail text or stack the cards differently, which moves the button
    // up or down.
    placeButton();
}

// The tip belongs to the power pill's frame, which is empty when no pill is laid out. Only the
// state that needs permission passes its hint on; the others pass an empty text.
bool ResultPanel::event(QEvent* event) {
    if (state_.energy && event->type() == QEvent::ToolTip) {
        return answerTooltip(
            this, event, layout(state_, width()).powerState,
            qtext(state_.energy->state == PowerState::needsPermission ? state_.energy->hint : ""));
    }
    return QWidget::event(event);
}

void ResultPanel::placeButton() {
    const bool shown = state_.row.outcome.has_value();
    // The button's frame is filled in only when there is an outcome, so the geometry is left alone
    // otherwise.
    if (shown) saveButton_->setGeometry(layout(state_, width()).button.toRect());
    // isVisibleTo asks whether the button would show if the panel did. isVisible would answer
    // false for any button in a hidden panel and so would not tell the two cases apart.
    if (saveButton_->isVisibleTo(this) != shown) saveButton_->setVisible(shown);
}

void ResultPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background());
    paintPanel(painter, rect());
    const ResultPanelLayout l = layout(state_, width());

    const QFont heading = headingFont();
    paint::drawLabel(painter, l.heading.topLeft(), heading, TextColor::primary(), "speedometer", "Result",
                     TextColor::primary());
    const QString status = statusText(state_.row.state);
    const QFont statusFont = captionSemibold();
    // The status ends at the heading's right edge, so it starts its own width to the left of it:
    // with the edge at 284 and a text 60 wide, at 224.
    const double statusWidth = textWidth(statusFont, status);
    paint::drawLine(painter,
                    {l.heading.right() - statusWidth, l.heading.center().y() - lineHeight(statusFont) / 2},
                    statusWidth, statusFont, statusColor(state_.row.state, state_.id), status);

    if (const auto running = explanation(state_); running && l.explanation)
        running->paint(painter, *l.explanation);

    if (state_.row.outcome && l.score) {
        const BenchmarkOutcome& outcome = *state_.row.outcome;
        paintScoreRow(painter, l.score->topLeft(), l.score->width(), qtext(scoreText(outcome.score)));
        const auto all = badges(state_);
        // Badge i belongs to frame i, because the layout measured the list that the same call
        // returns.
        for (std::size_t i = 0; i < all.size() && i < l.badges.size(); ++i)
            all[i].paint(painter, l.badges[i]);
        if (!outcome.detail.empty()) {
            const QString detail = qtext(outcome.detail);
            paint::drawWrapped(painter, l.detail, paint::wrapText(calloutFont(), detail, l.detail.width()),
                               TextColor::secondary(), detail);
        }
        // The layout has already checked the outcome's status and the power state; frames exist
        // only if both allowed the cards, so the conditions are not repeated here.
        if (state_.energy && !l.energyCards.empty()) {
            const auto cards = energyMetrics(*state_.energy);
            for (std::size_t i = 0; i < cards.size() && i < l.energyCards.size(); ++i)
                cards[i].paint(painter, l.energyCards[i]);
            if (l.energyBasis && state_.energy->perWatt) {
                paint::drawLine(painter, l.energyBasis->topLeft(), l.energyBasis->width(),
                                captionDigits(QFont::Normal), TextColor::secondary(),
                                qtext(basisText(state_.energy->perWatt->basis)));
            }
        }
        if (state_.energy && l.powerState)
            powerStatePill(state_.energy->state, state_.energy->hint).paint(painter, l.powerState->topLeft());
        paint::drawLine(painter, l.duration.topLeft(), l.duration.width(), captionDigits(QFont::Normal),
                        TextColor::tertiary(), qtext(outcomeDurationText(outcome.duration)));
    } else if (l.empty) {
        EmptyResult{state_.id, state_.row.state}.paint(painter, *l.empty);
    }
}

// --- SystemPanel ----------------------------------------------------------------------------

namespace {
QFont factTitleFont() {
    return styledFont(TextStyle::caption2, {.weight = QFont::DemiBold});
}
QFont factValueFont() {
    return styledFont(TextStyle::caption, {.design = FontDesign::monospaced});
}
QColor dividerColor() {
    // The product is an opacity of 0.17, about 43 of 255.
    return withOpacity(Qt::white, 0.34 * 0.25 * 2);
}
}  // namespace

SystemPanel::SystemPanel(std::vector<SystemSnapshot::Row> rows, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A reading equal to the last one costs no repaint.
void SystemPanel::setState(const SystemPanelState& state) {
    if (state == state_) return;
    state_ = state;
    update();
}

SystemPanelLayout SystemPanel::layout(const std::vector<SystemSnapshot::Row>& rows,
                                      const SystemPanelState& state, double width) {
    SystemPanelLayout layout;
    const double left = 16;
    const double inner = std::max(1.0, width - 32);
    double y = 16;
    layout.heading = QRectF(left, y, inner, panelHeadingHeight());
    y += layout.heading.height() + 12;
    const TemperatureStrip temperatures{state.temperature, false};
    const QSizeF strip = temperatures.size();
    const QSizeF pill = PowerPill{state.power, false}.size();
    layout.strip = QRectF(QPointF(left, y), strip);
    // Strip and pill share a line only if both fit with the gap between them. With a strip of 180,
    // a gap of 10 and a pill of 70, the 260 needed fit an inner width of 268 but not one of 248,
    // where the pill moves below.
    if (strip.width() + temperatures.spacing() + pill.width() <= inner) {
        // Centres the pill on the strip's height: a pill 20 high beside a strip 28 high starts 4
        // lower.
        layout.power = QRectF(
            QPointF(layout.strip.right() + temperatures.spacing(), y + (strip.height() - pill.height()) / 2),
            pill);
        y += std::max(strip.height(), pill.height()) + 12;
    } else {
        y += strip.height() + temperatures.spacing();
        layout.power = QRectF(QPointF(left, y), pill);
        y += pill.height() + 12;
    }
    for (const auto& row : rows) {
        SystemPanelLayout::Row frames;
        frames.title = QRectF(left, y, inner, lineHeight(factTitleFont()));
        y += frames.title.height() + 2;
        // paintEvent has to wrap with the same limits, 2 and 0.82, or the text would not match the
        // height reserved here.
        const auto value = paint::wrapText(factValueFont(), qtext(row.value), inner, 2, 0.82);
        frames.value = QRectF(left, y, inner, value.height);
        y += value.height + 12;
        // A divider follows every row, the last one included, with 12 above and below it.
        frames.divider = QRectF(left, y, inner, 1);
        y += 1 + 12;
        layout.rows.push_back(frames);
    }
    // Replaces the gap of 12 after the last block with the bottom margin of 16, so a cursor at 312
    // gives 316.
    layout.height = std::ceil(y - 12 + 16);
    return layout;
}

int SystemPanel::heightForWidth(int width) const {
    return ceilToInt(layout(rows_, state_, width).height);
}

// The pill is laid out in every state, so its tooltip is offered without a check for power data.
bool SystemPanel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        return answerTooltip(this, event, layout(rows_, state_, width()).power,
                             PowerPill{state_.power, false}.tooltip());
    }
    return QWidget::event(event);
}

void SystemPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background());
    paintPanel(painter, rect());
    const SystemPanelLayout l = layout(rows_, state_, width());
    paint::drawLabel(painter, l.heading.topLeft(), headingFont(), TextColor::primary(), "desktopcomputer",
                     "Machine", TextColor::primary());
    TemperatureStrip{state_.temperature, false}.paint(painter, l.strip.topLeft());
    PowerPill{state_.power, false}.paint(painter, l.power.topLeft());
    for (std::size_t i = 0; i < rows_.size() && i < l.rows.size(); ++i) {
        const auto& frames = l.rows[i];
        paint::drawLine(painter, frames.title.topLeft(), frames.title.width(), factTitleFont(),
                        TextColor::secondary(), qtext(rows_[i].label));
        const QString value = qtext(rows_[i].value);
        // Uses the frame's own width, which is the inner width the layout wrapped at, so the lines
        // break in the same places.
        paint::drawWrapped(painter, frames.value,
                           paint::wrapText(factValueFont(), value, frames.value.width(), 2, 0.82),
                           TextColor::primary(), value, 2);
        painter.fillRect(frames.divider, dividerColor());
    }
}

// --- RunSummaryPanel ------------------------------------------------------------------------

RunSummaryPanel::RunSummaryPanel(QWidget* parent)
    : QWidget(parent), saveButton_(new SaveResultCardButton(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Not hidden, unlike the result panel's button: this layout has a place for it in every state,
    // and only the save action decides whether it can be pressed.
    saveButton_->setEnabled(false);
    connect(saveButton_, &QAbstractButton::clicked, this, [this] {
        if (save_) save_(state_);
    });
}

void RunSummaryPanel::setSaveAction(std::function<void(const RunSummaryPanelState&)> save) {
    save_ = std::move(save);
    saveButton_->setEnabled(static_cast<bool>(save_));
}

void RunSummaryPanel::setState(const RunSummaryPanelState& state) {
    if (state == state_) return;
    state_ = state;
    // The energy card and its basis can come or go with the state, which shifts the button below
    // them.
    placeButton();
    update();
}

std::vector<SummaryMetric> RunSummaryPanel::metrics(const RunSummary& summary) {
    // Joins two counts in one value: 7 completed of 9 reads "7/9", and one skipped with none
    // failed reads "1/0".
    const auto pair = [](int a, int b) { return QStringLiteral("%1/%2").arg(a).arg(b); };
    return {
        {"Total Score", qtext(scoreText(summary.score)), "pts", SystemColor::cyan()},
        {"Completed", pair(summary.completed, summary.total), "tests", SystemColor::green()},
        {"Issues", pair(summary.skipped, summary.failed), "skip/fail", SystemColor::yellow()},
        {"Duration", qtext(summaryDurationText(summary.duration)), "", withOpacity(Qt::white, 0.75)},
        {"Peak CPU", qtext(temperatureText(summary.peakCPU)), "", SystemColor::orange()},
        {"Peak GPU", qtext(temperatureText(summary.peakGPU)), "", SystemColor::cyan()},
    };
}

// With a measured energy this is the ordinary card. Without one it keeps the card's title and
// colour, but the value says which power state is the reason.
SummaryMetric RunSummaryPanel::energyMetric(const RunEnergy& energy) {
    if (energy.joules) return energyCard("Energy", energyText(*energy.joules));
    SummaryMetric metric = energyCard("Energy", std::nullopt);
    // A state of present without joules is worded as absent, since there is no figure to show for
    // it.
    metric.value =
        qtext(powerStateText(energy.state == PowerState::present ? PowerState::absent : energy.state));
    return metric;
}

// The time is turned into the machine's local time and written in the system locale's short form.
// The layout measures this text to align it right, and paintEvent asks for it again to draw it.
QString RunSummaryPanel::finishedAtText(const RunSummary& summary) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(summary.finishedAt.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds);
    return QLocale::system().toString(local.time(), cards::shortTimeFormat(QLocale::system()));
}

RunSummaryPanelLayout RunSummaryPanel::layout(const RunSummaryPanelState& state, double width) {
    RunSummaryPanelLayout layout;
    const double left = 14;
    const double inner = std::max(1.0, width - 28);
    double y = 14;
    layout.heading = QRectF(left, y, inner, panelHeadingHeight());
    const double timeWidth = textWidth(captionDigits(QFont::Normal), finishedAtText(state.summary));
    layout.finishedAt = QRectF(left + inner - timeWidth, y, timeWidth, layout.heading.height());
    y += layout.heading.height() + 12;
    const FitArrangement arrangement = arrangeCardsToFit(metrics(state.summary), inner, 10);
    layout.cardsSideBySide = arrangement.sideBySide;
    for (const auto& frame : arrangement.frames) layout.cards.push_back(frame.translated(left, y));
    y += arrangement.height + 12;
    if (state.energy) {
        const SummaryMetric card = energyMetric(*state.energy);
        // Beside a row of cards, the energy card takes the first card's width to line up with it,
        // but never less than its own ideal width: cards of 125 and an ideal of 140 give 140. When
        // the cards are stacked it fills the inner width as they do.
        const double cardWidth = arrangement.sideBySide && !arrangement.frames.empty()
                                     ? std::max(arrangement.frames.front().width(), card.idealWidth())
                                     : inner;
        layout.energyCard = QRectF(left, y, cardWidth, card.height());
        const double basisHeight = lineHeight(captionDigits(QFont::Normal));
        // The basis explains the figure, so it is left out when there are no joules, even if a
        // basis is known.
        if (state.energy->joules && state.energy->basis) {
            // With an inner width of 400, a card of 140 leaves the basis 250 to its right after a
            // gap of 10, centred on the card. A card that fills the width leaves nothing, and the
            // basis goes 6 below it.
            if (cardWidth + 10 < inner) {
                layout.energyBasis = QRectF(left + cardWidth + 10, y + (card.height() - basisHeight) / 2,
                                            inner - cardWidth - 10, basisHeight);
            } else {
                layout.energyBasis = QRectF(left, y + card.height() + 6, inner, basisHeight);
            }
        }
        // The next block starts below whichever ends lower: the card when the basis sits beside
        // it, the basis when it sits underneath. The 0.0 stands for no basis and loses to the
        // card.
        y = std::max(layout.energyCard->bottom(), layout.energyBasis ? layout.energyBasis->bottom() : 0.0) +
            12;
    }
    layout.button = QRectF(QPointF(left, y), QSizeF(SaveResultCardButton::faceSize()));
    y += layout.button.height();
    // The button adds no gap after itself, so only the bottom margin of 14 is added and nothing is
    // taken back.
    layout.height = std::ceil(y + 14);
    return layout;
}

int RunSummaryPanel::heightForWidth(int width) const {
    return ceilToInt(layout(state_, width).height);
}

void RunSummaryPanel::resizeEvent(QResizeEvent*) {
    placeButton();
}

// The hint about permission is tied to the whole energy card, since this panel has no separate
// pill.
bool RunSummaryPanel::event(QEvent* event) {
    if (state_.energy && event->type() == QEvent::ToolTip) {
        return answerTooltip(
            this, event, layout(state_, width()).energyCard,
            qtext(state_.energy->state == PowerState::needsPermission ? state_.energy->hint : ""));
    }
    return QWidget::event(event);
}

void RunSummaryPanel::placeButton() {
    saveButton_->setGeometry(layout(state_, width()).button.toRect());
}

void RunSummaryPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background());
    paintPanel(painter, rect());
    const RunSummaryPanelLayout l = layout(state_, width());
    const QFont heading = headingFont();
    paint::drawLabel(painter, l.heading.topLeft(), heading, TextColor::primary(), "chart.bar.xaxis",
                     qtext(state_.summary.title), TextColor::primary());
    const QFont time = captionDigits(QFont::Normal);
    // One pixel wider than the measured text, which leaves room for a rounding difference between
    // measuring and drawing.
    paint::drawLine(painter, {l.finishedAt.left(), l.finishedAt.center().y() - lineHeight(time) / 2},
                    l.finishedAt.width() + 1, time, TextColor::secondary(), finishedAtText(state_.summary));
    const auto cards = metrics(state_.summary);
    for (std::size_t i = 0; i < cards.size() && i < l.cards.size(); ++i) cards[i].paint(painter, l.cards[i]);
    if (state_.energy && l.energyCard) {
        energyMetric(*state_.energy).paint(painter, *l.energyCard);
        if (l.energyBasis && state_.energy->basis) {
            paint::drawLine(painter, l.energyBasis->topLeft(), l.energyBasis->width(),
                            captionDigits(QFont::Normal), TextColor::secondary(),
                            qtext(basisText(*state_.energy->basis)));
        }
    }
}

// --- LogPanel -------------------------------------------------------------------------------

namespace {
// Wrapping, row height and painting all use this font; if one of them changed alone, rows would
// overrun the column or overlap.
QFont logFont() {
    return styledFont(TextStyle::caption, {.design = FontDesign::monospaced});
}
}  // namespace

// The scrolled column of log lines. A line wider than the column wraps onto as many rows as it
// needs; every row has the pitch of one line, so whole rows scroll as whole lines did.
class LogLinesView : public QWidget {
public:
    explicit LogLinesView(QWidget* parent) : QWidget(parent) {
        // The log's text can be taken away whole: a path in it is to be pasted somewhere.
        auto* copy = new QAction(QStringLiteral("Copy Log"), this);
        connect(copy, &QAction::triggered, this, [this] {
            // Copies the lines and not the wrapped rows, so a path broken over three rows is
            // pasted in one piece. The lines are read when the action is triggered.
            QStringList all;
            for (const std::string& line : lines_) all << qtext(line);
            QGuiApplication::clipboard()->setText(all.join(QLatin1Char('\n')));
        });
        addAction(copy);
        // With this policy Qt builds the context menu from the widget's own actions, so adding the
        // action is enough.
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    // Returns whether anything changed. The panel scrolls to the end only on true, so setting the
    // same log again leaves the reader's position alone.
    bool setLines(const std::vector<std::string>& lines) {
        if (lines == lines_) return false;
        lines_ = lines;
        layOut(wrapWidth_);
        update();
        return true;
    }
    const std::vector<std::string>& lines() const { return lines_; }
    // Lays the lines out at `width`; a change of width changes how many rows they take.
    void setWrapWidth(int width) {
        // The panel calls this on each resize and each new log; an unchanged width skips wrapping
        // every line again.
        if (width == wrapWidth_) return;
        layOut(width);
        update();
    }
    const std::vector<QString>& rows() const { return rows_; }
    // There is one gap fewer than there are rows: three rows of 14 with a spacing of 4 take 42 + 8
    // = 50.
    double contentHeight() const {
        if (rows_.empty()) return 0;
        const double count = static_cast<double>(rows_.size());
        return std::ceil(count * LogPanel::lineHeight() + (count - 1) * LogPanel::lineSpacing);
    }
    // From the top of the line's first row to the bottom of its last.
    QRectF lineRect(int index) const {
        // A line ends one row before the next line starts, and the last line ends at the last row.
        // With first rows 0, 1 and 4 among five rows, index 1 covers rows 1 to 3 and index 2
        // covers row 4. A negative index counts as 0; one past the end gives a one-row rectangle
        // just below the text.
        const auto at = static_cast<std::size_t>(std::max(0, index));
        const int first = at < firstRow_.size() ? firstRow_[at] : static_cast<int>(rows_.size());
        const int last = at + 1 < firstRow_.size() ? firstRow_[at + 1] - 1 : std::max(first, rowCount() - 1);
        const double top = rowTop(first);
        return {0, top, static_cast<double>(width()), rowTop(last) + LogPanel::lineHeight() - top};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), AppTheme::panel());
        const QFont font = logFont();
        for (int i = 0; i < rowCount(); ++i) {
            const QRectF row(0, rowTop(i), width(), LogPanel::lineHeight());
            // Only rows touching the exposed part are drawn, so scrolling through a long log does
            // not draw all its text again.
            if (!row.intersects(event->rect())) continue;
            paint::drawLine(painter, row.topLeft(), row.width(), font, TextColor::secondary(),
                            rows_[static_cast<std::size_t>(i)]);
        }
    }

private:
    int rowCount() const { return static_cast<int>(rows_.size()); }
    static double rowTop(int row) { return row * (LogPanel::lineHeight() + LogPanel::lineSpacing); }
    // Rebuilds the rows and the first-row indexes together; lineRect relies on one matching the
    // other.
    void layOut(int width) {
        wrapWidth_ = width;
        rows_.clear();
        firstRow_.clear();
        const QFont font = logFont();
        for (const std::string& line : lines_) {
            // Recorded before the line's rows are appended, so the count so far is the index of
            // its first row. An empty line still yields one row, so no two lines share an index.
            firstRow_.push_back(rowCount());
            // Before the first resize there is no width to wrap at: one row a line.
            std::vector<QString> rows =
                width > 0 ? wrappedRows(qtext(line), font, width) : std::vector<QString>{qtext(line)};
            rows_.insert(rows_.end(), rows.begin(), rows.end());
        }
    }

    std::vector<std::string> lines_;
    int wrapWidth_ = 0;
    std::vector<QString> rows_;  // every line's rows, in order
    std::vector<int> firstRow_;  // the index of each line's first row
};

// Inside the class the plain name finds this member first, so the function for a font has to be
// called with its namespace.
double LogPanel::lineHeight() {
    return paint::lineHeight(logFont());
}

LogPanel::LogPanel(QWidget* parent)
    : QWidget(parent), scrollArea_(new QScrollArea(this)), linesView_(new LogLinesView(nullptr)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    applyDarkScrollBars(scrollArea_);
    // The scroll area must not size the column: scrollToLastLine does, from the wrapped rows.
    scrollArea_->setWidgetResizable(false);
    // The view is created without a parent because setWidget makes the scroll area its owner.
    scrollArea_->setWidget(linesView_);
    // A short log does not cover the whole viewport; the viewport fills the rest itself in the
    // panel's colour.
    QPalette palette = scrollArea_->viewport()->palette();
    palette.setColor(QPalette::Window, AppTheme::panel());
    scrollArea_->viewport()->setPalette(palette);
    scrollArea_->viewport()->setAutoFillBackground(true);
    setFixedHeight(static_cast<int>(kLogPanelHeight));
    // The rows wrap at the viewport's width, which the scroll area settles after this panel's
    // own resize (and, for a hidden panel, only once it is shown).
    scrollArea_->viewport()->installEventFilter(this);
}

// Only listens: the event goes on to the base class, so the scroll area still handles its own
// resize. The viewport already has its new width when the event arrives.
bool LogPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize) scrollToLastLine();
    return QWidget::eventFilter(watched, event);
}

const std::vector<std::string>& LogPanel::lines() const {
    return linesView_->lines();
}

const std::vector<QString>& LogPanel::shownRows() const {
    return linesView_->rows();
}

QRectF LogPanel::lineRect(int index) const {
    return linesView_->lineRect(index);
}

void LogPanel::setLines(const std::vector<std::string>& lines) {
    if (!linesView_->setLines(lines)) return;
    scrollToLastLine();
}

// Cuts the height to whole rows so none shows half. With rows of 14 and a spacing of 4, 100
// available gives floor(104 / 18) = 5 rows and 5 * 18 - 4 = 86. The spacing is added first because
// the last row needs none. If not even one row fits, the available height is used, but at least 1.
int LogPanel::visibleHeight(double available) {
    const double pitch = lineHeight() + lineSpacing;
    const double lines = std::max(1.0, std::floor((available + lineSpacing) / pitch));
    return std::max(1, static_cast<int>(std::min(available, std::ceil(lines * pitch - lineSpacing))));
}

void LogPanel::resizeEvent(QResizeEvent*) {
    const double top = 14 + panelHeadingHeight() + 8;
    // The truncated top is used for both the position and the remaining height, so the two agree
    // and the bottom margin of 14 is kept.
    scrollArea_->setGeometry(14, static_cast<int>(top), std::max(1, width() - 28),
                             visibleHeight(height() - static_cast<int>(top) - 14));
    scrollToLastLine();
}

// The order matters: the width decides the rows, the rows decide the column's height, and that
// height decides how far there is to scroll.
void LogPanel::scrollToLastLine() {
    const int viewportWidth = scrollArea_->viewport()->width();
    // At least 1, because the view takes a width of 0 to mean that lines are not wrapped at all.
    linesView_->setWrapWidth(std::max(1, viewportWidth));
    linesView_->resize(std::max(1, viewportWidth),
                       std::max(1, static_cast<int>(linesView_->contentHeight())));
    if (linesView_->lines().empty()) return;
    // The range follows the column's new height; set it here too, since a hidden scroll area
    // hears of the resize only when it is shown.
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    // A column 300 high in a viewport of 86 scrolls from 0 to 214, and 214 shows the last row. The
    // range is set first because setValue clamps to it.
    const int overflow = std::max(0, linesView_->height() - scrollArea_->viewport()->height());
    bar->setRange(0, overflow);
    bar->setValue(overflow);
}

// Paints only the frame and heading; the text is drawn by the lines view inside the scroll area,
// which starts below the heading.
void LogPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background());
    paintPanel(painter, rect());
    paint::drawLabel(painter, {14, 14}, headingFont(), TextColor::primary(), "terminal", "Log",
                     TextColor::primary());
}

}  // namespace tallyforge::ui
