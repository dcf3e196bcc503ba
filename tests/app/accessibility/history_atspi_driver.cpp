// Opens the History window the way its menu item does, over a history of three sample runs of
// this machine in XDG_DATA_HOME (runs 1 and 2 with three passes each, run 3 with one), chooses
// runs 1 and 2, and once their comparison is shown prints "ready" and stays until it is ended.
#include <QApplication>
#include <QSignalSpy>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/history_window.h"
#include "app/main_window.h"
#include "assets/embedded_fonts.h"
#include "history/history_test_support.h"
#include "history/machine_identity.h"

using namespace tallyforge;

namespace {

bool waitFor(QSignalSpy& spy) {
    for (int i = 0; i < 400 && spy.isEmpty(); ++i) spy.wait(50);
    return !spy.isEmpty();
}

int fail(const char* why) {
    std::fprintf(stderr, "history_atspi_driver: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tallyforge-atspi-check"));
    assets::registerEmbeddedFonts();
    app::applyDarkAppearance();

    const char* data = std::getenv("XDG_DATA_HOME");
    if (data == nullptr) return fail("XDG_DATA_HOME is not set");
    const auto identity = history::machineIdentity();
    const auto file = std::filesystem::path(data) / "tallyforge" / "history.sqlite3";
    std::filesystem::create_directories(file.parent_path());
    {
        auto opened = history::RunHistory::open(history::locationFromText(file.string(), file));
        if (!opened) return fail(opened.error().message.c_str());
        for (int number = 1; number <= 3; ++number) {
            testing::SampleRun run{.number = number, .machineID = identity.id, .accuracy = number != 3};
            if (!opened->add(testing::sampleEntry(run, number == 3 ? "cli" : "app")))
                return fail("a sample run was not kept");
        }
    }

    auto& controller = app::HistoryWindowController::shared();
    controller.show();
    app::HistoryView* view = controller.window();
    QSignalSpy runs(view, &app::HistoryView::runsLoaded);
    if (!waitFor(runs)) return fail("the runs were never listed");
    QSignalSpy compared(view, &app::HistoryView::comparisonShown);
    view->runList()->selectRows({1, 2});  // newest first: runs 2 and 1
    if (!waitFor(compared)) return fail("the comparison was never shown");
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
