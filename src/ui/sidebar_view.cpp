/*
 * Builds the sidebar column once and then keeps it in step with the benchmark store. Button clicks
 * go to the store, and its changes come back through observer_ to updateFromState(), which
 * refreshes the buttons, the accuracy box, the gauge and the category sections; the click handlers
 * change no widget themselves. The store is held by reference and must outlive the view, because
 * destroying observer_ unregisters from it.
 */
#include "ui/sidebar_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "assets/app_icon.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "probes/system_snapshot.h"
#include "ui/accuracy_mode_box.h"
#include "ui/category_section.h"
#include "ui/control_button.h"
#include "ui/score_gauge.h"
#include "ui/scroll_bar_look.h"
#include "ui/store_observer.h"
#include "ui/test_row.h"

namespace tallyforge::ui {

using namespace look;
using paint::lineHeight;

QString buildSubtitle() {
    const std::string_view set = SystemSnapshot::instructionSetText(SystemSnapshot::kBuildArchitecture);
    // The size is passed along because a std::string_view need not end in a null.
    return QStringLiteral("Linux \u2022 ") +
           QString::fromUtf8(set.data(), static_cast<qsizetype>(set.size()));
}
namespace {

constexpr double iconSide = 48;
constexpr double headerSpacing = 12;
constexpr double titleSpacing = 2;

QFont appTitleFont() {
    return sizedFont(24, {.weight = QFont::Bold, .design = FontDesign::rounded});
}
QFont appSubtitleFont() {
    return styledFont(TextStyle::caption);
}

// The app icon beside its name.
class SidebarHeader final : public QWidget {
public:
    explicit SidebarHeader(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {220, static_cast<int>(iconSide)}; }
    QSize minimumSizeHint() const override { return {120, static_cast<int>(iconSide)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        assets::paintAppIcon(painter, QRectF(0, (height() - iconSide) / 2, iconSide, iconSide));
        const double left = iconSide + headerSpacing;
        const double titleHeight = lineHeight(appTitleFont());
        const double subtitleHeight = lineHeight(appSubtitleFont());
        // Title, gap and subtitle are centred as one block: in a height of 48 with lines of 29 and
        // 15, (48 - 29 - 2 - 15) / 2 = 1 is left above the title.
        const double top = (height() - titleHeight - titleSpacing - subtitleHeight) / 2;
        paint::drawFittedLine(painter, QRectF(left, top, width() - left, titleHeight),
                              QStringLiteral("Tallyforge"), appTitleFont(), TextColor::primary());
        paint::drawFittedLine(painter,
                              QRectF(left, top + titleHeight + titleSpacing, width() - left, subtitleHeight),
                              buildSubtitle(), appSubtitleFont(), TextColor::secondary(), 0.85);
    }
};

// A panel box with 12 points of padding around the gauge.
class ScoreBox final : public QWidget {
public:
    ScoreBox(ScoreGauge* gauge, QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        column->addWidget(gauge);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::panel());
        paint::outline(painter, rect(), AppTheme::border());
    }
};

// A slim bar in the dark palette.
ScrollBarLook slimBar() {
    ScrollBarLook look;
    look.width = 8;
    look.handle = QColor(255, 255, 255, 60);
    look.minimumHandleLength = 24;
    look.handleRadius = 3;
    look.handleMargin = 1;
    return look;
}

}  // namespace

// The widgets in the initializer list start without a parent. The layouts give them one as they
// are added, and from then on Qt deletes them with their parent, so the raw pointers own nothing.
SidebarView::SidebarView(BenchmarkStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      all_(new ControlButton("play.fill", QStringLiteral("All"), true)),
      selected_(new ControlButton("scope", QStringLiteral("Selected"), false)),
      stop_(new IconButton("stop.fill", QStringLiteral("Stop"), SystemColor::red())),
      accuracy_(new AccuracyModeBox(store)),
      gauge_(new ScoreGauge),
      list_(new QScrollArea) {
    setObjectName(QStringLiteral("sidebar"));
    all_->setObjectName(QStringLiteral("sidebarAll"));
    selected_->setObjectName(QStringLiteral("sidebarSelected"));
    stop_->setObjectName(QStringLiteral("sidebarStop"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 18, 14, 0);
    column->setSpacing(16);
    column->addWidget(new SidebarHeader(this));

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(all_);
    controls->addWidget(selected_);
    controls->addWidget(stop_);
    controls->addStretch(1);
    // The buttons get their parent here, when their row joins a layout that already belongs to the
    // view.
    column->addLayout(controls);

    column->addWidget(accuracy_);
    column->addWidget(new ScoreBox(gauge_, this));

    auto* listColumn = new QWidget;
    listColumn->setObjectName(QStringLiteral("benchmarkListColumn"));
    // The column and the scroll area's viewport share this palette, so the sidebar's colour shows
    // whichever of the two is visible around the sections.
    QPalette sidebarPalette = listColumn->palette();
    sidebarPalette.setColor(QPalette::Window, AppTheme::sidebar());
    listColumn->setPalette(sidebarPalette);
    listColumn->setAutoFillBackground(true);
    auto* sections = new QVBoxLayout(listColumn);
    sections->setContentsMargins(0, 0, 0, 10);
    sections->setSpacing(10);
    for (BenchmarkCategory category : allBenchmarkCategories) {
        auto* section = new CategorySection(category, store, listColumn);
        sections->addWidget(section);
        sections_.push_back(section);
    }
    // Takes the spare height when the list is shorter than the viewport, so the sections stay
    // packed at the top.
    sections->addStretch(1);
    list_->setObjectName(QStringLiteral("benchmarkList"));
    list_->setWidget(listColumn);
    // Lets the column follow the viewport's width, which matters because the horizontal scroll bar
    // is switched off.
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->viewport()->setPalette(sidebarPalette);
    list_->viewport()->setAutoFillBackground(true);
    applyScrollBarLook(list_->verticalScrollBar(), slimBar());
    column->addWidget(list_, 1);

    connect(all_, &QAbstractButton::clicked, this, [this] { store_.runAll(); });
    connect(selected_, &QAbstractButton::clicked, this, [this] { store_.runSelected(); });
    connect(stop_, &QAbstractButton::clicked, this, [this] { store_.stop(); });

    // Registered after the child widgets and sections exist, since the callback reaches them
    // through updateFromState().
    observer_ = std::make_unique<StoreObserver>(store, [this](StoreChange change) {
        // The clock ticks four times a second during a run; nothing here shows it.
        if (change != StoreChange::clock && change != StoreChange::log) updateFromState();
    });
    // The first fill, so the view matches the store without waiting for a change.
    updateFromState();
}

// Defined here, where StoreObserver is a complete type, as std::unique_ptr needs for deletion.
// observer_ goes with the members, before the QWidget base deletes the children, so no store
// change can reach a deleted child through it.
SidebarView::~SidebarView() = default;

// Searches section by section and returns null when no section has a row for the id.
TestRow* SidebarView::row(BenchmarkID id) const {
    for (CategorySection* section : sections_) {
        for (TestRow* row : section->rows()) {
            if (row->id() == id) return row;
        }
    }
    return nullptr;
}

// The run buttons and Stop are enabled in opposition, so no second run can be started from these
// buttons while one is active. Frequent calls cost the gauge little, as it returns early when its
// texts and fraction are unchanged.
void SidebarView::updateFromState() {
    const bool active = store_.isRunActive();
    all_->setEnabled(!active);
    selected_->setEnabled(!active);
    stop_->setEnabled(active);
    accuracy_->updateFromState();
    gauge_->updateFromState(store_.totalScore(), store_.completedCount(), static_cast<int>(benchmarkCount));
    for (CategorySection* section : sections_) section->updateFromState();
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::sidebar());
}

}  // namespace tallyforge::ui
