/*
 * Builds the two menus and turns each triggered item into a call of one of the object's public
 * hooks. install creates the actions and stores them, so the action accessors return null until it
 * has run. Each connection reads its hook when the item fires, so a hook assigned after install
 * takes effect without connecting again.
 */
#include "app/tallyforge_commands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/donation_actions.h"

namespace tallyforge::app {
namespace {

// Calling an empty std::function throws std::bad_function_call, so a hook that is not set has to
// be skipped here.
void call(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

// Only the donation hooks start with a function; the others, quit included, stay empty until
// someone assigns them.
TallyforgeCommands::TallyforgeCommands(QObject* parent)
    : QObject(parent), donate(&donateWithPayPal), shareDonationLink(&shareDonationLinkByEmail) {}

void TallyforgeCommands::install(QMenuBar& menuBar, bool donations) {
    QMenu* application = menuBar.addMenu(QStringLiteral("Tallyforge"));
    about_ = application->addAction(QStringLiteral("About Tallyforge"));
    about_->setMenuRole(QAction::AboutRole);
    history_ = application->addAction(QStringLiteral("History"));
    history_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    stability_ = application->addAction(QStringLiteral("Stability Test..."));
    stability_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    application->addSeparator();
    quit_ = application->addAction(QStringLiteral("Quit Tallyforge"));
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setMenuRole(QAction::QuitRole);

    QMenu* help = menuBar.addMenu(QStringLiteral("Help"));
    help_ = help->addAction(QStringLiteral("Tallyforge Help"));
    help_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    // Kept in a variable so that it can be hidden together with the two items below it.
    QAction* beforeDonations = help->addSeparator();
    donate_ = help->addAction(QStringLiteral("Donate with PayPal"));
    share_ = help->addAction(QStringLiteral("Share Donation Link by Email"));
    // The items are hidden rather than left out, so donateAction and shareAction still return real
    // actions and the loop below needs no null check.
    for (QAction* action : {beforeDonations, donate_, share_}) action->setVisible(donations);

    // Every shortcut works in every window of the application, also during a run.
    for (QAction* action : {about_, history_, stability_, quit_, help_, donate_, share_})
        action->setShortcutContext(Qt::ApplicationShortcut);
    connect(about_, &QAction::triggered, this, [this] { call(showAbout); });
    connect(history_, &QAction::triggered, this, [this] { call(showHistory); });
    connect(stability_, &QAction::triggered, this, [this] { call(showStabilityTest); });
    connect(quit_, &QAction::triggered, this, [this] { call(quit); });
    connect(help_, &QAction::triggered, this, [this] { call(showHelp); });
    connect(donate_, &QAction::triggered, this, [this] { call(donate); });
    connect(share_, &QAction::triggered, this, [this] { call(shareDonationLink); });
}

}  // namespace tallyforge::app
