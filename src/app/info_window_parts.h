#pragma once

// Pieces the About and Help windows share: their dark palette, text labels and the row of the
// two donation buttons.
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tallyforge::app {

// The windows are always dark, whatever the desktop theme: the main window's background behind
// everything, white text at the standard opacities, and dark push buttons.
void applyDarkPalette(QWidget& window);

// A label in `font` and `colour`; `wrapping` lets it take as many lines as its width needs.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, bool wrapping);

struct DonationButtons {
    QHBoxLayout* row = nullptr;  // the two buttons side by side (no stretch)
    QPushButton* donate = nullptr;
    QPushButton* share = nullptr;
};
// "Donate with PayPal" and "Email Donation Link"; each click calls the function as it is then.
DonationButtons makeDonationButtons(std::function<void()> donate, std::function<void()> share);
// Each button is shown only while it has an action: a build without a donation address offers
// no button that does nothing.
void showDonationButtons(QPushButton* donate, QPushButton* share, const std::function<void()>& donateAction,
                         const std::function<void()>& shareAction);

// Esc and Ctrl+W (the platform's Close key) close `window`, as in any secondary window.
void closeOnEscapeAndCtrlW(QWidget& window);

// Places a window with its frame centred on the available area of its screen, made to fit it
// where it is larger.
void centreOnScreen(QWidget& window);

}  // namespace tallyforge::app
