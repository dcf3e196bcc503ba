/*
 * Checks the application shell without a user: the quit key, the menu bar, donation links, saved
 * window placement, build texts and command-line options. Pure functions run through parameterised
 * tables, where a case struct pairs an input with the expected result and one test body compares
 * them. The parts with state get real Qt widgets and directly sent events. Placement tests share a
 * fixture with a temporary settings file and a hand-driven loop, so a delayed save happens only
 * when a test advances the clock.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>

#include "app/about_window.h"
#include "app/command_q_monitor.h"
#include "app/donation_actions.h"
#include "app/main_window.h"
#include "app/main_window_placement.h"
#include "app/tallyforge_app.h"
#include "app/tallyforge_commands.h"
#include "platform/manual_loop.h"
#include "ui/sidebar_view.h"
#include "windows/screen_fit.h"

namespace tallyforge::app {
namespace {

using namespace MainWindowPlacement;

// --- Ctrl-Q ---------------------------------------------------------------------------------

struct QuitKeyCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool quits;
};
class QuitKeyTest : public ::testing::TestWithParam<QuitKeyCase> {};

// The key and the modifiers are passed apart, so a table row can vary one while holding the other.
TEST_P(QuitKeyTest, CtrlDownAltAndMetaUpShiftIgnored) {
    EXPECT_EQ(isQuitKey(GetParam().key, GetParam().modifiers), GetParam().quits);
}

// The rows cover both directions of the rule: modifiers that may accompany Ctrl (Shift, and the
// keypad flag Qt adds for numeric-pad keys), modifiers that veto it (Alt, Meta, also when Shift is
// held too), and Ctrl with a different letter. A plain equality test against ControlModifier would
// fail the second and third rows.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, QuitKeyTest,
    ::testing::Values(
        QuitKeyCase{Qt::Key_Q, Qt::ControlModifier, true},
        QuitKeyCase{Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, true},
        QuitKeyCase{Qt::Key_Q, Qt::ControlModifier | Qt::KeypadModifier, true},
        QuitKeyCase{Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, false},
        QuitKeyCase{Qt::Key_Q, Qt::ControlModifier | Qt::MetaModifier, false},
        QuitKeyCase{Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, false},
        QuitKeyCase{Qt::Key_Q, Qt::NoModifier, false}, QuitKeyCase{Qt::Key_Q, Qt::ShiftModifier, false},
        QuitKeyCase{Qt::Key_Q, Qt::MetaModifier, false}, QuitKeyCase{Qt::Key_W, Qt::ControlModifier, false},
        QuitKeyCase{Qt::Key_A, Qt::ControlModifier, false}));

// The counting filter sits on the target widget, so it shows which key presses get past the
// monitor. Four events go out while the monitor lives and one after it is gone, and the two
// counters together tell swallowed, passed and unwatched keys apart.
TEST(CommandQMonitorTest, QuitsOnCtrlQAndSwallowsItWhileOtherKeysPassThrough) {
    int quits = 0;
    QWidget target;
    struct Counter : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) ++keys;
            // Returning false lets the event travel on, so counting does not alter what is being
            // tested.
            return false;
        }
    } seen;
    target.installEventFilter(&seen);
    {
        // The inner scope ends the monitor's life before the final key press, which is how the
        // test proves that destruction stops the watching.
        CommandQMonitor monitor([&] { ++quits; });
        QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::sendEvent(&target, &ctrlQ);
        QKeyEvent altQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
        QCoreApplication::sendEvent(&target, &altQ);
        QKeyEvent plainQ(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
        QCoreApplication::sendEvent(&target, &plainQ);
        // Qt sends ShortcutOverride ahead of a shortcut; accepting it makes Qt treat the key as an
        // ordinary press and not activate the shortcut. The event must be accepted yet must not
        // count as a quit itself, or quits would be 2 below.
        QKeyEvent overrideQ(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
        QCoreApplication::sendEvent(&target, &overrideQ);
        EXPECT_TRUE(overrideQ.isAccepted()) << "the menu's own shortcut must not fire as well";
    }
    EXPECT_EQ(quits, 1);
    // Alt and plain Q arrived, Ctrl+Shift+Q did not. The override event is not a KeyPress and so
    // is not counted.
    EXPECT_EQ(seen.keys, 2);
    QKeyEvent afterRemoval(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(&target, &afterRemoval);
    EXPECT_EQ(quits, 1);
    // With the monitor destroyed, Ctrl+Q reaches the widget like any other key: the count goes
    // from 2 to 3 while quits stays at 1.
    EXPECT_EQ(seen.keys, 3);
}

// --- Menus ----------------------------------------------------------------------------------

struct MenuCase {
    bool donations;
    const char* layout;  // the visible items
};
class TallyforgeMenusTest : public ::testing::TestWithParam<MenuCase> {};

// Flattens the whole menu bar into one string, a line per menu, so that order, wording, shortcuts
// and separators are compared at once. An item with a shortcut becomes "[History Ctrl+H]" and a
// separator "[-]".
TEST_P(TallyforgeMenusTest, HoldTheirItemsInOrderWithTheirShortcuts) {
    QMenuBar bar;
    TallyforgeCommands commands;
    commands.install(bar, GetParam().donations);
    std::string layout;
    for (QAction* menu : bar.actions()) {
        QString line = menu->text() + ":";
        // Top-level actions must carry a menu, since the pointer is used unchecked.
        for (QAction* item : menu->menu()->actions()) {
            // Hidden entries are left out of the text. Without donations the separator in Help
            // must therefore be hidden along with the two items, or a trailing "[-]" would show
            // up.
            if (!item->isVisible()) continue;
            line += " [" + (item->isSeparator() ? QStringLiteral("-") : item->text());
            if (!item->shortcut().isEmpty()) line += " " + item->shortcut().toString();
            line += "]";
        }
        layout.append(line.toStdString()).append("\n");
    }
    EXPECT_EQ(layout, GetParam().layout);
}

// Without a donation page (the default build) the two items would do nothing: they are hidden.
INSTANTIATE_TEST_SUITE_P(
    Donations, TallyforgeMenusTest,
    ::testing::Values(
        MenuCase{true,
                 "Tallyforge: [About Tallyforge] [History Ctrl+H] [Stability Test... Ctrl+T] [-] [Quit "
                 "Tallyforge Ctrl+Q]\n"
                 "Help: [Tallyforge Help Ctrl+?] [-] [Donate with PayPal] [Share Donation Link by Email]\n"},
        MenuCase{false,
                 "Tallyforge: [About Tallyforge] [History Ctrl+H] [Stability Test... Ctrl+T] [-] [Quit "
                 "Tallyforge Ctrl+Q]\n"
                 "Help: [Tallyforge Help Ctrl+?]\n"}));

// The separator must read as a line on the dark menu: Fusion's own was (16,18,20) on (21,23,26).
TEST(AppStyleTest, MenuSeparatorsStandOutFromTheMenu) {
    // Declared before the menu so that it is destroyed after it: setStyle does not take ownership,
    // and the menu must not outlive the style it points to.
    const std::unique_ptr<QStyle> style(makeAppStyle());
    QMenu menu;
    menu.setStyle(style.get());
    menu.setPalette(darkPalette());
    menu.addAction(QStringLiteral("Tallyforge Help"));
    QAction* separator = menu.addSeparator();
    menu.addAction(QStringLiteral("Donate with PayPal"));
    // Gives the menu its size and lays out the actions without showing it, so the picture and
    // actionGeometry below describe the same layout.
    menu.adjustSize();
    const QImage picture = menu.grab().toImage();
    const QRect line = menu.actionGeometry(separator);
    // An empty rectangle would leave the scan below with no rows and the background sample without
    // meaning, so stop here.
    ASSERT_FALSE(line.isEmpty());
    // Widget coordinates are used directly as image coordinates, which holds at a device pixel
    // ratio of 1.
    const auto brightness = [&](QPoint at) { return qGray(picture.pixel(at)); };
    int brightest = 0;
    // Scans the full height at the centre column, because the style may draw the line in any row
    // of the separator's area.
    for (int y = line.top(); y <= line.bottom(); ++y)
        brightest = std::max(brightest, brightness({line.center().x(), y}));
    // One row above the separator lies in the item before it, which is why the menu needs an entry
    // ahead of the separator.
    const int background = brightness({line.center().x(), line.top() - 1});
    // In qGray terms the Fusion colours quoted above are 17 on 22, a line darker than its menu.
    // Requiring 30 levels more than the background rejects that as well as a faint lighter line.
    EXPECT_GE(brightest - background, 30) << "line " << brightest << " on " << background;
}

TEST(TallyforgeCommandsTest, TheDefaultBuildOffersNoDonationItems) {
    QMenuBar bar;
    TallyforgeCommands commands;
    // The donations argument is omitted on purpose: this pins the default, where the table above
    // passes the flag explicitly.
    commands.install(bar);
    EXPECT_FALSE(commands.donateAction()->isVisible());
    EXPECT_FALSE(commands.shareAction()->isVisible());
}

// Hooks are assigned after install, so an action must look up its hook when triggered and not copy
// it while the menus are built. The first four triggers run with the hooks still empty and must
// return quietly.
TEST(TallyforgeCommandsTest, ItemsCallTheirHooksAndEmptyHooksDoNothing) {
    QMenuBar bar;
    TallyforgeCommands commands;
    commands.install(bar);
    std::string calls;
    commands.aboutAction()->trigger();  // no hook yet
    commands.helpAction()->trigger();
    commands.historyAction()->trigger();
    commands.stabilityAction()->trigger();
    commands.showAbout = [&] { calls += "about "; };
    commands.showHelp = [&] { calls += "help "; };
    commands.showHistory = [&] { calls += "history "; };
    commands.showStabilityTest = [&] { calls += "stability "; };
    commands.quit = [&] { calls += "quit "; };
    commands.donate = [&] { calls += "donate "; };
    commands.shareDonationLink = [&] { calls += "share "; };
    // Donate and share are hidden in this default installation, yet trigger() still reaches their
    // hooks: visibility controls what the user can pick, not whether the action works.
    for (QAction* action :
         {commands.aboutAction(), commands.helpAction(), commands.historyAction(), commands.stabilityAction(),
          commands.donateAction(), commands.shareAction(), commands.quitAction()})
        action->trigger();
    EXPECT_EQ(calls, "about help history stability donate share quit ");
}

// --- Donation links -------------------------------------------------------------------------

struct MailCase {
    const char* address;
    const char* link;
};
class DonationMailLinkTest : public ::testing::TestWithParam<MailCase> {};

// Compares the encoded form, since a decoded one would hide the difference between a literal "&"
// and "%26".
TEST_P(DonationMailLinkTest, EncodesOnlyWhatAQueryCannotHold) {
    const QUrl link = donationMailLink(QString::fromUtf8(GetParam().address));
    ASSERT_TRUE(link.isValid());
    EXPECT_EQ(link.toEncoded().toStdString(), GetParam().link);
}

// In a mailto link "&" starts the next field and "#" the fragment, so left bare they would cut the
// body short: "?a=1&b=2" would end at "a=1". A literal "%" becomes "%25" so it is not read as an
// escape. "?" and "=" may stay as they are inside a query value, and non-ASCII text is escaped
// byte by byte as UTF-8, so the two bytes C3 A9 become "%C3%A9".
INSTANTIATE_TEST_SUITE_P(
    Addresses, DonationMailLinkTest,
    ::testing::Values(
        MailCase{"https://example.org/donate?id=A1",
                 "mailto:?subject=Tallyforge%20Donation&body=https://example.org/donate?id=A1"},
        MailCase{"https://example.org/give now",
                 "mailto:?subject=Tallyforge%20Donation&body=https://example.org/give%20now"},
        MailCase{"https://example.org/?a=1&b=2",
                 "mailto:?subject=Tallyforge%20Donation&body=https://example.org/?a=1%26b=2"},
        MailCase{"https://example.org/~me/-._!$'()*+,;:@",
                 "mailto:?subject=Tallyforge%20Donation&body=https://example.org/~me/-._!$'()*+,;:@"},
        MailCase{"https://example.org/#top%\"<>",
                 "mailto:?subject=Tallyforge%20Donation&body=https://example.org/%23top%25%22%3C%3E"},
        MailCase{"https://example.org/caf\xC3\xA9",
                 "mailto:?subject=Tallyforge%20Donation&body=https://example.org/caf%C3%A9"}));

struct PageCase {
    const char* address;
    bool page;
};
class DonationPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(DonationPageTest, IsAWebPageOnly) {
    EXPECT_EQ(isDonationPage(QString::fromUtf8(GetParam().address)), GetParam().page);
}

// Only http and https count. "example.org/donate" has no scheme and parses as a relative path, and
// a space makes the host invalid.
INSTANTIATE_TEST_SUITE_P(Addresses, DonationPageTest,
                         ::testing::Values(PageCase{"https://example.org/donate?id=A1", true},
                                           PageCase{"http://example.org/", true}, PageCase{"", false},
                                           PageCase{"example.org/donate", false},
                                           PageCase{"ftp://example.org/donate", false},
                                           PageCase{"file:///etc/passwd", false},
                                           PageCase{"javascript:alert(1)", false},
                                           PageCase{"https://exa mple.org/", false}));

TEST(DonationActionsTest, AnEmptyAddressBuildsNoLinkToOpen) {
    // The build of the tests has no donation address: both items must do nothing.
    EXPECT_TRUE(donationAddress().isEmpty());
    EXPECT_FALSE(donationsOffered());
    donateWithPayPal();
    shareDonationLinkByEmail();
}

// --- Window placement -----------------------------------------------------------------------

TEST(RectangleTextTest, WritesTheFormAndReadsItBack) {
    // The text form is {{x, y}, {width, height}}. A negative x is normal for a screen to the left
    // of the primary one.
    EXPECT_EQ(rectangleText(QRectF(212, 148, 1180, 760)).toStdString(), "{{212, 148}, {1180, 760}}");
    EXPECT_EQ(rectangleText(QRectF(-1440, 0.5, 1180.25, 760)).toStdString(),
              "{{-1440, 0.5}, {1180.25, 760}}");
    // Large values must come out as plain digits, not as 3e+06, and 0.1 without binary rounding
    // digits.
    EXPECT_EQ(rectangleText(QRectF(0, 0, 3000000, 0.1)).toStdString(), "{{0, 0}, {3000000, 0.1}}");
    for (const QRectF& frame :
         {QRectF(212, 148, 1180, 760), QRectF(-1440, 0.5, 1180.25, 760.125), QRectF(0.1, 1e-3, 840, 560)})
        EXPECT_EQ(parseRectangleText(rectangleText(frame)), frame);
    // The reader accepts more than the writer produces: a missing leading zero, exponents (3e2 is
    // 300) and, in the next check, free spacing.
    EXPECT_EQ(parseRectangleText("{{1, -2.5}, {.5, 3e2}}"), QRectF(1, -2.5, 0.5, 300));
    EXPECT_EQ(parseRectangleText(" { {1,2} ,{3,4} } "), QRectF(1, 2, 3, 4));
}

class MalformedRectangleTextTest : public ::testing::TestWithParam<const char*> {};

// A single bad part voids the whole rectangle. Nothing is kept from the parts that did parse, so
// the 900 x 600 beside an unusable x is dropped too.
TEST_P(MalformedRectangleTextTest, ReadsAsAllZeros) {
    const QRectF frame = parseRectangleText(QString::fromUtf8(GetParam()));
    EXPECT_EQ(frame.x(), 0);
    EXPECT_EQ(frame.y(), 0);
    EXPECT_EQ(frame.width(), 0);
    EXPECT_EQ(frame.height(), 0);
}

// Covers wrong structure (missing number, brace or comma, text after the end) and numbers that are
// no use as coordinates. 1e999 is beyond the range of a double, and nan would make later
// comparisons meaningless.
INSTANTIATE_TEST_SUITE_P(Texts, MalformedRectangleTextTest,
                         ::testing::Values("", "garbage", "{{212, 148}, {1180}}", "{{212, 148}, {1180, 760}",
                                           "{212, 148, 1180, 760}", "{{a, 148}, {1180, 760}}",
                                           "{{212, 148}, {1180, 760}} extra", "{{1e999, 0}, {900, 600}}",
                                           "{{nan, 0}, {900, 600}}", "{{212;148}, {1180, 760}}"));

struct PlacementCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and hold only
    // letters, digits or underscores.
    const char* name;
    // An empty optional means the value was never stored, which is a different case from a stored
    // false.
    std::optional<bool> saved;
    std::optional<QString> text;
    // Screen areas in desktop coordinates, so a screen left of the primary one has negative x.
    QList<QRectF> screens;
    bool restored;
};
class RestorableFrameTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(RestorableFrameTest, UsesTheSavedFrameOnlyWhenItIsUsable) {
    const auto frame = restorableFrame(GetParam().saved, GetParam().text, GetParam().screens);
    // Fatal on a mismatch.
    ASSERT_EQ(frame.has_value(), GetParam().restored);
    if (frame) {
        EXPECT_EQ(*frame, parseRectangleText(*GetParam().text)) << "used exactly as saved";
    }
}

// Spans x from 0 to 1920; leftScreen below adjoins it and spans -1440 to 0.
const QRectF mainScreen(0, 0, 1920, 1050);
const QRectF leftScreen(-1440, 0, 1440, 870);

// A frame needs the flag, readable text, at least 840 x 560 and a real overlap with some screen.
// Width 839 or height 559 fails. At x 1919 one column still lies on the main screen, which is
// enough; at 1920 the frame only touches the edge. The frame at -1300 ends at -1300 + 1180 = -120,
// so it misses the main screen and is usable only while the left one is present.
INSTANTIATE_TEST_SUITE_P(
    Frames, RestorableFrameTest,
    ::testing::Values(
        PlacementCase{"saved", true, "{{212, 148}, {1180, 760}}", {mainScreen}, true},
        PlacementCase{"noFlag", std::nullopt, "{{212, 148}, {1180, 760}}", {mainScreen}, false},
        PlacementCase{"flagFalse", false, "{{212, 148}, {1180, 760}}", {mainScreen}, false},
        PlacementCase{"noText", true, std::nullopt, {mainScreen}, false},
        PlacementCase{"malformed", true, "{{212, 148}}", {mainScreen}, false},
        PlacementCase{"tooNarrow", true, "{{100, 100}, {839, 900}}", {mainScreen}, false},
        PlacementCase{"tooShort", true, "{{100, 100}, {1000, 559}}", {mainScreen}, false},
        PlacementCase{"minimum", true, "{{100, 100}, {840, 560}}", {mainScreen}, true},
        PlacementCase{"onePixelStripKept", true, "{{1919, 200}, {1180, 760}}", {mainScreen}, true},
        PlacementCase{"touchingEdgeOnly", true, "{{1920, 200}, {1180, 760}}", {mainScreen}, false},
        PlacementCase{"vanishedScreen", true, "{{-1300, 100}, {1180, 760}}", {mainScreen}, false},
        PlacementCase{"secondScreen", true, "{{-1300, 100}, {1180, 760}}", {mainScreen, leftScreen}, true},
        PlacementCase{"noScreens", true, "{{212, 148}, {1180, 760}}", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Half the spare room is added to the area's own origin: x is (1920 - 1180) / 2 = 370 and y is 30
// + (1050 - 760) / 2 = 175. The second area shows that a negative origin is kept: -1440 + 130 =
// -1310.
TEST(CentredOriginTest, CentresInTheAvailableArea) {
    EXPECT_EQ(centredOrigin(QSize(1180, 760), QRect(0, 30, 1920, 1050)), QPoint(370, 175));
    EXPECT_EQ(centredOrigin(QSize(1180, 760), QRect(-1440, 0, 1440, 870)), QPoint(-1310, 55));
}

// The configurator on virtual time: its save timer goes through the scheduler. The offscreen
// screen (800 x 800) is smaller than the main window's minimum, so every frame here is also made
// to fit it, as on a small or scaled real screen.
class ConfiguratorTest : public ::testing::Test {
protected:
    static QRect available(const QWidget& window) { return windows::availableArea(window); }
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        settings = std::make_unique<QSettings>(directory.filePath("placement.ini"), QSettings::IniFormat);
    }
    // Keeps "never written" apart from "written as empty", which the tests for an absent save
    // depend on.
    std::optional<QString> savedText() const {
        if (!settings->contains(frameKey)) return std::nullopt;
        return settings->value(frameKey).toString();
    }
    // Must stay ahead of settings: members are destroyed in reverse order, and QSettings may still
    // write its file on destruction, which needs the directory.
    QTemporaryDir directory;
    std::unique_ptr<QSettings> settings;
    ManualLoop loop;
};

TEST_F(ConfiguratorTest, FirstLaunchSetsTheMinimumAndWritesNothing) {
    QWidget window;
    window.resize(1180, 760);
    {
        MainWindowConfigurator configurator(*settings, loop, true);
        configurator.attach(&window);
        ASSERT_FALSE(available(window).isEmpty());
        // boundedTo takes the smaller value per dimension. With 800 x 800 available, the minimum
        // 840 x 560 becomes 800 x 560, and the starting size 1180 x 760 becomes 800 x 760.
        EXPECT_EQ(window.minimumSize(), QSize(840, 560).boundedTo(available(window).size()));
        EXPECT_EQ(window.size(), QSize(1180, 760).boundedTo(available(window).size()));
        EXPECT_TRUE(available(window).contains(window.frameGeometry()));
        EXPECT_FALSE(savedText());
        window.show();
        // One virtual second is longer than the save delay, so a save scheduled by showing the
        // window would have been written by now.
        loop.advanceSeconds(1);
        EXPECT_FALSE(savedText()) << "showing the window is not a move by the user";
        window.hide();
    }
}

TEST_F(ConfiguratorTest, RestoresAUsableSavedFrameAndAttachingAgainChangesNothing) {
    settings->setValue(frameKey, "{{100, 120}, {1000, 700}}");
    settings->setValue(hasSavedFrameKey, true);
    QWidget window;
    MainWindowConfigurator configurator(*settings, loop, true);
    configurator.attach(&window);
    EXPECT_EQ(window.geometry(), windows::fittedFrame(QRect(100, 120, 1000, 700), available(window)));
    // Differs from the saved frame and is wider than the offscreen screen, so either a second
    // restore or a second fitting would change it visibly.
    window.setGeometry(300, 300, 900, 600);
    configurator.attach(&window);
    EXPECT_EQ(window.geometry(), QRect(300, 300, 900, 600)) << "the same window is configured once";
}

TEST_F(ConfiguratorTest, WithoutPlacementOnlyTheSavedSizeIsApplied) {
    settings->setValue(frameKey, "{{100, 120}, {1000, 700}}");
    settings->setValue(hasSavedFrameKey, true);
    QWidget window;
    window.setGeometry(5, 6, 900, 600);
    MainWindowConfigurator configurator(*settings, loop, false);
    configurator.attach(&window);
    // The position 5, 6 set by the caller survives; the saved origin 100, 120 is ignored, and the
    // saved size is still cut to the screen.
    EXPECT_EQ(window.geometry(), QRect(QPoint(5, 6), QSize(1000, 700).boundedTo(available(window).size())));
}

TEST_F(ConfiguratorTest, ABurstOfMovesSavesOnceHalfASecondAfterTheLastAndCloseSavesAtOnce) {
    QWidget window;
    window.resize(1000, 700);
    MainWindowConfigurator configurator(*settings, loop, true);
    configurator.attach(&window);
    window.show();
    // Lets anything the showing may have scheduled run out, so the timers counted below come from
    // the moves.
    loop.advanceSeconds(1);
    // The moves are 0.3 s apart, less than the half-second delay, and take 1.5 s in all. A timer
    // that was not restarted by later moves would have fired during the second gap.
    for (int step = 0; step < 5; ++step) {
        window.move(100 + 10 * step, 100);
        // Has Qt deliver the pending move before virtual time goes on; otherwise the timer would
        // start late or not at all.
        QCoreApplication::processEvents();
        loop.advanceSeconds(0.3);
    }
    EXPECT_FALSE(savedText()) << "no save while the moves keep coming";
    // A move replaces the pending timer instead of adding another.
    EXPECT_EQ(loop.activeTimerCount(), 1);
    // 0.3 + 0.25 = 0.55 s since the last move, just past the half second.
    loop.advanceSeconds(0.25);
    EXPECT_EQ(savedText(), rectangleText(QRectF(window.geometry())));
    EXPECT_TRUE(settings->value(hasSavedFrameKey).toBool());
    EXPECT_EQ(loop.activeTimerCount(), 0);

    // A resize schedules a save just as a move does, which leaves one pending for the close to
    // overtake.
    window.resize(1100, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(loop.activeTimerCount(), 1);
    window.close();
    EXPECT_EQ(savedText(), rectangleText(QRectF(window.geometry()))) << "closing saves without waiting";
    // Closing also cancels the pending timer, so the same frame is not written a second time.
    EXPECT_EQ(loop.activeTimerCount(), 0);
}

TEST_F(ConfiguratorTest, AWindowThatIsGoneBeforeThePendingSaveIsNotSaved) {
    // Held by pointer so that it can be destroyed while the configurator, and the save it has
    // scheduled, live on.
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    MainWindowConfigurator configurator(*settings, loop, true);
    configurator.attach(window.get());
    window->show();
    loop.advanceSeconds(1);
    window->move(50, 60);
    QCoreApplication::processEvents();
    // The pending save must notice that its window is gone: it may neither touch the dead widget
    // nor write a frame.
    window.reset();
    loop.advanceSeconds(1);
    EXPECT_FALSE(savedText());
}

// --- What this build is -------------------------------------------------------------------

// The sidebar's and About's lines under the name say what this build is, not another platform's.
TEST(BuildTextTest, NamesLinuxAndThisBuildsInstructionSet) {
#if defined(__x86_64__)
    const QString set = QStringLiteral("x86_64");
#else
    const QString set = QStringLiteral("arm64");
#endif
    // Both texts are built from the same name, so the sidebar and About cannot disagree about the
    // instruction set.
    EXPECT_EQ(ui::buildSubtitle(), QStringLiteral("Linux \u2022 ") + set);
    EXPECT_EQ(TallyforgeAboutView::subtitleText(), QStringLiteral("Benchmark suite for Linux (") + set + ")");
}

// --- Options --------------------------------------------------------------------------------

TEST(AppOptionsTest, TestOptionsAreReadAndEverythingElseIsLeftAlone) {
    // Options meant for Qt itself must not make parsing fail; they only leave both test settings
    // unset.
    const auto none = parseAppOptions({"-platform", "xcb"});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->testTargetSeconds);
    EXPECT_FALSE(none->testProbe);
    const auto both = parseAppOptions({"--test-probe", "--test-target-seconds=0.5"});
    ASSERT_TRUE(both);
    // 0.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(both->testTargetSeconds, 0.5);
    EXPECT_TRUE(both->testProbe);
    // A bad value fails the whole parse instead of being ignored, so a mistyped duration cannot
    // pass for an absent one. Infinity parses as a number and has to be refused separately.
    for (const char* bad : {"--test-target-seconds=", "--test-target-seconds=-1", "--test-target-seconds=x",
                            "--test-target-seconds=inf"})
        EXPECT_FALSE(parseAppOptions({bad})) << bad;
}

}  // namespace
}  // namespace tallyforge::app
