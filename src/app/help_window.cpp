/*
 * Builds a scrolling page of help text with two donation buttons and keeps one window of it for
 * the process. The texts sit in a static table, and the view turns each entry into a title label
 * and a body label in table order. The controller makes the view on the first show() and holds
 * only a guarded pointer to it, so its other methods must cope with there being no window. The
 * donation actions stay in the controller and the buttons look them up at each click, so they can
 * be set before or after the window is made.
 */
#include "app/help_window.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>

#include "app/info_window_parts.h"
#include "assets/app_icon.h"
#include "look/app_theme.h"
#include "look/text_styles.h"
#include "ui/scroll_bar_look.h"

namespace tallyforge::app {

using look::FontDesign;
using look::FontOptions;
using look::TextColor;
using look::TextStyle;

// The table is built on the first call and kept until the process ends, so the span and the
// strings it refers to stay valid for a caller that holds on to them.
std::span<const HelpSection> helpSections() {
    // The size has to follow the entries. A fourteenth entry with the size left at 13 does not
    // compile, but a size larger than the number of entries does, and it adds sections with an
    // empty title and text that the view would lay out as blank blocks.
    static const std::array<HelpSection, 13> sections{{
        {QStringLiteral("What Tallyforge Does"),
         QStringLiteral(
             "Tallyforge measures sustained performance across CPU, memory, storage, RAW processing, GPU "
             "compute, and a real-time Vulkan visual scene. Results are Tallyforge scores and throughput "
             "measurements intended for comparing the same machine across changes or comparing machines "
             "under similar conditions.")},
        {QStringLiteral("Running Tests"),
         QStringLiteral(
             "Select a benchmark in the sidebar and press Run to test only that item. Press All to run the"
             " complete suite. The selected test remains selected when running a single item. Press Stop "
             "to cancel the active run.")},
        {QStringLiteral("Accuracy Mode"),
         QStringLiteral(
             "Accuracy Mode is optional. When enabled before starting a run, Tallyforge executes each "
             "selected benchmark three times and reports the median result with pass scores and spread in "
             "the result details. It takes longer, but it is better for careful comparisons between "
             "machines or hardware changes.")},
        {QStringLiteral("Live Status"),
         QStringLiteral(
             "While a test is running, the main window shows the active workload, elapsed time, target "
             "duration, progress, and live metrics when available. CPU, memory, and SSD tests show an "
             "inline technical stage with a growing progress bar and real-time test text. Render, GPU, and"
             " RAW tests use separate visual benchmark windows; GPU Visual Tour is the measured Vulkan "
             "scene.")},
        {QStringLiteral("Temperature Readouts"),
         QStringLiteral(
             "CPU and GPU temperature readouts come from the kernel's hwmon sensors (coretemp, k10temp or "
             "zenpower for the CPU; amdgpu, nouveau, i915 or radeon for the GPU) when the machine exposes "
             "them. If a sensor is not available on the machine, as on most virtual machines, Tallyforge "
             "shows it as unavailable instead of using estimates or external helpers.")},
        {QStringLiteral("Storage Results"),
         QStringLiteral(
             "Sequential SSD results show large-block file Read and Write throughput in MB/s or GB/s. Real"
             " Speed uses low-level uncached sequential I/O for volume throughput. Random storage results "
             "show 4K read and write IOPS. Temporary files are created only for the duration of each test "
             "and are removed afterward.")},
        {QStringLiteral("Final Summary"),
         QStringLiteral(
             "When a selected test or full suite finishes, Tallyforge shows a compact summary with total "
             "score, completed tests, elapsed time, and peak CPU/GPU temperatures recorded during the run.")},
        {QStringLiteral("Result Cards"),
         QStringLiteral(
             "After a benchmark finishes, use Save Result Card to export a detailed PNG for that test. "
             "After a run summary appears, Save Result Card exports a global PNG with the total score, "
             "processor, graphics, memory, operating system, every benchmark result, status, main "
             "measurements, "
             "duration, and temperature readouts when available.")},
        {QStringLiteral("History"),
         QStringLiteral(
             "Every completed run is kept in the run history on this machine (a stopped run is not). "
             "Tallyforge > History (Ctrl+H) opens the History window: this machine's runs newest first, "
             "the trend of one benchmark's score over them, and the comparison of two runs you select in "
             "the list. If the history cannot be written, the log names the file the run was saved to "
             "instead.")},
        {QStringLiteral("Stability Test"),
         QStringLiteral(
             "Tallyforge > Stability Test... (Ctrl+T) runs the selected benchmark, or the whole suite, one "
             "pass each, loop after loop, for a number of minutes (1 to 240, 10 by default) or of loops, "
             "and checks every result against its known answer. The main window shows the loop, the time "
             "left and every loop's score as it returns. At the end each benchmark gets its verdict: "
             "\"Stable\" when its worst loop is at least 97 % of its best, \"Stable, but it slows down\" "
             "when its scores fall faster than 3 % per 10 minutes, \"Unstable: the score varies\", or "
             "\"Unstable: computation error\", which ends the test at once. A completed test is kept in "
             "the history as one run of mode Stability; choose it there to see its loops.")},
        {QStringLiteral("Comparing Runs"),
         QStringLiteral(
             "A change between two runs is called faster or slower only when both runs measured the "
             "benchmark with at least three passes each (Accuracy Mode), Welch's t-test over the passes "
             "gives p < 0.05, and the change is larger than the spread of either run. Otherwise the "
             "comparison says \"within the noise\". Runs made without Accuracy Mode have one pass each, "
             "which cannot tell a real change from noise: they show \"not comparable: one pass each; "
             "switch on Accuracy Mode\".")},
        {QStringLiteral("Privacy and Safety"),
         QStringLiteral(
             "Tallyforge does not collect analytics, send benchmark results, install background services, "
             "add autostart entries, modify system settings, or require command-line tools at runtime. The "
             "only "
             "network-related actions are user-triggered Donate and Email Donation Link commands, which "
             "open the system browser or mail app.")},
        {QStringLiteral("Quit"),
         QStringLiteral(
             "Use Tallyforge > Quit Tallyforge or Ctrl+Q to quit. Active benchmark windows are closed "
             "and the app does not intentionally remain running in the background.")},
    }};
    return sections;
}

// The tree is built from the inside out: the content and its column, then the scroll area, then
// the outer layout. The content and the scroll area start without a parent and get their owner
// only from setWidget() and addWidget(), so a return in between would leak them.
TallyforgeHelpView::TallyforgeHelpView(std::function<void()> donate, std::function<void()> share,
                                       QWidget* parent)
    : QWidget(parent) {
    applyDarkPalette(*this);
    setMinimumSize(smallestSize);

    // The column takes the viewport's width and as much height as its wrapped text needs; the
    // scroll area asks the layout for its height at that width, so nothing is ever cut.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("TallyforgeHelpContent"));
    applyDarkPalette(*content);
    auto* column = new QVBoxLayout(content);
    // These margins belong to the content and not to the window, so they scroll with the text,
    // while the scroll bar stays at the window's edge (the outer layout's margins are 0).
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(
        makeLabel(QStringLiteral("Tallyforge Help"),
                  look::sizedFont(28, FontOptions{.weight = QFont::Bold, .design = FontDesign::rounded}),
                  TextColor::primary(), false));
    for (const HelpSection& section : helpSections()) {
        auto* block = new QVBoxLayout;
        // The 6 between a title and its text against the column's 18 between sections is what ties
        // each title to the text below it.
        block->setSpacing(6);
        block->addWidget(
            makeLabel(section.title, look::styledFont(TextStyle::headline), TextColor::primary(), true));
        QLabel* text =
            makeLabel(section.text, look::styledFont(TextStyle::body), TextColor::secondary(), true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        block->addWidget(text);
        // Filled in the order of helpSections(), so index i here is the body of section i. The
        // vector does not own the labels.
        sectionTexts_.push_back(text);
        // Until this call the block has no parent widget and neither do its labels; joining the
        // column makes them children of the content, which then deletes them.
        column->addLayout(block);
    }
    // Both actions are moved from here, so donate and share must not be used below this line.
    DonationButtons buttons = makeDonationButtons(std::move(donate), std::move(share));
    donate_ = buttons.donate;
    share_ = buttons.share;
    buttons.row->addStretch(1);
    column->addLayout(buttons.row);
    // Takes the height left over when the window is taller than the text; without it the spare
    // height would be spread among the sections.
    column->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area resize the content to the viewport, which is what makes the text wrap
    // again when the window's width changes. With a fixed content width and no horizontal bar,
    // part of a line could be out of reach.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width steady; one that came and went would
    // change the width and so the wrapping and height of the text.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setWidget(content);
    // A visible scroll indicator on the dark background (the style's own is near-black on black).
    ui::ScrollBarLook look;
    look.width = 12;
    // The last number is the alpha out of 255, so these are shares of white over the background:
    // about 3 % for the groove, 24 % for the handle and 37 % for the handle under the mouse.
    look.groove = QColor(255, 255, 255, 8);
    look.handle = QColor(255, 255, 255, 60);
    look.handleHover = QColor(255, 255, 255, 95);
    look.minimumHandleLength = 32;
    look.handleRadius = 4;
    look.handleMargin = 2;
    ui::applyScrollBarLook(scroll_->verticalScrollBar(), look);
    // The viewport is a widget of its own between the scroll area and the content, so it gets the
    // palette separately.
    applyDarkPalette(*scroll_->viewport());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
}

// The controller is constructed on the first call; that alone makes no window.
TallyforgeHelpWindowController& TallyforgeHelpWindowController::shared() {
    static TallyforgeHelpWindowController controller;
    return controller;
}

// Does not delete the window: QPointer only watches it. The controller is a static and is
// destroyed at process exit, while the window goes earlier, in the post routine that
// createWindow() registers.
TallyforgeHelpWindowController::~TallyforgeHelpWindowController() = default;

// Replaces both actions at once; passing an empty function takes that action away. With no window
// yet the actions are only stored, and createWindow() applies them to the buttons later.
void TallyforgeHelpWindowController::setDonationActions(std::function<void()> donate,
                                                        std::function<void()> share) {
    donate_ = std::move(donate);
    share_ = std::move(share);
    if (window_ != nullptr)
        showDonationButtons(window_->donateButton(), window_->shareButton(), donate_, share_);
}

void TallyforgeHelpWindowController::createWindow() {
    // The buttons get wrappers that read donate_ and share_ at each click, not copies of the
    // actions, so a later setDonationActions() reaches an existing window. Capturing this holds
    // because the controller outlives the window. An empty action makes the click do nothing.
    auto* window = new TallyforgeHelpView(
        [this] {
            if (donate_) donate_();
        },
        [this] {
            if (share_) share_();
        });
    window->setWindowFlags(Qt::Window);
    window->setWindowTitle(QStringLiteral("Tallyforge Help"));
    window->setWindowIcon(assets::appIcon());
    window->setObjectName(QStringLiteral("TallyforgeHelpWindow"));
    window->resize(TallyforgeHelpView::initialSize);
    centreOnScreen(*window);
    showDonationButtons(window->donateButton(), window->shareButton(), donate_, share_);
    closeOnEscapeAndCtrlW(*window);
    // From here on the controller counts the window as made. The post routine below is a plain
    // function pointer that cannot capture, so it finds the window through shared(). It runs while
    // the application object is being destroyed; if the window is already gone, QPointer gives
    // null and the delete does nothing.
    window_ = window;
    // Closing only hides the window (no delete-on-close); it ends with the application object.
    qAddPostRoutine([] { delete TallyforgeHelpWindowController::shared().window_.data(); });
}

void TallyforgeHelpWindowController::show() {
    // Has to be read before createWindow(), which sets window_. It is also true again if the
    // window was deleted in the meantime, and a new one is then made and centred.
    const bool first = window_ == nullptr;
    if (first) createWindow();
    // show() alone would leave a minimized window minimized.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    // Only the first appearance is placed by us; later ones keep what the user gave the window.
    if (first) centreOnScreen(*window_);
    // Being visible does not put a window in front: one that is already open behind others is
    // raised and then given the keyboard focus.
    window_->raise();
    window_->activateWindow();
}

}  // namespace tallyforge::app
