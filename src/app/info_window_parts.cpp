/*
 * Supplies the shared look and behaviour of small dark windows: a palette, plain-text labels, a
 * row of two buttons, closing keys and centring. The pieces keep no state between them, and each
 * works on the widget it is given or returns new ones. Widgets and the row are made without a
 * parent, so the caller must put them into a window's layout, which then owns them. Button
 * visibility is a separate call, made once the buttons sit in their window.
 */
#include "app/info_window_parts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "look/app_theme.h"
#include "look/text_styles.h"
#include "windows/screen_fit.h"

namespace tallyforge::app {

using look::AppTheme;
using look::SystemColor;
using look::TextColor;

void applyDarkPalette(QWidget& window) {
    QPalette palette = window.palette();
    const QColor background = AppTheme::background();
    const QColor button = AppTheme::panel().lighter(135);
    // Active and Inactive get the same colours, so the window does not change its look when it
    // loses focus. Disabled is left out because its text has to be dimmer, and is set after the
    // loop.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::AlternateBase, AppTheme::panel());
        palette.setColor(group, QPalette::WindowText, TextColor::primary());
        palette.setColor(group, QPalette::Text, TextColor::primary());
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, TextColor::primary());
        // The bevel shades are derived from the button colour, so changing that one colour keeps
        // the edges in step.
        palette.setColor(group, QPalette::Light, button.lighter(140));
        palette.setColor(group, QPalette::Midlight, button.lighter(120));
        palette.setColor(group, QPalette::Mid, button.darker(120));
        palette.setColor(group, QPalette::Dark, button.darker(160));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, SystemColor::blue());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, background);
    palette.setColor(QPalette::Disabled, QPalette::Base, background);
    palette.setColor(QPalette::Disabled, QPalette::Button, button);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, TextColor::tertiary());
    palette.setColor(QPalette::Disabled, QPalette::Text, TextColor::tertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, TextColor::tertiary());
    window.setPalette(palette);
    // Qt fills the background by itself only for top-level windows, so this keeps the dark colour
    // when the widget is embedded in another.
    window.setAutoFillBackground(true);
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, bool wrapping) {
    auto* label = new QLabel(text);
    // Without this QLabel guesses the format, and text that looks like HTML would be rendered as
    // markup instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setWordWrap(wrapping);
    return label;
}

void showDonationButtons(QPushButton* donate, QPushButton* share, const std::function<void()>& donateAction,
                         const std::function<void()>& shareAction) {
    // An empty std::function converts to false, which hides the button. Call this after the
    // buttons have a parent: showing a parentless widget opens it as a window of its own.
    donate->setVisible(static_cast<bool>(donateAction));
    share->setVisible(static_cast<bool>(shareAction));
}

DonationButtons makeDonationButtons(std::function<void()> donate, std::function<void()> share) {
    DonationButtons buttons;
    buttons.donate = new QPushButton(QStringLiteral("Donate with PayPal"));
    buttons.share = new QPushButton(QStringLiteral("Email Donation Link"));
    for (QPushButton* button : {buttons.donate, buttons.share}) {
        button->setFont(look::styledFont(look::TextStyle::body));
        // In a dialog, an auto-default button can be pressed by Enter; these act only when chosen.
        button->setAutoDefault(false);
    }
    // The connection owns the function it was given, for as long as the button lives. The check
    // matters because calling an empty std::function throws.
    QObject::connect(buttons.donate, &QPushButton::clicked, [donate = std::move(donate)] {
        if (donate) donate();
    });
    QObject::connect(buttons.share, &QPushButton::clicked, [share = std::move(share)] {
        if (share) share();
    });
    buttons.row = new QHBoxLayout;
    buttons.row->setContentsMargins(0, 0, 0, 0);
    buttons.row->addWidget(buttons.donate);
    buttons.row->addWidget(buttons.share);
    return buttons;
}

void closeOnEscapeAndCtrlW(QWidget& window) {
    // Ctrl+W whatever the desktop's theme binds Close to, and the theme's own keys too (Ctrl+F4).
    QList<QKeySequence> closing{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close)) {
        // A key bound twice in one window is ambiguous to Qt, which then does not emit activated
        // for it, so a second Ctrl+W would stop the key from closing anything.
        if (!closing.contains(keys)) closing.append(keys);
    }
    for (const QKeySequence& keys : closing) {
        auto* shortcut = new QShortcut(keys, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
    }
}

void centreOnScreen(QWidget& window) {
    const QRect available = windows::availableArea(window);
    if (available.isEmpty()) return;
    // The frame includes the title bar, and move() places the frame's corner, so the whole window
    // is centred. A 600 x 440 frame in a 1920 x 1040 area at the origin lands at (660, 300).
    QRect frame = window.frameGeometry();
    frame.moveCenter(available.center());
    window.move(frame.topLeft());
    windows::fitOnScreen(window, available);  // a window larger than the screen is made to fit
}

}  // namespace tallyforge::app
