/*
 * Builds the main window around its content view and menus, and sets the dark look of the whole
 * application. The store passes into the content view, and the window reaches it from there,
 * observing it to keep the stability test's menu action in step with runs. The look is layered: a
 * style wrapped round Fusion, then a general palette, then narrower settings for menus and
 * tooltips. The menu palette starts from the general one and changes only its highlight colours.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolTip>

#include "app/stability_dialog.h"
#include "app/tallyforge_commands.h"
#include "app/timeline_links.h"
#include "assets/app_icon.h"
#include "look/app_theme.h"
#include "look/text_styles.h"
#include "ui/content_view.h"

namespace tallyforge::app {

MainWindow::MainWindow(std::unique_ptr<BenchmarkStore> store, ui::ResultCardActions actions, QWidget* parent)
    : QMainWindow(parent),
      content_(new ui::ContentView(std::move(store), std::move(actions))),
      commands_(new TallyforgeCommands(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tallyforge"));
    setWindowIcon(assets::appIcon());
    setCentralWidget(content_);
    commands_->install(*menuBar());
    commands_->showStabilityTest = [this] { openStabilityDialog(this, content_->store()); };
    // A stability test starts only when no run is active, as Run and All do.
    BenchmarkStore& observed = content_->store();
    // The observer captures this window, so its token is kept for the destructor to remove it.
    // Changes other than runActive are ignored.
    runToken_ = observed.addObserver([this, &observed](StoreChange change) {
        if (change == StoreChange::runActive)
            commands_->stabilityAction()->setEnabled(!observed.isRunActive());
    });
    openTimelinesFromRows(*content_);
    // This size stands when no frame is restored later, as MainWindowPlacement::configure then
    // only centres the window and fits it to the screen.
    resize(defaultSize);
}

MainWindow::~MainWindow() {
    // The child widgets are deleted after this body has run, so the content view and its store
    // still exist here. Removing the observer now means that no store change during teardown can
    // call into a half-destroyed window.
    content_->store().removeObserver(runToken_);
}

namespace {

class AppStyle final : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the base style.
    explicit AppStyle(QStyle* base) : QProxyStyle(base) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The cast gives null for options of another type, so the null test below has to come
        // before any use of the item. Separators that carry a text are also left to Fusion.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || item == nullptr ||
            item->menuItemType != QStyleOptionMenuItem::Separator || !item->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // A one-pixel rule across the item, inset as Fusion insets its own.
        const int inset = pixelMetric(PM_MenuHMargin, option, widget) + 5;
        const QRect& box = item->rect;
        painter->fillRect(QRect(box.left() + inset, box.center().y(), box.width() - 2 * inset, 1),
                          QColor(255, 255, 255, 46));
    }
};

}  // namespace

QStyle* makeAppStyle() {
    return new AppStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void applyDarkAppearance() {
    // The application takes ownership of the style.
    QApplication::setStyle(makeAppStyle());
    QApplication::setPalette(darkPalette());
    // This has to follow the general palette, because setting a palette without a class name
    // overrides those set earlier for single classes.
    applyMenuAndTooltipLook();
}

QPalette menuPalette() {
    QPalette palette = darkPalette();
    // The selected row's tint made opaque over the menu, so the style's outline and the text
    // sit on one colour.
    const QColor base = palette.color(QPalette::Window);
    const QColor tint = look::AppTheme::selected();
    // The tint's alpha must not exceed 0.625, or the factor passes 1 and the mix can leave the
    // colour range.
    const double a = tint.alphaF() * 1.6;  // a touch stronger than a row: a menu item is small
    // An ordinary blend for one channel: with a = 0.4, a tint of 1.0 over a base of 0.1 gives 0.4
    // + 0.06 = 0.46.
    const auto mix = [a](double over, double under) { return over * a + under * (1 - a); };
    const QColor highlight = QColor::fromRgbF(static_cast<float>(mix(tint.redF(), base.redF())),
                                              static_cast<float>(mix(tint.greenF(), base.greenF())),
                                              static_cast<float>(mix(tint.blueF(), base.blueF())));
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

void applyMenuAndTooltipLook() {
    const QFont text = look::styledFont(look::TextStyle::body);
    // These strings must match Qt's class names exactly, as the compiler cannot check them; other
    // widgets keep the general font and palette.
    for (const char* kind : {"QMenu", "QMenuBar"}) {
        QApplication::setFont(text, kind);
        QApplication::setPalette(menuPalette(), kind);
    }
    QToolTip::setFont(look::styledFont(look::TextStyle::callout));
    QToolTip::setPalette(darkPalette());
}

QPalette darkPalette() {
    QPalette palette;
    const QColor window = look::AppTheme::background();
    const QColor panel = look::AppTheme::panel();
    // White at 217 of 255, about 85 % opacity.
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
    // The calls above name no group and so write all three, Disabled included. The dimmer disabled
    // colours must therefore come last, or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, look::TextColor::tertiary());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, look::TextColor::tertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, look::TextColor::tertiary());
    return palette;
}

}  // namespace tallyforge::app
