/*
 * Turns radio buttons and two spin boxes into a stability run on the store. openStabilityDialog
 * notes the selected benchmark, shows a window-modal dialog and returns at once. The widgets hold
 * the user's answers until the dialog is accepted; then choice() copies them into a plain value,
 * stabilityRequest maps that value to benchmark ids and a plan, and the store receives both.
 * Cancelling drops the answers without touching the store.
 */
#include "app/stability_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/info_window_parts.h"
#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "run/benchmark_store.h"

namespace tallyforge::app {

using look::TextColor;
using look::TextStyle;

// Touches no widget, so the mapping works without a dialog. Fields the choice does not use are
// ignored: with byLoops set, loops 5 and minutes 10, the plan comes from stabilityPlanForLoops(5)
// and the 10 plays no part. In the same way, `selected` counts only when wholeSuite is false.
StabilityRequest stabilityRequest(const StabilityChoice& choice, BenchmarkID selected) {
    StabilityRequest request;
    if (choice.wholeSuite) {
        request.ids.assign(allBenchmarkIDs.begin(), allBenchmarkIDs.end());
    } else {
        request.ids = {selected};
    }
    request.plan = choice.byLoops ? stabilityPlanForLoops(choice.loops)
                                  : stabilityPlanForMinutes(static_cast<double>(choice.minutes));
    return request;
}

// The controls are created without a parent; adding them to the layouts and the button box below
// hands them to the dialog's widget tree, which deletes them. The raw member pointers therefore
// own nothing. The "&" before the title makes its first letter the mnemonic: "CPU Multi-Core"
// answers to Alt+C.
StabilityDialog::StabilityDialog(BenchmarkID selected, QWidget* parent)
    : QDialog(parent),
      selected_(new QRadioButton(QStringLiteral("&") + look::paint::qtext(title(selected)) +
                                 QStringLiteral(" only"))),
      suite_(new QRadioButton(QStringLiteral("The &whole suite, in list order"))),
      byMinutes_(new QRadioButton(QStringLiteral("For &minutes:"))),
      byLoops_(new QRadioButton(QStringLiteral("For a number of &loops:"))),
      minutes_(new QSpinBox),
      loops_(new QSpinBox),
      start_(new QPushButton(QStringLiteral("&Start"))),
      cancel_(new QPushButton(QStringLiteral("Cancel"))) {
    applyDarkPalette(*this);
    setObjectName(QStringLiteral("stabilityDialog"));
    // Fusion draws a radio button's ring a shade darker than the window: invisible on the dark one.
    setStyleSheet(QStringLiteral(
        "QRadioButton::indicator { width: 12px; height: 12px; border-radius: 7px;"
        "  border: 1px solid rgba(255, 255, 255, 115); background: rgba(255, 255, 255, 15); }"
        "QRadioButton::indicator:focus { border-color: rgb(100, 210, 255); }"
        "QRadioButton::indicator:checked { border-color: rgb(100, 210, 255); background: qradialgradient("
        "  cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 rgb(100, 210, 255),"
        "  stop: 0.5 rgb(100, 210, 255), stop: 0.6 transparent, stop: 1 transparent); }"));
    setWindowTitle(QStringLiteral("Stability Test"));
    setAccessibleName(QStringLiteral("Stability Test"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(makeLabel(QStringLiteral("Stability Test"),
                                look::styledFont(TextStyle::title3, {.weight = QFont::DemiBold}),
                                TextColor::primary(), false));
    column->addWidget(
        makeLabel(QStringLiteral("Runs one pass of each benchmark, loop after loop, checking every "
                                 "result. A computation error ends the test at once."),
                  look::styledFont(TextStyle::callout), TextColor::secondary(), true));

    const QFont body = look::styledFont(TextStyle::body);
    const QFont heading = look::styledFont(TextStyle::headline);
    auto* what = makeLabel(QStringLiteral("Benchmarks"), heading, TextColor::primary(), false);
    column->addWidget(what);
    for (QRadioButton* button : {selected_, suite_}) {
        button->setFont(body);
        column->addWidget(button);
    }
    selected_->setAccessibleName(QStringLiteral("Only ") + look::paint::qtext(title(selected)));
    // Names a test driving the app's window (and accessibility tools) can find them by.
    selected_->setObjectName(QStringLiteral("stabilitySelected"));
    suite_->setObjectName(QStringLiteral("stabilitySuite"));
    byMinutes_->setObjectName(QStringLiteral("stabilityByMinutes"));
    byLoops_->setObjectName(QStringLiteral("stabilityByLoops"));
    minutes_->setObjectName(QStringLiteral("stabilityMinutes"));
    loops_->setObjectName(QStringLiteral("stabilityLoops"));
    start_->setObjectName(QStringLiteral("stabilityStart"));
    cancel_->setObjectName(QStringLiteral("stabilityCancel"));
    suite_->setAccessibleName(QStringLiteral("The whole suite"));
    // Radio buttons that share a parent exclude one another by default, and all four here end up
    // under the dialog. Without a group for each question, picking a duration would clear the
    // choice of benchmarks.
    auto* benchmarks = new QButtonGroup(this);
    benchmarks->addButton(selected_);
    benchmarks->addButton(suite_);
    selected_->setChecked(true);

    column->addSpacing(4);
    column->addWidget(makeLabel(QStringLiteral("Duration"), heading, TextColor::primary(), false));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The range is set before the value: a new spin box spans 0 to 99 and setValue clamps to the
    // range in force, so a larger default would be cut down.
    minutes_->setRange(static_cast<int>(minimumStabilityMinutes), static_cast<int>(maximumStabilityMinutes));
    minutes_->setValue(static_cast<int>(defaultStabilityMinutes));
    minutes_->setSuffix(QStringLiteral(" min"));
    minutes_->setAccessibleName(QStringLiteral("Duration in minutes"));
    loops_->setRange(1, maximumStabilityLoops);
    loops_->setValue(defaultStabilityLoops);
    loops_->setSuffix(QStringLiteral(" loops"));
    loops_->setAccessibleName(QStringLiteral("Number of loops"));
    byMinutes_->setAccessibleName(QStringLiteral("Run for a number of minutes"));
    byLoops_->setAccessibleName(QStringLiteral("Run a number of loops"));
    for (QSpinBox* box : {minutes_, loops_}) {
        box->setFont(body);
        box->setMinimumWidth(120);
    }
    byMinutes_->setFont(body);
    byLoops_->setFont(body);
    grid->addWidget(byMinutes_, 0, 0);
    grid->addWidget(minutes_, 0, 1);
    grid->addWidget(byLoops_, 1, 0);
    grid->addWidget(loops_, 1, 1);
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    auto* durations = new QButtonGroup(this);
    durations->addButton(byMinutes_);
    durations->addButton(byLoops_);
    byMinutes_->setChecked(true);
    // One connection is enough: the group is exclusive, so choosing byLoops_ switches byMinutes_
    // off and fires this signal too.
    connect(byMinutes_, &QRadioButton::toggled, this, [this] { durationChanged(); });
    // The setChecked above ran before the connection existed, so the starting state is applied by
    // hand; otherwise both boxes would open editable.
    durationChanged();

    column->addSpacing(6);
    auto* buttons = new QDialogButtonBox;
    start_->setFont(body);
    cancel_->setFont(body);
    start_->setAccessibleName(QStringLiteral("Start the stability test"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    // The role decides which signal of the box a click raises: AcceptRole leads to accepted,
    // RejectRole to rejected.
    buttons->addButton(start_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
    start_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // Each call places its second widget right after its first, so the calls must run from the
    // front of the chain to its end. They also need both widgets in the same window, hence after
    // the layouts are filled. Tab passes over whichever spin box is disabled.
    setTabOrder(selected_, suite_);
    setTabOrder(suite_, byMinutes_);
    setTabOrder(byMinutes_, minutes_);
    setTabOrder(minutes_, byLoops_);
    setTabOrder(byLoops_, loops_);
    setTabOrder(loops_, start_);
    setTabOrder(start_, cancel_);
    selected_->setFocus(Qt::OtherFocusReason);
    setMinimumWidth(420);
}

// A disabled box keeps its number, so switching to the other way of counting and back loses
// nothing.
void StabilityDialog::durationChanged() {
    // Only the chosen way of counting can be edited.
    minutes_->setEnabled(byMinutes_->isChecked());
    // Both boxes follow the same button, so exactly one of them is enabled after each call.
    loops_->setEnabled(!byMinutes_->isChecked());
}

// Reports both numbers, the disabled box's included; byLoops tells which one counts. An untouched
// dialog gives wholeSuite false, byLoops false and the two default values.
StabilityChoice StabilityDialog::choice() const {
    return StabilityChoice{.wholeSuite = suite_->isChecked(),
                           .byLoops = byLoops_->isChecked(),
                           .minutes = minutes_->value(),
                           .loops = loops_->value()};
}

void openStabilityDialog(QWidget* parent, BenchmarkStore& store) {
    if (store.isRunActive()) return;
    if (parent != nullptr) {
        for (auto* open : parent->findChildren<StabilityDialog*>()) {
            // A dialog that has just closed may still be among the children, hidden and waiting
            // for its deferred deletion; it must not keep a new one from opening.
            if (!open->isVisible()) continue;
            open->raise();  // one dialog at a time
            open->activateWindow();
            return;
        }
    }
    // Read once, for both the button's label and the run: if the store's selection changes while
    // the dialog is open, Start still runs the benchmark the dialog names.
    const BenchmarkID selected = store.selectedID();
    auto* dialog = new StabilityDialog(selected, parent);
    // Nobody keeps a pointer to the dialog, so it deletes itself. That deletion waits for the
    // event loop, which leaves the widgets alive for the accepted handler to read.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog is also the context object, so the connection ends with it. The store is held by
    // reference and must still exist when Start is pressed.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &store, selected] {
        StabilityRequest request = stabilityRequest(dialog->choice(), selected);
        store.runStability(std::move(request.ids), std::move(request.plan));
    });
    dialog->open();
}

}  // namespace tallyforge::app
