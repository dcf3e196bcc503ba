// The About and Help windows as a user meets them: one window each, where and how large it
// should be, every word of its text visible, its buttons wired, and the application quitting only
// when the last window closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/about_window.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "assets/embedded_fonts.h"
#include "run/store_fixture.h"
#include "ui/content_view.h"
#include "ui/qt_scheduler.h"

namespace tallyforge::app {
namespace {

// Lets the window system and the layouts settle after a show, move or resize.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

QPoint availableCentre(const QWidget& window) {
    return window.screen()->availableGeometry().center();
}

// Every test starts and ends with no window on screen, so the shared windows of one test do not
// keep the application alive in another.
class InfoWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(assets::registerEmbeddedFonts()); }
    void SetUp() override { hideAll(); }
    void TearDown() override {
        TallyforgeAboutWindowController::shared().setDonationActions({}, {});
        TallyforgeHelpWindowController::shared().setDonationActions({}, {});
        hideAll();
    }
    static void hideAll() {
        for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
        settle();
    }
    static std::vector<QWidget*> visibleWindowsTitled(const QString& title) {
        std::vector<QWidget*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowTitle() == title) found.push_back(window);
        return found;
    }
};

// A label shows all of its text when its box is at least as tall as the text laid out at the
// box's width, and the box lies inside the visible width.
void expectWholeTextShown(const QLabel& label, const QWidget& viewport, const std::string& what) {
    const QRect box = label.contentsRect();
    const QRect needed = QFontMetrics(label.font())
                             .boundingRect(QRect(0, 0, box.width(), 100000),
                                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label.text());
    EXPECT_LE(needed.height(), box.height()) << what << ": text cut at the bottom";
    EXPECT_LE(needed.width(), box.width()) << what << ": a word wider than the box";
    const QPoint right = label.mapTo(label.window(), QPoint(label.width(), 0));
    const QPoint viewportRight = viewport.mapTo(viewport.window(), QPoint(viewport.width(), 0));
    EXPECT_LE(right.x(), viewportRight.x()) << what << ": runs past the right edge";
}

TEST_F(InfoWindows, AboutShownTwiceIsOneWindowRecentredAtItsFixedSize) {
    auto& about = TallyforgeAboutWindowController::shared();
    about.show();
    settle();
    QWidget* window = about.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(520, 500));
    EXPECT_LE((window->frameGeometry().center() - availableCentre(*window)).manhattanLength(), 2);

    // The user drags it away and closes it; the next request brings back the same window.
    window->move(7, 9);
    settle();
    ASSERT_NE(window->pos(), QPoint());
    window->close();
    settle();
    EXPECT_FALSE(window->isVisible());
    about.show();
    about.show();
    settle();
    EXPECT_EQ(about.window(), window);
    EXPECT_EQ(visibleWindowsTitled("About Tallyforge").size(), 1u);
    EXPECT_EQ(window->size(), QSize(520, 500));
    EXPECT_LE((window->frameGeometry().center() - availableCentre(*window)).manhattanLength(), 2);
}

// The usual keys close a secondary window: Esc, and Ctrl+W.
struct CloseKeyCase {
    const char* name;
    bool help;  // else About
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class InfoWindowCloseKeys : public InfoWindows, public ::testing::WithParamInterface<CloseKeyCase> {};

TEST_P(InfoWindowCloseKeys, CloseTheWindow) {
    const CloseKeyCase& c = GetParam();
    QWidget* window = nullptr;
    if (c.help) {
        TallyforgeHelpWindowController::shared().show();
        window = TallyforgeHelpWindowController::shared().window();
    } else {
        TallyforgeAboutWindowController::shared().show();
        window = TallyforgeAboutWindowController::shared().window();
    }
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    QTest::keyClick(target, c.key, c.modifiers);
    settle();
    EXPECT_FALSE(window->isVisible()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(, InfoWindowCloseKeys,
                         ::testing::Values(CloseKeyCase{"HelpEscape", true, Qt::Key_Escape, Qt::NoModifier},
                                           CloseKeyCase{"HelpCtrlW", true, Qt::Key_W, Qt::ControlModifier},
                                           CloseKeyCase{"AboutEscape", false, Qt::Key_Escape, Qt::NoModifier},
                                           CloseKeyCase{"AboutCtrlW", false, Qt::Key_W, Qt::ControlModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoWindows, AboutCannotBeResizedOrMinimised) {
    auto& about = TallyforgeAboutWindowController::shared();
    about.show();
    settle();
    QWidget* window = about.window();
    EXPECT_EQ(window->minimumSize(), QSize(520, 500));
    EXPECT_EQ(window->maximumSize(), QSize(520, 500));
    window->resize(800, 700);
    settle();
    EXPECT_EQ(window->size(), QSize(520, 500));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
}

TEST_F(InfoWindows, AboutFitsAllOfItsTextIntoTheFixedFrame) {
    auto& about = TallyforgeAboutWindowController::shared();
    about.setDonationActions([] {}, [] {});  // a build with a donation page: the buttons fit too
    about.show();
    settle();
    QWidget* window = about.window();
    // The column's own minimum must fit: a longer credits paragraph would squeeze the labels.
    EXPECT_LE(window->layout()->totalHeightForWidth(520), 500);
    const auto labels = window->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels) {
        texts << label->text();
        expectWholeTextShown(*label, *window, label->text().left(30).toStdString());
        EXPECT_TRUE(window->rect().contains(label->geometry())) << label->text().toStdString();
    }
    EXPECT_TRUE(texts.contains("Tallyforge"));
    EXPECT_TRUE(texts.contains(TallyforgeAboutView::subtitleText()));
    EXPECT_TRUE(texts.contains("Version 1.0"));
    EXPECT_TRUE(texts.contains("Credits"));
    EXPECT_TRUE(texts.contains(TallyforgeAboutView::creditsText()));
    auto* view = qobject_cast<TallyforgeAboutView*>(window);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->shareButton()->isVisible());
    EXPECT_TRUE(window->rect().contains(view->shareButton()->geometry()));
}

TEST_F(InfoWindows, HelpShownAgainKeepsTheSizeAndPlaceTheUserGaveIt) {
    auto& help = TallyforgeHelpWindowController::shared();
    help.show();
    settle();
    TallyforgeHelpView* window = help.window();
    ASSERT_NE(window, nullptr);
    window->move(40, 30);
    window->resize(600, 480);
    settle();
    const QRect given = window->geometry();
    window->close();
    settle();
    help.show();
    help.show();
    settle();
    EXPECT_EQ(help.window(), window);
    EXPECT_EQ(visibleWindowsTitled("Tallyforge Help").size(), 1u);
    EXPECT_EQ(window->geometry(), given);
}

TEST_F(InfoWindows, HelpAtItsMinimumSizeShowsEverySectionWhole) {
    auto& help = TallyforgeHelpWindowController::shared();
    help.show();
    settle();
    TallyforgeHelpView* window = help.window();
    EXPECT_EQ(window->minimumSize(), QSize(520, 440));
    window->resize(680, 620);
    settle();
    QWidget* content = window->scrollArea()->widget();
    const int wideHeight = content->height();

    window->resize(300, 200);  // below the limit: held at 520 x 440
    settle();
    EXPECT_EQ(window->size(), QSize(520, 440));
    EXPECT_GT(content->height(), wideHeight) << "narrower text takes more lines";

    QWidget* viewport = window->scrollArea()->viewport();
    ASSERT_EQ(window->sectionTexts().size(), helpSections().size());
    for (std::size_t i = 0; i < helpSections().size(); ++i) {
        const QLabel* text = window->sectionTexts()[i];
        EXPECT_EQ(text->text(), helpSections()[i].text);
        expectWholeTextShown(*text, *viewport, helpSections()[i].title.toStdString());
        EXPECT_LE(text->mapTo(content, QPoint(0, text->height())).y(), content->height());
    }
    for (const QLabel* label : content->findChildren<QLabel*>()) {
        expectWholeTextShown(*label, *viewport, label->text().left(30).toStdString());
    }
    // The scroll range reaches the buttons below the last section.
    const QScrollBar* bar = window->scrollArea()->verticalScrollBar();
    EXPECT_GE(bar->maximum() + viewport->height(), content->height());
    const QWidget* lastButton = window->shareButton();
    EXPECT_LE(lastButton->mapTo(content, QPoint(0, lastButton->height())).y(), content->height());
}

TEST_F(InfoWindows, HelpSectionsComeInTheirOrder) {
    QStringList titles;
    for (const HelpSection& section : helpSections()) titles << section.title;
    EXPECT_EQ(titles,
              QStringList({"What Tallyforge Does", "Running Tests", "Accuracy Mode", "Live Status",
                           "Temperature Readouts", "Storage Results", "Final Summary", "Result Cards",
                           "History", "Stability Test", "Comparing Runs", "Privacy and Safety", "Quit"}));
}

TEST_F(InfoWindows, DonationButtonsCallTheActionsSetLast) {
    int donations = 0;
    int shares = 0;
    auto& about = TallyforgeAboutWindowController::shared();
    auto& help = TallyforgeHelpWindowController::shared();
    about.show();
    help.show();
    settle();
    auto* aboutView = qobject_cast<TallyforgeAboutView*>(about.window());
    ASSERT_NE(aboutView, nullptr);

    // Without actions the buttons do nothing (and do not crash).
    aboutView->donateButton()->click();
    help.window()->shareButton()->click();

    // Set after the windows exist: the buttons use them.
    about.setDonationActions([&] { ++donations; }, [&] { ++shares; });
    help.setDonationActions([&] { donations += 10; }, [&] { shares += 10; });
    aboutView->donateButton()->click();
    aboutView->shareButton()->click();
    aboutView->shareButton()->click();
    help.window()->donateButton()->click();
    help.window()->shareButton()->click();
    EXPECT_EQ(donations, 11);
    EXPECT_EQ(shares, 12);
    EXPECT_EQ(aboutView->donateButton()->text(), "Donate with PayPal");
    EXPECT_EQ(help.window()->shareButton()->text(), "Email Donation Link");
}

// A build without a donation page sets no actions: both windows show no donation button, and
// the buttons come (and go) with their actions.
TEST_F(InfoWindows, DonationButtonsShowOnlyWithTheirActions) {
    auto& about = TallyforgeAboutWindowController::shared();
    auto& help = TallyforgeHelpWindowController::shared();
    about.setDonationActions({}, {});
    help.setDonationActions({}, {});
    about.show();
    help.show();
    settle();
    auto* aboutView = qobject_cast<TallyforgeAboutView*>(about.window());
    ASSERT_NE(aboutView, nullptr);
    const auto shown = [&] {
        return std::vector<bool>{
            aboutView->donateButton()->isVisible(), aboutView->shareButton()->isVisible(),
            help.window()->donateButton()->isVisible(), help.window()->shareButton()->isVisible()};
    };
    EXPECT_EQ(shown(), std::vector<bool>(4, false));

    about.setDonationActions([] {}, [] {});
    help.setDonationActions([] {}, {});
    settle();
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false}));

    about.setDonationActions({}, {});
    settle();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(InfoWindows, ClosingTheMainWindowWhileHelpIsOpenQuitsOnlyWhenHelpCloses) {
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    QWidget mainWindow;  // stands in for the main window: an ordinary top-level window
    mainWindow.setWindowTitle("Tallyforge");
    mainWindow.resize(400, 300);
    mainWindow.show();
    auto& help = TallyforgeHelpWindowController::shared();
    help.show();
    settle();

    bool helpOpenAfterMainClosed = false;
    bool closedHelp = false;
    QTimer::singleShot(0, [&] {
        mainWindow.close();
        QTimer::singleShot(200, [&] {
            // Still running: the event loop carried on after the main window went.
            helpOpenAfterMainClosed = help.window()->isVisible();
            closedHelp = true;
            help.window()->close();
        });
    });
    QTimer guard;  // a quit that never comes fails the test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    const int code = QCoreApplication::exec();
    EXPECT_TRUE(closedHelp) << "the application quit when the main window closed";
    EXPECT_TRUE(helpOpenAfterMainClosed);
    EXPECT_EQ(code, 0) << "closing the last window did not quit";
    EXPECT_FALSE(help.window()->isVisible());
    EXPECT_NE(help.window(), nullptr) << "closing keeps the window for the next request";
}

// With About or Help open the application carries on after the main window closes: the run
// must not, as nothing is left to stop it.
class ClosingTheMainWindow : public InfoWindows, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClosingTheMainWindow, DuringARunStopsTheRun) {
    tallyforge::testing::Gate gate;
    WorkloadTable workloads;
    for (BenchmarkID id : allBenchmarkIDs)
        workloads.set(id, gate.workload(tallyforge::testing::okOutcome(10)));
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    auto window = std::make_unique<MainWindow>(
        std::make_unique<BenchmarkStore>(scheduler, clock, workloads, [] { return TemperatureReading{}; }),
        ui::ResultCardActions{});
    BenchmarkStore& store = window->content()->store();
    window->show();
    QWidget* info = nullptr;
    if (std::string_view(GetParam()) == "About") {
        TallyforgeAboutWindowController::shared().show();
        info = TallyforgeAboutWindowController::shared().window();
    } else {
        TallyforgeHelpWindowController::shared().show();
        info = TallyforgeHelpWindowController::shared().window();
    }
    settle();
    store.runAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.entered() == 1; }, 20000));
    ASSERT_TRUE(store.isRunActive());

    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !store.isRunActive(); }, 10000)) << "the run went on";
    EXPECT_TRUE(gate.sawStop());
    EXPECT_EQ(gate.entered(), 1) << "the next benchmark started";
    const auto log = tallyforge::testing::messages(store);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"Run stopped", "Ready"}));
    EXPECT_TRUE(info->isVisible());
    gate.open();
    window.reset();
}

INSTANTIATE_TEST_SUITE_P(InfoWindowOpen, ClosingTheMainWindow, ::testing::Values("About", "Help"));

}  // namespace
}  // namespace tallyforge::app
