/*
 * Lays out the About window's fixed column and keeps one instance of it for the application's
 * life. The controller's show() builds the window if there is none and otherwise brings the kept
 * one back, centred and in front. The view's buttons don't hold the real actions: they call
 * lambdas that read the controller's stored functions at each click. The actions can therefore be
 * set before or after the window exists, and both paths refresh which buttons are visible.
 */
#include "app/about_window.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/info_window_parts.h"
#include "assets/app_icon.h"
#include "look/app_theme.h"
#include "look/text_styles.h"
#include "probes/system_snapshot.h"

#ifndef TALLYFORGE_VERSION
#error "TALLYFORGE_VERSION comes from the project version in CMake"
#endif

namespace tallyforge::app {
namespace {

using look::FontDesign;
using look::FontOptions;
using look::TextColor;
using look::TextStyle;

// The app's icon, painted by its own code at whatever resolution the screen has.
class AppIconView : public QWidget {
public:
    // With the size fixed both ways the layout cannot stretch the icon, so the rectangle painted
    // below stays square.
    explicit AppIconView(int side) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // rect() is in logical pixels and the painter scales to the device: a side of 86 covers
        // 172 screen pixels at a ratio of 2.
        assets::paintAppIcon(painter, QRectF(rect()));
    }
};

// A one-pixel rule across the column.
class Divider : public QWidget {
public:
    Divider() {
        setFixedHeight(1);
        // The rule takes the width its column offers: 520 less the two margins of 24 leaves 472
        // pixels.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), look::AppTheme::border());
    }
};

}  // namespace

QString TallyforgeAboutView::subtitleText() {
    const std::string_view set = SystemSnapshot::instructionSetText(SystemSnapshot::kBuildArchitecture);
    // A string_view need not end in a null character, so its length is passed along with its data.
    return QStringLiteral("Benchmark suite for Linux (") +
           QString::fromUtf8(set.data(), static_cast<qsizetype>(set.size())) + QLatin1Char(')');
}

QString TallyforgeAboutView::versionText() {
    // QStringLiteral accepts only a string literal, so the macro has to expand to quoted text; a
    // bare 1.0 would not compile.
    return QStringLiteral("Version ") + QStringLiteral(TALLYFORGE_VERSION);
}

QString TallyforgeAboutView::creditsText() {
    return QStringLiteral(
        "Built with Qt 6, Vulkan with shaderc, the Khronos OpenCL ICD loader, oneTBB, OpenSSL, SLEEF and "
        "CMake. Text is set in Inter, Comfortaa and JetBrains Mono, symbols come from the Material Design "
        "Icons font, and the app icon and the stage poster are drawn by Tallyforge's own code with "
        "QPainter. The installed application needs no command-line tools, extra runtimes, external "
        "programs, updater frameworks, telemetry kits or background services.");
}

TallyforgeAboutView::TallyforgeAboutView(std::function<void()> donate, std::function<void()> share,
                                         QWidget* parent)
    : QWidget(parent) {
    setFixedSize(contentSize);
    applyDarkPalette(*this);

    // Constructed with the view as parent, the layout becomes the view's own, and the widgets
    // added to it become the view's children. They are deleted with it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    // The alignment centres the icon at its own size instead of giving it a cell as wide as the
    // column.
    column->addWidget(new AppIconView(86), 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(5);
    names->addWidget(
        makeLabel(QStringLiteral("Tallyforge"),
                  look::sizedFont(28, FontOptions{.weight = QFont::Bold, .design = FontDesign::rounded}),
                  TextColor::primary(), false),
        0, Qt::AlignHCenter);
    names->addWidget(
        makeLabel(subtitleText(), look::styledFont(TextStyle::body), TextColor::secondary(), false), 0,
        Qt::AlignHCenter);
    names->addWidget(
        makeLabel(versionText(), look::styledFont(TextStyle::caption, {.monospacedDigits = true}),
                  TextColor::tertiary(), false),
        0, Qt::AlignHCenter);
    column->addLayout(names);

    column->addWidget(
        makeLabel(QStringLiteral("Benchmarks include CPU workloads, memory streaming, storage "
                                 "throughput, RAW decode, Vulkan compute, OpenCL compute, and a "
                                 "Vulkan visual scene."),
                  look::styledFont(TextStyle::body), TextColor::secondary(), true));

    column->addWidget(new Divider);

    auto* credits = new QVBoxLayout;
    credits->setSpacing(6);
    credits->addWidget(makeLabel(QStringLiteral("Credits"), look::styledFont(TextStyle::headline),
                                 TextColor::primary(), false));
    credits->addWidget(
        makeLabel(creditsText(), look::styledFont(TextStyle::caption), TextColor::secondary(), true));
    column->addLayout(credits);

    // The row arrives with both buttons already in it. The two pointers kept here own nothing;
    // they let the controller show or hide the buttons later.
    DonationButtons buttons = makeDonationButtons(std::move(donate), std::move(share));
    donate_ = buttons.donate;
    share_ = buttons.share;
    // The stretch after the buttons takes the spare width, so they stay at the left.
    buttons.row->addStretch(1);
    column->addLayout(buttons.row);

    column->addStretch(1);  // content sits at the top of the fixed frame
}

TallyforgeAboutWindowController& TallyforgeAboutWindowController::shared() {
    // Built on the first call and destroyed at process exit, which is too late to delete a widget;
    // createWindow() therefore arranges an earlier deletion.
    static TallyforgeAboutWindowController controller;
    return controller;
}

TallyforgeAboutWindowController::~TallyforgeAboutWindowController() = default;

void TallyforgeAboutWindowController::setDonationActions(std::function<void()> donate,
                                                         std::function<void()> share) {
    donate_ = std::move(donate);
    share_ = std::move(share);
    // Before the first show() the pointer is null, the cast gives null, and the actions are just
    // stored; createWindow() applies them.
    if (auto* view = qobject_cast<TallyforgeAboutView*>(window_.data()))
        showDonationButtons(view->donateButton(), view->shareButton(), donate_, share_);
}

// Call this only while window_ is null: it overwrites the pointer, and an earlier window would
// then have no owner.
void TallyforgeAboutWindowController::createWindow() {
    // A window without minimise or maximise buttons, of one fixed size.
    auto* window = new TallyforgeAboutView(
        [this] {
            // Calling an empty std::function throws, so a click without an action does nothing
            // instead.
            if (donate_) donate_();
        },
        [this] {
            if (share_) share_();
        });
    // CustomizeWindowHint turns off the default title bar hints, so just the title and the close
    // button listed here are asked for.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setWindowTitle(QStringLiteral("About Tallyforge"));
    window->setWindowIcon(assets::appIcon());
    window->setObjectName(QStringLiteral("TallyforgeAboutWindow"));
    showDonationButtons(window->donateButton(), window->shareButton(), donate_, share_);
    closeOnEscapeAndCtrlW(*window);
    // The guarded pointer does not own the window, so the routine below deletes it while the
    // application object is being destroyed. That routine must be a plain function and cannot
    // capture this, hence the way through shared(). If the window is already gone, the pointer is
    // null and the delete does nothing.
    window_ = window;
    // Closing only hides the window (no delete-on-close); it ends with the application object.
    qAddPostRoutine([] { delete TallyforgeAboutWindowController::shared().window_.data(); });
}

void TallyforgeAboutWindowController::show() {
    // The pointer is also null after the window was destroyed by other means, and a new one is
    // then built.
    if (window_ == nullptr) createWindow();
    window_->setFixedSize(TallyforgeAboutView::contentSize);
    // Centred before it appears, and again once the window manager has added its frame.
    centreOnScreen(*window_);
    // show() alone would leave a minimised window minimised.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    centreOnScreen(*window_);
    // On a window that is already visible show() changes nothing, so raising and activating are
    // what bring it out from behind others.
    window_->raise();
    window_->activateWindow();
}

}  // namespace tallyforge::app
