#pragma once

// The Help window: ten titled paragraphs about the application and the two donation buttons, in
// a scroll area whose text follows the window's width. One window per process, made on first
// request and kept (hidden) when the user closes it, with the size and place the user gave it.
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <span>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tallyforge::app {

struct HelpSection {
    QString title;
    QString text;
};

// The ten sections, in the order the window shows them.
std::span<const HelpSection> helpSections();

class TallyforgeHelpView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize initialSize{680, 620};
    static constexpr QSize smallestSize{520, 440};  // the whole window

    TallyforgeHelpView(std::function<void()> donate, std::function<void()> share, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }
    // The body label of each section, in order (for checks that no text is cut).
    const std::vector<QLabel*>& sectionTexts() const { return sectionTexts_; }
    QPushButton* donateButton() const { return donate_; }
    QPushButton* shareButton() const { return share_; }

private:
    QScrollArea* scroll_ = nullptr;
    std::vector<QLabel*> sectionTexts_;
    QPushButton* donate_ = nullptr;
    QPushButton* share_ = nullptr;
};

class TallyforgeHelpWindowController {
public:
    // The one controller of the process; its window is made, centred, on the first show().
    static TallyforgeHelpWindowController& shared();

    // Shows the window in front and active, where and as large as it last was.
    void show();
    // What the two buttons do ("Donate with PayPal", "Email Donation Link"); a button without an
    // action is hidden.
    void setDonationActions(std::function<void()> donate, std::function<void()> share);
    // The window, or null before the first show().
    TallyforgeHelpView* window() const { return window_; }

    TallyforgeHelpWindowController(const TallyforgeHelpWindowController&) = delete;
    TallyforgeHelpWindowController& operator=(const TallyforgeHelpWindowController&) = delete;

private:
    TallyforgeHelpWindowController() = default;
    ~TallyforgeHelpWindowController();
    void createWindow();

    QPointer<TallyforgeHelpView> window_;
    std::function<void()> donate_;
    std::function<void()> share_;
};

}  // namespace tallyforge::app
