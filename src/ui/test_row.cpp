/*
 * Draws one benchmark's row in the sidebar and turns clicks, menu choices and tooltip requests on
 * it into offers of that result's timeline. updateFromState reduces a row state to the few values
 * kept here, and painting, hit testing and the spinner's repaint work from those values. Each of
 * them asks testRowGeometry afresh with the same status, size and timeline flag, so the link
 * answers where it is drawn. The spinner's phase advances on a tick shared with other views, and
 * only while this row is registered as turning.
 */
#include "ui/test_row.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <cmath>

#include "assets/symbol_icons.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/spinner_tick.h"
#include "look/text_styles.h"
#include "model/text_rules.h"

namespace tallyforge::ui {

using namespace look;
using paint::categoryColor;
using paint::lineHeight;
using paint::qtext;
using paint::textWidth;
using paint::withOpacity;
namespace {

// Lengths are in the widget's logical pixels. Across the row 3 + 10 + 28 + 10 puts the left edge
// of the title and subtitle at x = 51.
constexpr double accentWidth = 3;
constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 8;
constexpr double spacing = 10;
constexpr double wellSide = 28;
constexpr double columnSpacing = 2;
constexpr double statusGap = 8;
constexpr double spinnerSide = 18;
constexpr double statusIconPixels = 13;
constexpr int spinnerSpokes = 8;

QFont titleFont() {
    return sizedFont(13, {.weight = QFont::DemiBold});
}
QFont subtitleFont() {
    return styledFont(TextStyle::caption2);
}
// statusWidth measures with this font and paintStatus draws with it, both by the same kind; a
// weight changed in one place alone would leave the score wider or narrower than its box.
QFont statusFont(RowStatusKind kind) {
    return styledFont(
        TextStyle::caption2,
        {.weight = kind == RowStatusKind::score ? QFont::DemiBold : QFont::Normal, .monospacedDigits = true});
}

constexpr double linkIconPixels = 11;
constexpr double linkIconGap = 3;

QString linkText() {
    return QStringLiteral("Timeline");
}

// Rounded up so the text's fraction of a pixel stays inside the link's box; paintEvent takes the
// icon and its gap off the left again to place the text.
double linkWidth() {
    return linkIconPixels + linkIconGap + std::ceil(textWidth(subtitleFont(), linkText()));
}

// At least the spinner's height, whatever the status is, so a row does not change height when its
// run starts or ends.
double titleLineHeight() {
    return std::max(lineHeight(titleFont()), spinnerSide);
}

// The title gets what this leaves, so a long score shortens the title and an icon, 14 wide, gives
// it more room.
double statusWidth(const RowStatus& status) {
    switch (status.kind) {
        case RowStatusKind::duration:
        case RowStatusKind::score:
            return std::ceil(textWidth(statusFont(status.kind), status.text));
        case RowStatusKind::spinner:
            return spinnerSide;
        case RowStatusKind::skipped:
        case RowStatusKind::failed:
            return statusIconPixels + 1;
    }
    // Reached only by a value outside the enum, since every kind returns above.
    return 0;
}

}  // namespace

// Turns a run state into what the status view shows. Text is set for duration and score alone; the
// other kinds are drawn from the kind itself.
RowStatus rowStatus(BenchmarkID id, const BenchmarkRowState& row) {
    switch (row.state) {
        case TestRunState::idle:
            return {RowStatusKind::duration, QString::number(targetSecondsPerPass(id)) + "s"};
        case TestRunState::running:
            return {RowStatusKind::spinner, {}};
        // A run can be done with no outcome to score; the row then says "ok" in the score's style.
        case TestRunState::done:
            return {RowStatusKind::score, row.outcome ? QString::fromStdString(scoreText(row.outcome->score))
                                                      : QStringLiteral("ok")};
        case TestRunState::skipped:
            return {RowStatusKind::skipped, {}};
        case TestRunState::failed:
            return {RowStatusKind::failed, {}};
    }
    return {};
}

// The text column or the icon well, whichever is taller, with 8 above and 8 below. It does not
// depend on the benchmark or its state, so all rows come out equally high.
double testRowHeight() {
    const double column = titleLineHeight() + columnSpacing + lineHeight(subtitleFont());
    return std::ceil(std::max(column, wellSide) + 2 * verticalPadding);
}

// Lays out from both ends: the icon well from the left, the status from the right, and the title
// in between. In a row 240 wide a spinner takes x 212 to 230, and after the gap of 8 the title
// runs from 51 to 204, 153 wide. In a very narrow row title and subtitle shrink to zero width,
// never below.
TestRowGeometry testRowGeometry(BenchmarkID, const RowStatus& status, QSizeF size, bool timelineLink) {
    TestRowGeometry g;
    g.accentBar = QRectF(0, 0, accentWidth, size.height());
    const double left = accentWidth + horizontalPadding;
    const double right = size.width() - horizontalPadding;
    const double middle = size.height() / 2;
    g.iconWell = QRectF(left, middle - wellSide / 2, wellSide, wellSide);
    const double columnLeft = g.iconWell.right() + spacing;
    const double columnHeight = titleLineHeight() + columnSpacing + lineHeight(subtitleFont());
    const double top = middle - columnHeight / 2;
    const double width = statusWidth(status);
    g.status = QRectF(right - width, top, width, titleLineHeight());
    g.title =
        QRectF(columnLeft, top, std::max(0.0, g.status.left() - statusGap - columnLeft), titleLineHeight());
    const double subtitleTop = top + titleLineHeight() + columnSpacing;
    double subtitleRight = right;
    // Without the link the subtitle runs to the right padding; with it, the subtitle ends 8 before
    // the link.
    if (timelineLink) {
        const double width = linkWidth();
        g.timelineLink = QRectF(right - width, subtitleTop, width, lineHeight(subtitleFont()));
        subtitleRight = std::max(columnLeft, g.timelineLink->left() - statusGap);
    }
    g.subtitle = QRectF(columnLeft, subtitleTop, std::max(0.0, subtitleRight - columnLeft),
                        lineHeight(subtitleFont()));
    return g;
}

TestRow::TestRow(BenchmarkID id, QWidget* parent)
    : QAbstractButton(parent), id_(id), status_(rowStatus(id, {})) {
    setObjectName(QStringLiteral("row.") + qtext(rawValue(id)));
    // Tab reaches the row but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(qtext(title(id)));
    setAccessibleDescription(status_.text);
    setMouseTracking(true);  // for the link's pointing hand
    connect(&SpinnerTick::shared(), &SpinnerTick::ticked, this, [this] {
        // The tick is shared, so it arrives here for other views' spinners too; a row that is not
        // turning must neither step nor repaint.
        if (!SpinnerTick::shared().isTurning(this)) return;
        spinnerPhase_ = (spinnerPhase_ + 1) % spinnerSpokes;
        const auto g = testRowGeometry(id_, status_, size(), timeline_);
        // One pixel more on each side takes in the antialiased edges of the spokes.
        update(g.status.toAlignedRect().adjusted(-1, -1, 1, 1));
    });
}

TestRow::~TestRow() = default;

QSize TestRow::sizeHint() const {
    return {240, static_cast<int>(testRowHeight())};
}

QSize TestRow::minimumSizeHint() const {
    return {120, static_cast<int>(testRowHeight())};
}

void TestRow::updateFromState(const BenchmarkRowState& row, bool selected, bool hasTimeline) {
    const RowStatus status = rowStatus(id_, row);
    // A timeline counts only for a done row: when a benchmark runs again the link goes away, even
    // if the caller still passes true.
    const bool timeline = hasTimeline && row.state == TestRunState::done;
    if (status == status_ && selected == selected_ && timeline == timeline_) return;
    status_ = status;
    selected_ = selected;
    timeline_ = timeline;
    // The pointer may be resting on the link as it disappears; without this the hand would stay
    // until the next mouse move.
    if (!timeline_) unsetCursor();
    setAccessibleDescription(timeline_
                                 ? status_.text + QStringLiteral("; timeline on double click or the menu key")
                                 : status_.text);
    // Set after status_ is stored, and on every change, so leaving the running state also ends the
    // turning.
    SpinnerTick::shared().setTurning(this, status_.kind == RowStatusKind::spinner);
    update();
}

// Background and outline are issued in full, and Qt clips them to the dirty region; the pieces
// above them are skipped when they lie outside it, which saves shaping text for each spinner step.
void TestRow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The spinner repaints its own few pixels ten times a second: lay out only what meets them.
    const QRegion& dirty = event->region();
    // Text stays inside its line box; the subtitle's box starts two points below the status.
    const auto needed = [&dirty](const QRectF& piece) { return dirty.intersects(piece.toAlignedRect()); };
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor accent = categoryColor(category(id_));
    const TestRowGeometry g = testRowGeometry(id_, status_, size(), timeline_);

    painter.fillRect(rect(), selected_ ? AppTheme::selected() : AppTheme::row());
    paint::outline(painter, rect(), selected_ ? withOpacity(accent, 0.34) : AppTheme::rowBorder());
    // Painted after the outline, so the bar covers the outline's left edge on a selected row.
    if (selected_) painter.fillRect(g.accentBar, accent);

    if (needed(g.iconWell)) {
        painter.fillRect(g.iconWell, AppTheme::iconWell());
        assets::drawSymbol(painter, g.iconWell, tallyforge::icon(id_), accent, 16);
    }
    if (needed(g.title))
        paint::drawFittedLine(painter, g.title, qtext(title(id_)), titleFont(), TextColor::primary(), 0.82);
    if (needed(g.subtitle))
        paint::drawFittedLine(painter, g.subtitle, qtext(subtitle(id_)), subtitleFont(),
                              TextColor::secondary());
    if (needed(g.status)) paintStatus(painter, g.status);
    if (g.timelineLink && needed(*g.timelineLink)) {
        const QRectF link = *g.timelineLink;
        const QColor tint = SystemColor::cyan();
        assets::drawSymbol(painter, QRectF(link.left(), link.top(), linkIconPixels, link.height()),
                           "waveform.path.ecg", tint, linkIconPixels);
        paint::drawFittedLine(painter, link.adjusted(linkIconPixels + linkIconGap, 0, 0, 0), linkText(),
                              subtitleFont(), tint, 1.0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

namespace {

// The link's reach: its line, a few points taller, so it is not a target for a steady hand only.
bool onLink(const TestRowGeometry& g, QPointF position) {
    // Without a link this is false at any position.
    return g.timelineLink && g.timelineLink->adjusted(-4, -4, 4, 4).contains(position);
}

}  // namespace

void TestRow::mouseReleaseEvent(QMouseEvent* event) {
    // Decided before the base class handles the release: that emits the click, and a slot may call
    // updateFromState and change the status or the timeline flag the geometry depends on.
    const bool link = event->button() == Qt::LeftButton && timeline_ &&
                      onLink(testRowGeometry(id_, status_, size(), timeline_), event->position());
    QAbstractButton::mouseReleaseEvent(event);  // selects the row, as any click on it
    if (link) emit timelineRequested(id_);
}

void TestRow::mouseMoveEvent(QMouseEvent* event) {
    // The hand over the link says it does more than select the row.
    const bool link =
        timeline_ && onLink(testRowGeometry(id_, status_, size(), timeline_), event->position());
    // The cursor's own shape serves as the memory of the last answer, so it is set only on
    // crossing the link's edge.
    if (link != (cursor().shape() == Qt::PointingHandCursor)) {
        if (link) {
            setCursor(Qt::PointingHandCursor);
        } else {
            unsetCursor();
        }
    }
    QAbstractButton::mouseMoveEvent(event);
}

void TestRow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Anywhere on the face counts, not just the link. The base class would treat the double click
    // as another press, so it is left out here.
    if (timeline_ && event->button() == Qt::LeftButton) {
        emit timelineRequested(id_);
        event->accept();
        return;
    }
    QAbstractButton::mouseDoubleClickEvent(event);
}

void TestRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* show = menu.addAction(QStringLiteral("Show Timeline…"));
    show->setEnabled(timeline_);
    // The menu key has no pointer position worth using, so the menu opens at the row's middle, x =
    // 120 for a row 240 wide.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : mapToGlobal(QPoint(width() / 2, height() / 2));
    // exec blocks until the menu closes and gives null when it is dismissed, which never equals
    // the action; a disabled action cannot be chosen.
    if (menu.exec(at) == show) emit timelineRequested(id_);
}

bool TestRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (timeline_ && onLink(testRowGeometry(id_, status_, size(), timeline_), help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Show this result over time"), this);
        } else {
            QToolTip::hideText();
        }
        // Handled in both cases, so the tooltip event does not go on to the parent.
        return true;
    }
    return QAbstractButton::event(event);
}

void TestRow::paintStatus(QPainter& painter, const QRectF& box) {
    switch (status_.kind) {
        case RowStatusKind::duration:
            paint::drawFittedLine(painter, box, status_.text, statusFont(status_.kind), TextColor::tertiary(),
                                  1.0, Qt::AlignRight | Qt::AlignVCenter);
            break;
        case RowStatusKind::score:
            paint::drawFittedLine(painter, box, status_.text, statusFont(status_.kind), SystemColor::green(),
                                  1.0, Qt::AlignRight | Qt::AlignVCenter);
            break;
        case RowStatusKind::skipped:
            assets::drawSymbol(painter, box, "minus.circle", SystemColor::yellow(), statusIconPixels);
            break;
        case RowStatusKind::failed:
            assets::drawSymbol(painter, box, "exclamationmark.triangle", SystemColor::red(),
                               statusIconPixels);
            break;
        case RowStatusKind::spinner: {
            // The smallest indeterminate spinner: spokes fading behind the turning one.
            painter.save();
            const QPointF centre = box.center();
            const double outer = 6.5;
            const double inner = 3.2;
            for (int spoke = 0; spoke < spinnerSpokes; ++spoke) {
                // Steps since the bright spoke stood here. At phase 3, spoke 3 has age 0 and full
                // opacity, spoke 2 age 1 and 0.89, spoke 4 age 7 and 0.23. Adding the spoke count
                // first keeps the remainder from going negative.
                const int age = (spinnerPhase_ - spoke + spinnerSpokes) % spinnerSpokes;
                // The quarter turn back puts spoke 0 at the top; since y grows downwards, higher
                // spokes follow clockwise, spoke 2 pointing right.
                const double angle = 2 * M_PI * spoke / spinnerSpokes - M_PI / 2;
                QPen pen(withOpacity(TextColor::primary(), 1.0 - 0.11 * age));
                pen.setWidthF(1.6);
                pen.setCapStyle(Qt::RoundCap);
                painter.setPen(pen);
                painter.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * inner,
                                 centre + QPointF(std::cos(angle), std::sin(angle)) * outer);
            }
            painter.restore();
            break;
        }
    }
}

}  // namespace tallyforge::ui
