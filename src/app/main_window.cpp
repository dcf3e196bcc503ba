/*
 * Assembles the main window and supplies the style and palette that make the whole application
 * dark. The window creates its content view and its commands, then puts the view in the centre and
 * lets the commands fill the menu bar. The appearance is separate from the window:
 * applyDarkAppearance sets it on QApplication, so it also reaches widgets created elsewhere. The
 * style passes all drawing to Fusion except plain menu separators.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "app/tallyforge_commands.h"
#include "assets/app_icon.h"
#include "look/app_theme.h"
#include "ui/content_view.h"

namespace tallyforge::app {

MainWindow::MainWindow(std::unique_ptr<BenchmarkStore> store, ui::ResultCardActions actions, QWidget* parent)
    : QMainWindow(parent),
      content_(new ui::ContentView(std::move(store), std::move(actions))),
      commands_(new TallyforgeCommands(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tallyforge"));
    setWindowIcon(assets::appIcon());
    // The view is created without a parent; from here the window owns it and deletes it with its
    // other children.
    setCentralWidget(content_);
    commands_->install(*menuBar());
    resize(defaultSize);
}

MainWindow::~MainWindow() = default;

namespace {

class AppStyle final : public QProxyStyle {
public:
    explicit AppStyle(QStyle* base) : QProxyStyle(base) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The cast gives null when the option is absent or of another type, and the test below
        // checks that before reading any field. A separator that carries text goes to the base
        // style too, so its caption is still drawn.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || item == nullptr ||
            item->menuItemType != QStyleOptionMenuItem::Separator || !item->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // A one-pixel rule across the item, inset as Fusion insets its own.
        const int inset = pixelMetric(PM_MenuHMargin, option, widget) + 5;
        const QRect& box = item->rect;
        // White at alpha 46 of 255, about 18 percent, blends over the menu background already
        // painted. With an inset of 5, an item 200 pixels wide gets a rule 190 wide starting at
        // its sixth pixel.
        painter->fillRect(QRect(box.left() + inset, box.center().y(), box.width() - 2 * inset, 1),
                          QColor(255, 255, 255, 46));
    }
};

}  // namespace

QStyle* makeAppStyle() {
    // The proxy takes ownership of the Fusion style, so deleting the returned object frees both.
    return new AppStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void applyDarkAppearance() {
    // QApplication takes ownership of the style. The palette follows it so that these colours have
    // the last word over any the style brings.
    QApplication::setStyle(makeAppStyle());
    QApplication::setPalette(darkPalette());
}

QPalette darkPalette() {
    QPalette palette;
    const QColor window = look::AppTheme::background();
    const QColor panel = look::AppTheme::panel();
    // Alpha 217 of 255 makes the text about 85 percent opaque white, so it takes a tint from what
    // lies behind it.
    const QColor text(255, 255, 255, 217);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, panel);
    palette.setColor(QPalette::AlternateBase, look::AppTheme::sidebar());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, panel);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, look::SystemColor::blue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, look::TextColor::tertiary());
    // The calls above set every colour group at once, Disabled included. These overrides must
    // therefore come after them, or disabled text would look like enabled text.
    palette.setColor(QPalette::Disabled, QPalette::Text, look::TextColor::tertiary());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, look::TextColor::tertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, look::TextColor::tertiary());
    return palette;
}

}  // namespace tallyforge::app
