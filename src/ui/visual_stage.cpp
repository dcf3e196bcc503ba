/*
 * Paints the window's stage, either a live display of the running benchmark or a poster of the
 * selected one, with a badge, a temperature strip and a power pill over it. setState stores the
 * new state and decides how much to repaint; paintEvent then draws the chosen layer first and the
 * overlay on top. The live display and the overlay each have a layout function that painting and
 * invalidation share, so both must go through it to agree on positions. Scaled poster fills are
 * cached for the whole process. The spinner runs on a shared tick, registered according to the
 * stage's content and visibility.
 */
#include "ui/visual_stage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResource>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "assets/symbol_icons.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/spinner_tick.h"
#include "look/text_styles.h"
#include "platform/memory_release.h"
#include "ui/dashboard_parts.h"
#include "ui/power_pill.h"

// The poster picture is generated at build time and embedded in this library.
static void initStagePosterResource() {
    // Stands outside the namespace because the macro declares the resource's init function where
    // it is used, and inside a namespace that name would not link. The explicit call is what
    // registers a resource linked in from a static library.
    Q_INIT_RESOURCE(tallyforge_stage_poster);
}

namespace tallyforge::ui {

using namespace look;
using paint::lineHeight;
using paint::qtext;
using paint::textWidth;
using paint::withOpacity;

namespace {
QFont stageTitleFont() {
    return sizedFont(25, {.weight = QFont::Bold, .design = FontDesign::rounded});
}
QFont statusFont() {
    return styledFont(TextStyle::callout, {.weight = QFont::DemiBold});
}
QFont explanationFont() {
    return styledFont(TextStyle::caption);
}

// Side lengths in logical pixels: the live display's icon well, then the icon and the spinner
// inside the badge.
constexpr double kWell = 52;
constexpr double kBadgeIcon = 14;
constexpr double kSpinner = 12;
}  // namespace

// --- the live display -----------------------------------------------------------------------

InlineBenchmarkStageView::Layout InlineBenchmarkStageView::layout(QSizeF size) const {
    // Places the pieces from the top down, with y as the running upper edge and each row as high
    // as its tallest member. Margins are 24 on both sides, so a stage 648 wide gives an inner
    // width of 600. Sizes depend on the texts of the moment, so a new elapsed time can move
    // pieces.
    Layout l;
    const double left = 24;
    const double inner = std::max(1.0, size.width() - 48);
    const InlineStageNumbers shown = numbers();
    double y = 50;

    const QString time = qtext(shown.elapsedText + " / " + shown.targetText);
    // The 20 and 14 are the chip's padding, 10 at each side and 7 above and below; paint puts the
    // text at that same offset.
    const QSizeF chip(20 + textWidth(captionDigits(QFont::DemiBold), time),
                      14 + lineHeight(captionDigits(QFont::DemiBold)));
    const double textHeight = lineHeight(captionSemibold()) + 4 + lineHeight(stageTitleFont());
    const double header = std::max({kWell, textHeight, chip.height()});
    l.iconWell = QRectF(left, y + (header - kWell) / 2, kWell, kWell);
    l.timeChip = QRectF(QPointF(left + inner - chip.width(), y + (header - chip.height()) / 2), chip);
    // With an inner width of 600 the well ends at 76, so the text starts at 90. A chip 100 wide
    // starts at 524 and leaves 524 - 40 - 90 = 394 for the title column. On a very narrow stage
    // the column stops at 1 and never turns negative.
    const double textLeft = l.iconWell.right() + 14;
    // The title column gives way first: 14 px on either side of a gap of at least 12 px.
    const double textWidth_ = std::max(1.0, l.timeChip.left() - 14 - 12 - 14 - textLeft);
    const double textTop = y + (header - textHeight) / 2;
    l.nowTesting = QRectF(textLeft, textTop, textWidth_, lineHeight(captionSemibold()));
    l.title = QRectF(textLeft, l.nowTesting.bottom() + 4, textWidth_, lineHeight(stageTitleFont()));
    y += header + 14;

    const InlineStageNumbers numbers_ = shown;
    // The percent text takes its own width at the right end and the status line gets the rest less
    // a gap of 24; both are then centred on the taller of the two.
    const double percentWidth = textWidth(captionDigits(QFont::DemiBold), qtext(numbers_.percentText));
    const double statusWidth = std::max(1.0, inner - percentWidth - 24);
    const auto status = paint::wrapText(statusFont(), qtext(liveStatusLine(id, std::max(0.0, elapsed))),
                                        statusWidth, 2, 0.82);
    const double row = std::max(status.height, lineHeight(captionDigits(QFont::DemiBold)));
    l.status = QRectF(left, y + (row - status.height) / 2, statusWidth, status.height);
    l.percent =
        QRectF(left + inner - percentWidth, y + (row - lineHeight(captionDigits(QFont::DemiBold))) / 2,
               percentWidth, lineHeight(captionDigits(QFont::DemiBold)));
    y += row + 8;
    l.bar = QRectF(left, y, inner, paint::kProgressBarHeight);
    y += l.bar.height() + 14;
    // Wrapped to the full inner width in at most two lines. Its measured height is the box's
    // height, so paint has to wrap with the same font, width and line count.
    const auto explanation = paint::wrapText(explanationFont(), qtext(runningExplanation(id)), inner, 2);
    l.explanation = QRectF(left, y, inner, explanation.height);
    return l;
}

// An empty dirty region means paint everything, here for the background and below for each piece.
// The region is in the painter's coordinates, the same as rect.
void InlineBenchmarkStageView::paint(QPainter& painter, const QRectF& rect, const QRegion& dirty) const {
    if (dirty.isEmpty()) {
        painter.fillRect(rect, AppTheme::stage());
    } else {
        // Rect by rect: a few short fills stay on this thread, where one fill under a clip of
        // many rows would be handed to the raster engine's thread pool.
        for (const QRect& part : dirty) painter.fillRect(rect.intersected(QRectF(part)), AppTheme::stage());
    }
    const Layout l = layout(rect.size());
    // In the layout's own coordinates, like the pieces it places.
    const QRegion wanted = dirty.translated(-rect.topLeft().toPoint());
    // The margin of 2 takes in antialiased edges and strokes that reach a little past a piece's
    // box.
    const auto needed = [&wanted](const QRectF& piece) {
        return wanted.isEmpty() || wanted.intersects(piece.adjusted(-2, -2, 2, 2).toAlignedRect());
    };
    painter.save();
    painter.translate(rect.topLeft());
    const QColor tint = paint::categoryColor(category(id));
    const InlineStageNumbers shown = numbers();

    if (needed(l.iconWell)) {
        paint::box(painter, l.iconWell, AppTheme::iconWell(), AppTheme::rowBorder());
        assets::drawSymbol(painter, l.iconWell, icon(id), tint, 24);
    }
    if (needed(l.nowTesting))
        paint::drawLine(painter, l.nowTesting.topLeft(), l.nowTesting.width(), captionSemibold(), tint,
                        "Now testing");
    if (needed(l.title)) {
        const QString name = qtext(title(id));
        // A long name gets a smaller font. The lines below keep the baseline of the full-size
        // font: with an ascent of 24 for that and 20 for the smaller one, the text's top moves
        // down by 4.
        const QFont titleFont = paint::shrunkToFit(stageTitleFont(), name, l.title.width(), 0.72);
        const double baseline = l.title.top() + paint::ascent(stageTitleFont());
        painter.setFont(titleFont);
        painter.setPen(TextColor::primary());
        paint::drawLine(painter, {l.title.left(), baseline - paint::ascent(titleFont)}, l.title.width(),
                        titleFont, TextColor::primary(), name);
    }

    if (needed(l.timeChip)) {
        paint::box(painter, l.timeChip, AppTheme::row(), AppTheme::rowBorder());
        // The layout left exactly the measured text width between the paddings; the extra 1 keeps
        // rounding from making the text too wide for its line.
        paint::drawLine(painter, {l.timeChip.left() + 10, l.timeChip.top() + 7}, l.timeChip.width() - 20 + 1,
                        captionDigits(QFont::DemiBold), TextColor::secondary(),
                        qtext(shown.elapsedText + " / " + shown.targetText));
    }

    if (needed(l.status)) {
        // Negative elapsed times count as 0 here as in layout. Text, font, width and line limit
        // must match the ones used there, or the lines would not fit the height that was reserved.
        const QString status = qtext(liveStatusLine(id, std::max(0.0, elapsed)));
        paint::drawWrapped(painter, l.status,
                           paint::wrapText(statusFont(), status, l.status.width(), 2, 0.82),
                           TextColor::primary(), status, 2);
    }
    if (needed(l.percent))
        paint::drawLine(painter, l.percent.topLeft(), l.percent.width() + 1, captionDigits(QFont::DemiBold),
                        TextColor::secondary(), qtext(shown.percentText));
    if (needed(l.bar)) paint::progressBar(painter, l.bar, shown.progress, tint);
    if (needed(l.explanation)) {
        const QString explanation = qtext(runningExplanation(id));
        paint::drawWrapped(painter, l.explanation,
                           paint::wrapText(explanationFont(), explanation, l.explanation.width(), 2),
                           TextColor::secondary(), explanation, 2);
    }
    painter.restore();
}

// --- the poster -----------------------------------------------------------------------------

std::optional<QImage> BenchmarkPosterView::posterImage() {
    // Comes before the picture is opened, since the path resolves only once the resource is
    // registered.
    initStagePosterResource();
    const QString path = QStringLiteral(":/tallyforge/artwork/StagePoster.png");
    QImage picture(path);
    // A path that is not found and data that cannot be decoded both end up here as a null picture.
    if (picture.isNull()) return std::nullopt;
    // The compressed picture is read only to decode it (once, or after a resize): its pages in
    // the executable need not stay resident beside the decoded copy.
    if (const QResource stored(path);
        stored.isValid() && stored.compressionAlgorithm() == QResource::NoCompression)
        releaseReadOnlyPages(stored.data(), static_cast<std::size_t>(stored.size()));
    return picture;
}

namespace {

// The decoded picture (2000 x 720, 5.8 MB) is held only while fills are being made (a stage
// being resized asks for one per frame, a few tens of milliseconds apart) and let go a quarter
// second after the last, so an idle window keeps just the fill it shows.
class PosterSource {
public:
    // Decodes on first use and restarts the hold timer on each call: with calls at 0, 30 and 60 ms
    // the picture goes at 310 ms. The returned reference is to the member the timer empties, so
    // use it before going back to the event loop and do not keep it.
    const std::optional<QImage>& acquire() {
        if (!loaded_) {
            image_ = BenchmarkPosterView::posterImage();
            // Kept apart from image_ so that a failed decode also counts as loaded and is not
            // tried again within the hold time.
            loaded_ = true;
        }
        // The timer needs an application object to live under; without one none is made and the
        // picture stays held.
        if (!release_ && QCoreApplication::instance()) {
            release_ = new QTimer(QCoreApplication::instance());
            release_->setSingleShot(true);
            release_->setInterval(kHoldMs);
            QObject::connect(release_, &QTimer::timeout, release_, [this] {
                image_.reset();
                loaded_ = false;
            });
        }
        if (release_) release_->start();
        return image_;
    }

private:
    static constexpr int kHoldMs = 250;
    std::optional<QImage> image_;
    bool loaded_ = false;
    QTimer* release_ = nullptr;
};

}  // namespace

// Gives the poster scaled and cropped to cover size, or a null pixmap for an empty size or a
// picture that will not load. The cache has one entry, keyed by size and pixel ratio, so two
// stages of different sizes would take turns replacing it. The statics have no lock: call it from
// the GUI thread, as QPixmap requires anyway.
QPixmap BenchmarkPosterView::posterFill(QSize size, qreal devicePixelRatio) {
    static PosterSource source;
    static QPixmap cached;
    static QSize cachedSize;
    static qreal cachedRatio = 0;
    static bool missing = false;
    if (missing || size.isEmpty()) return {};
    if (cachedSize == size && cachedRatio == devicePixelRatio && !cached.isNull()) return cached;
    const auto& image = source.acquire();
    if (!image) {
        // Remembered for the life of the process, so a missing picture costs one attempt and not
        // one per paint.
        missing = true;
        return {};
    }
    // Works in device pixels. A fill of 800 x 400 at ratio 2 needs 1600 x 800; the 2000 x 720
    // picture grows to 2222 x 800 to cover that, and the crop then starts at x = 311, y = 0,
    // cutting both sides evenly.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    const QImage scaled = image->scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2,
                     pixels.width(), pixels.height());
    cached = QPixmap::fromImage(scaled.copy(crop));
    // Marks the pixmap as high resolution, so it draws at the logical size asked for and not at
    // its pixel count.
    cached.setDevicePixelRatio(devicePixelRatio);
    cachedSize = size;
    cachedRatio = devicePixelRatio;
    return cached;
}

namespace {
QFont posterLabelFont() {
    return captionSemibold();
}
constexpr double kPosterIcon = 48;
}  // namespace

// Size and place of the box behind icon and label, centred on the stage. A label 90 wide makes it
// 36 + 90 = 126 wide, and a stage of 800 puts it at x = 337. Rounding keeps the corner on whole
// logical pixels. The height adds up the 14 and 10 offsets that paint uses, so change them
// together.
QRectF BenchmarkPosterView::captionTag(QSizeF size) const {
    const QString label = qtext(stageContent(id, false).posterLabel);
    const double width = 36 + std::max(kPosterIcon, textWidth(posterLabelFont(), label));
    const double height = 28 + kPosterIcon + 10 + lineHeight(posterLabelFont());
    return {std::round((size.width() - width) / 2), std::round((size.height() - height) / 2), width, height};
}

void BenchmarkPosterView::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setClipRect(rect);
    // The ratio comes from the device being painted on, so moving to a screen with another scale
    // produces a new fill.
    const QPixmap fill = posterFill(rect.size().toSize(), painter.device()->devicePixelRatioF());
    if (fill.isNull()) {
        painter.fillRect(rect, AppTheme::stage());
    } else {
        painter.drawPixmap(rect.topLeft(), fill);
    }
    // Darkens whichever background was drawn, so the tag and its pale label stand out from it.
    painter.fillRect(rect, withOpacity(Qt::black, 0.34));
    const QRectF tag = captionTag(rect.size()).translated(rect.topLeft());
    paint::box(painter, tag, withOpacity(Qt::black, 0.28), AppTheme::border());
    const QColor tint = paint::categoryColor(category(id));
    assets::drawSymbol(painter,
                       QRectF(tag.center().x() - kPosterIcon / 2, tag.top() + 14, kPosterIcon, kPosterIcon),
                       icon(id), tint, kPosterIcon);
    const QString label = qtext(stageContent(id, false).posterLabel);
    // Measured again to centre the label, since the tag is at least as wide as the icon and a
    // short label does not fill it.
    const double labelWidth = textWidth(posterLabelFont(), label);
    paint::drawLine(painter, {tag.center().x() - labelWidth / 2, tag.top() + 14 + kPosterIcon + 10},
                    labelWidth + 1, posterLabelFont(), withOpacity(Qt::white, 0.72), label);
    painter.restore();
}

// --- the stage ------------------------------------------------------------------------------

VisualStage::VisualStage(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // dirty region itself, which the layer drawn first does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&SpinnerTick::shared(), &SpinnerTick::ticked, this, [this] {
        if (!SpinnerTick::shared().isTurning(this)) return;
        // The spinner's place is worked out from the current state and size at each tick; a badge
        // without a spinner has none and nothing is repainted.
        if (const auto spinner = overlay(state_, size()).spinner)
            update(spinner->toAlignedRect().adjusted(-1, -1, 1, 1));
    });
}

// Repaints nothing for an equal state, a few places for a clock tick, and the whole stage for any
// other change. state_ is replaced before anything else is called, because updateSpinnerTimer and
// content() answer from it.
void VisualStage::setState(const VisualStageState& state) {
    if (state == state_) return;
    const VisualStageState before = state_;
    state_ = state;
    updateSpinnerTimer();
    // The old state with the new clock values put in: if that equals the new state, nothing but
    // elapsed, target and progress differs.
    VisualStageState clockless = before;
    clockless.elapsed = state.elapsed;
    clockless.target = state.target;
    clockless.progress = state.progress;
    if (clockless == state) {
        // A clock tick: the poster shows no clock at all, the live display only in four places.
        if (content().layer == StageLayer::poster) return;
        const auto l =
            InlineBenchmarkStageView{state.selectedID, state.elapsed, state.target, state.progress}.layout(
                QSizeF(size()));
        const auto lb =
            InlineBenchmarkStageView{before.selectedID, before.elapsed, before.target, before.progress}
                .layout(QSizeF(size()));
        // Takes the old and new places of the changing texts together. When the time gains a digit
        // the chip grows to the left, and when it loses one the pixels of the wider old chip must
        // be painted over.
        QRegion dirty;
        for (const QRectF& r : {l.timeChip, lb.timeChip, l.status, lb.status, l.percent, lb.percent, l.bar}) {
            dirty += r.toAlignedRect().adjusted(-2, -2, 2, 2);
        }
        update(dirty);
        return;
    }
    update();
}

bool VisualStage::event(QEvent* event) {
    // Paints and timer ticks pass here too: measure the overlay only for a tooltip.
    if (event->type() == QEvent::ToolTip) {
        // The overlay has no power frame when the pill did not fit, so the optional passed here
        // may be empty.
        return answerTooltip(this, event, overlay(state_, QSizeF(size())).power,
                             PowerPill{state_.power, true}.tooltip());
    }
    return QWidget::event(event);
}

void VisualStage::showEvent(QShowEvent*) {
    // Qt has already updated the visible flag when it sends the event for a show or hide, so
    // isVisible() gives the new answer here and in hideEvent, and a hidden stage stops asking for
    // repaints.
    updateSpinnerTimer();
}

void VisualStage::hideEvent(QHideEvent*) {
    updateSpinnerTimer();
}

void VisualStage::updateSpinnerTimer() {
    // The spinner steps with the window's other spinners, repainting its own few pixels only.
    SpinnerTick::shared().setTurning(this, content().spinner && isVisible());
}

// Places the badge at the top left and the strip at the top right, centred on a common row that
// starts 14 from the top. It works from its arguments alone, so the painting, the spinner's
// repaint and the tooltip find the same places.
VisualStage::Overlay VisualStage::overlay(const VisualStageState& state, QSizeF size) {
    Overlay o;
    const StageContent content = stageContent(state.selectedID, state.isRunning);
    const QFont label = captionSemibold();
    const QString text = qtext(content.badgeLabel);
    const double inner = std::max({kBadgeIcon, lineHeight(label), content.spinner ? kSpinner : 0.0});
    // The 24 is 12 of padding at each end. A label 100 wide gives 24 + 14 + 10 + 100 = 148, and a
    // spinner adds 22 for 170, so the badge then ends at x = 184.
    double width = 24 + kBadgeIcon + 10 + textWidth(label, text);
    if (content.spinner) width += 10 + kSpinner;
    const QSizeF strip = TemperatureStrip{state.temperature, true}.size();
    const double badgeHeight = 16 + inner;
    const double row = std::max(badgeHeight, strip.height());
    o.badge = QRectF(14, 14 + (row - badgeHeight) / 2, width, badgeHeight);
    const double middle = o.badge.center().y();
    o.badgeIcon = QRectF(o.badge.left() + 12, middle - kBadgeIcon / 2, kBadgeIcon, kBadgeIcon);
    o.badgeLabel = QRectF(o.badgeIcon.right() + 10, middle - lineHeight(label) / 2, textWidth(label, text),
                          lineHeight(label));
    if (content.spinner)
        o.spinner = QRectF(o.badgeLabel.right() + 10, middle - kSpinner / 2, kSpinner, kSpinner);
    o.strip = QRectF(QPointF(size.width() - 14 - strip.width(), 14 + (row - strip.height()) / 2), strip);
    const QSizeF power = PowerPill{state.power, true}.size();
    const QRectF powerFrame(QPointF(o.strip.left() - 6 - power.width(), 14 + (row - power.height()) / 2),
                            power);
    // The pill shows only if it clears the badge by 14. With a badge ending at 184, a strip 120
    // wide and a pill 90 wide, a stage of 500 puts the pill at 270 and shows it; at 420 it would
    // start at 190, short of 198, and is left out.
    if (powerFrame.left() >= o.badge.right() + 14) o.power = powerFrame;
    return o;
}

void VisualStage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF bounds = rect();
    // The spinner and the clock repaint a few small places several times a second: draw only
    // what meets them.
    const QRegion& dirty = event->region();
    const auto needed = [&dirty](const QRectF& piece) {
        return dirty.intersects(piece.adjusted(-2, -2, 2, 2).toAlignedRect());
    };
    painter.setClipRect(bounds);
    // The live display takes the dirty region and skips what lies outside; the poster is issued
    // whole and relies on Qt's clip to the region.
    const StageContent shown = content();
    if (shown.layer == StageLayer::inlineStage) {
        InlineBenchmarkStageView{state_.selectedID, state_.elapsed, state_.target, state_.progress}.paint(
            painter, bounds, dirty);
    } else {
        BenchmarkPosterView{state_.selectedID}.paint(painter, bounds);
    }

    // Comes after the layer, whose background covers these places too; each piece that meets the
    // dirty region has to be drawn again.
    const Overlay o = overlay(state_, bounds.size());
    if (needed(o.badge)) paint::box(painter, o.badge, withOpacity(Qt::black, 0.38), AppTheme::border());
    if (needed(o.badgeIcon))
        assets::drawSymbol(painter, o.badgeIcon, shown.badgeIcon,
                           paint::categoryColor(category(state_.selectedID)), kBadgeIcon);
    if (dirty.intersects(o.badgeLabel.toAlignedRect()))  // text stays inside its line box
        paint::drawLine(painter, o.badgeLabel.topLeft(), o.badgeLabel.width() + 1, captionSemibold(),
                        TextColor::primary(), qtext(shown.badgeLabel));
    if (o.spinner && needed(*o.spinner)) {
        // The angle comes from the wall clock, one turn a second: 250 ms into a second is a phase
        // of 0.25. No step count is kept, so a late or dropped tick does not slow the spinner
        // down.
        const double phase = static_cast<double>(QDateTime::currentMSecsSinceEpoch() % 1000) / 1000.0;
        paint::spinner(painter, *o.spinner, phase, TextColor::primary());
    }
    if (needed(o.strip)) TemperatureStrip{state_.temperature, true}.paint(painter, o.strip.topLeft());
    if (o.power && needed(*o.power)) PowerPill{state_.power, true}.paint(painter, o.power->topLeft());
    // Last, so that neither the layer nor the overlay covers the border.
    paint::outline(painter, bounds, AppTheme::border());
}

}  // namespace tallyforge::ui
