#pragma once

// The About window: name, version, a short description, credits and the two donation buttons.
// One window per process, made on first request and kept (hidden) when the user closes it.
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

class QPushButton;

namespace tallyforge::app {

// The About window's content: a fixed 520 x 500 column aligned to the top. The buttons call
// whatever the two functions do at the moment of the click.
class TallyforgeAboutView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize contentSize{520, 500};

    TallyforgeAboutView(std::function<void()> donate, std::function<void()> share, QWidget* parent = nullptr);

    // Under the name, what this build is: "Benchmark suite for Linux (x86_64)".
    static QString subtitleText();
    // The version line, from the build's project version: "Version 1.0".
    static QString versionText();
    // The credits paragraph: what Tallyforge is made with and what it needs at run time.
    static QString creditsText();

    QPushButton* donateButton() const { return donate_; }
    QPushButton* shareButton() const { return share_; }

private:
    QPushButton* donate_ = nullptr;
    QPushButton* share_ = nullptr;
};

class TallyforgeAboutWindowController {
public:
    // The one controller of the process; its window is made on the first show().
    static TallyforgeAboutWindowController& shared();

    // Shows the window at 520 x 500, centred on its screen, in front and active. Every request
    // resets the size and the place, wherever the user moved it.
    void show();
    // What the two buttons do ("Donate with PayPal", "Email Donation Link"); a button without an
    // action is hidden.
    void setDonationActions(std::function<void()> donate, std::function<void()> share);
    // The window, or null before the first show().
    QWidget* window() const { return window_; }

    TallyforgeAboutWindowController(const TallyforgeAboutWindowController&) = delete;
    TallyforgeAboutWindowController& operator=(const TallyforgeAboutWindowController&) = delete;

private:
    TallyforgeAboutWindowController() = default;
    ~TallyforgeAboutWindowController();
    void createWindow();

    // A guarded pointer: the window dies with the QApplication when that ends first.
    QPointer<QWidget> window_;
    std::function<void()> donate_;
    std::function<void()> share_;
};

}  // namespace tallyforge::app
