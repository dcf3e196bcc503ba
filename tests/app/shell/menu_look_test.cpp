// Menus, the menu bar and tooltips speak in the app's face, and a highlighted menu item wears the
// app's accent, not the style's blue: read from the widgets and from a grabbed menu's pixels.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolTip>

#include "app/main_window.h"
#include "assets/embedded_fonts.h"
#include "look/app_theme.h"
#include "look/text_styles.h"

namespace tallyforge::app {
namespace {

class MenuLookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(assets::registerEmbeddedFonts());
        applyMenuAndTooltipLook();
    }
};

TEST_F(MenuLookTest, MenusTheMenuBarAndTooltipsUseTheAppsFace) {
    const QString face = look::styledFont(look::TextStyle::body).family();
    ASSERT_TRUE(face.contains(QStringLiteral("Inter"))) << face.toStdString();
    QMenu menu;
    QMenuBar bar;
    menu.ensurePolished();  // as before it is first shown
    bar.ensurePolished();
    EXPECT_EQ(menu.font().family(), face);
    EXPECT_EQ(menu.font().pixelSize(), look::styledFont(look::TextStyle::body).pixelSize());
    EXPECT_EQ(bar.font().family(), face);
    EXPECT_EQ(QToolTip::font().family(), face);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), darkPalette().color(QPalette::ToolTipBase));
}

TEST_F(MenuLookTest, AHighlightedItemIsTheAccentNotBlue) {
    const QColor highlight = menuPalette().color(QPalette::Active, QPalette::Highlight);
    const QColor blue = look::SystemColor::blue();
    EXPECT_NE(highlight.rgb(), blue.rgb());
    EXPECT_GT(highlight.green(), highlight.red()) << "a cyan tint";

    const std::unique_ptr<QStyle> style(makeAppStyle());
    QMenu menu;
    menu.setStyle(style.get());
    QAction* about = menu.addAction(QStringLiteral("About Tallyforge"));
    menu.addAction(QStringLiteral("Quit Tallyforge"));
    menu.adjustSize();
    menu.setActiveAction(about);
    const QImage picture = menu.grab().toImage();
    const QRect item = menu.actionGeometry(about);
    // Right of the text, where only the highlight's fill is painted.
    const QColor fill = picture.pixelColor(item.right() - 12, item.center().y());
    EXPECT_LE(std::abs(fill.red() - highlight.red()) + std::abs(fill.green() - highlight.green()) +
                  std::abs(fill.blue() - highlight.blue()),
              6)
        << fill.name().toStdString() << " for " << highlight.name().toStdString();
    const QColor plain = picture.pixelColor(menu.actionGeometry(menu.actions().at(1)).right() - 12,
                                            menu.actionGeometry(menu.actions().at(1)).center().y());
    EXPECT_NE(plain.rgb(), fill.rgb()) << "the other item is not highlighted";
}

}  // namespace
}  // namespace tallyforge::app
