#pragma once

#include <QObject>
#include <functional>

#include "app/donation_actions.h"

class QMenuBar;
class QAction;

namespace tallyforge::app {

// The menu bar's commands: "Tallyforge" (About, History, Stability Test, Quit) and "Help" (Help,
// the two donation items). About, History, Stability Test and Help call hooks that do nothing
// until their windows are installed.
class TallyforgeCommands final : public QObject {
    Q_OBJECT
public:
    explicit TallyforgeCommands(QObject* parent = nullptr);

    // Adds both menus to `menuBar`. Without `donations` (a build without a donation page) the
    // two donation items and the separator before them are hidden.
    void install(QMenuBar& menuBar, bool donations = donationsOffered());

    std::function<void()> showAbout;
    std::function<void()> showHelp;
    std::function<void()> showHistory;
    std::function<void()> showStabilityTest;
    std::function<void()> donate;
    std::function<void()> shareDonationLink;
    std::function<void()> quit;

    QAction* aboutAction() const { return about_; }
    QAction* quitAction() const { return quit_; }
    QAction* helpAction() const { return help_; }
    QAction* historyAction() const { return history_; }
    QAction* stabilityAction() const { return stability_; }
    QAction* donateAction() const { return donate_; }
    QAction* shareAction() const { return share_; }

private:
    QAction* about_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* help_ = nullptr;
    QAction* history_ = nullptr;
    QAction* stability_ = nullptr;
    QAction* donate_ = nullptr;
    QAction* share_ = nullptr;
};

}  // namespace tallyforge::app
