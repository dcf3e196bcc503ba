/*
 * Shows the selected benchmark's title and subtitle as painted text beside two real buttons that
 * start runs. Clicks go straight to the store; the answer comes back through the observer, which
 * calls updateFromState to enable or disable the buttons and to repaint when the selection has
 * changed. The row layout places the buttons, and paintEvent draws the text in the space to their
 * left.
 */
#include "ui/header_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "ui/control_button.h"
#include "ui/store_observer.h"

namespace tallyforge::ui {

using namespace look;
using paint::lineHeight;
using paint::qtext;
namespace {

constexpr double titleSpacing = 5;
constexpr int buttonSpacing = 8;

QFont headerTitleFont() {
    return sizedFont(30, {.weight = QFont::Bold, .design = FontDesign::rounded});
}
QFont headerSubtitleFont() {
    return styledFont(TextStyle::body);
}
// Both sizeHint and paintEvent use this sum, so the height asked for is the height the two lines
// are drawn in.
double columnHeight() {
    return lineHeight(headerTitleFont()) + titleSpacing + lineHeight(headerSubtitleFont());
}

}  // namespace

// The buttons are created without a parent and get this widget as theirs when the layout takes
// them. shown_ starts as the current selection, so the first updateFromState needs no repaint for
// it.
HeaderView::HeaderView(BenchmarkStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      run_(new ControlButton("play.fill", QStringLiteral("Run"), true)),
      all_(new IconButton("arrow.clockwise", QStringLiteral("All"), SystemColor::cyan())),
      shown_(store.selectedID()) {
    setObjectName(QStringLiteral("header"));
    run_->setObjectName(QStringLiteral("headerRun"));
    all_->setObjectName(QStringLiteral("headerAll"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The title column is painted; the buttons sit at the trailing end, centred vertically.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(buttonSpacing);
    // The stretch pushes the buttons to the right and keeps the left side free for the painted
    // text.
    row->addStretch(1);
    row->addWidget(run_, 0, Qt::AlignVCenter);
    row->addWidget(all_, 0, Qt::AlignVCenter);

    connect(run_, &QAbstractButton::clicked, this, [this] { store_.runSelected(); });
    connect(all_, &QAbstractButton::clicked, this, [this] { store_.runAll(); });
    // Other changes, such as clock ticks, are skipped here because updateFromState reads only the
    // selection and whether a run is active.
    observer_ = std::make_unique<StoreObserver>(store, [this](StoreChange change) {
        if (change == StoreChange::selection || change == StoreChange::runActive ||
            change == StoreChange::runningID)
            updateFromState();
    });
    updateFromState();
}

HeaderView::~HeaderView() = default;

QSize HeaderView::sizeHint() const {
    // Rounded up so the text is not cut, and at least 32 high.
    return {560, static_cast<int>(std::ceil(std::max(columnHeight(), 32.0)))};
}

QSize HeaderView::minimumSizeHint() const {
    return {200, sizeHint().height()};
}

void HeaderView::updateFromState() {
    const bool active = store_.isRunActive();
    // Both buttons are off during any run, not just a run of the selected benchmark.
    run_->setEnabled(!active);
    all_->setEnabled(!active);
    const BenchmarkID selected = store_.selectedID();
    if (selected != shown_) {
        shown_ = selected;
        update();
    }
    setAccessibleName(qtext(title(shown_)));
}

void HeaderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The column takes what the buttons leave, less a minimal gap.
    const double right = run_->geometry().left() - 12;
    // The two lines are centred as one block. The right edge comes from the Run button's geometry,
    // so it follows the layout's latest placement.
    const double top = (height() - columnHeight()) / 2;
    const double titleHeight = lineHeight(headerTitleFont());
    paint::drawFittedLine(painter, QRectF(0, top, right, titleHeight), qtext(title(shown_)),
                          headerTitleFont(), TextColor::primary(), 0.7);
    paint::drawFittedLine(
        painter, QRectF(0, top + titleHeight + titleSpacing, right, lineHeight(headerSubtitleFont())),
        qtext(subtitle(shown_)), headerSubtitleFont(), TextColor::secondary(), 0.85);
}

}  // namespace tallyforge::ui
