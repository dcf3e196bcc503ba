// The History window's driver (bench/history-window runs it): with the history that
// XDG_DATA_HOME names already filled, shows the app's main window as the baseline, then opens the
// History window the way its menu item does and waits for the plot's first paint with points.
// Prints one line:
//   opened MS points N runs M baseline KB window KB heap KB files KB shared KB
// MS from the request to the end of that paint; the resident memory of the process after the
// main window's first paint and after the History window's, and the growth by kind.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "app/history_window.h"
#include "app/main_window.h"
#include "assets/embedded_fonts.h"
#include "gui_wait.h"
#include "platform/memory_release.h"
#include "run/benchmark_store.h"
#include "ui/qt_scheduler.h"

using namespace tallyforge;

namespace {

long statusKB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// Resident KB by what is mapped: a file's path, "[heap]", "[stack]" or "anonymous".
std::map<std::string, long> residentByMapping() {
    std::map<std::string, long> resident;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::string name;
    while (std::getline(smaps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            resident[name] += std::stol(line.substr(4));
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                   line.find(':') > line.find(' ')) {  // "start-end perms offset dev inode path"
            const auto path = line.find_first_of("/[");
            name = path == std::string::npos ? "anonymous" : line.substr(path);
        }
    }
    return resident;
}

long residentKB() {
    return statusKB("VmRSS");
}

// Counts the plot's paints that had points to draw, after each has finished.
class PaintWatch final : public QObject {
public:
    int painted = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* plot = static_cast<app::HistoryPlotView*>(watched);
            if (!plot->points().empty())
                QMetaObject::invokeMethod(
                    this, [this] { ++painted; }, Qt::QueuedConnection);
        }
        return false;
    }
};

constexpr int kSlice = 5;  // milliseconds of events at a time while waiting

}  // namespace

int main(int argc, char** argv) {
    keepLargeBlocksMapped();  // as the app starts
    QApplication application(argc, argv);
    assets::registerEmbeddedFonts();
    app::applyDarkAppearance();
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    auto store = std::make_unique<BenchmarkStore>(scheduler, clock, WorkloadTable{}, [] {
        return TemperatureReading{std::nullopt, std::nullopt};
    });
    app::MainWindow main(std::move(store), ui::ResultCardActions{});
    main.show();
    waitUntil([] { return false; }, 600, kSlice);  // the main window painted and settled
    const long baseline = residentKB();
    const long anonymous = statusKB("RssAnon"), files = statusKB("RssFile"), shared = statusKB("RssShmem");

    const auto mappedBefore = residentByMapping();
    PaintWatch watch;
    QElapsedTimer timer;
    timer.start();
    auto& controller = app::HistoryWindowController::shared();
    controller.show();
    app::HistoryView* view = controller.window();
    view->plot()->installEventFilter(&watch);
    if (!waitUntil([&] { return watch.painted > 0; }, 30000, kSlice)) {
        std::fprintf(stderr, "gui-history-window: the plot was never painted with points\n");
        return 1;
    }
    const double opened = timer.nsecsElapsed() / 1e6;
    waitUntil([&] { return view->runList()->rowCount() > 0; }, 30000, kSlice);
    waitUntil([] { return false; }, 300, kSlice);  // the list painted too
    const long window = residentKB();
    // With TALLYFORGE_BENCH_MAPPINGS set, the growth by mapping on stderr: which library's code
    // the window paged in.
    if (std::getenv("TALLYFORGE_BENCH_MAPPINGS") != nullptr) {
        for (const auto& [name, kb] : residentByMapping()) {
            const auto before = mappedBefore.find(name);
            const long grown = kb - (before == mappedBefore.end() ? 0 : before->second);
            if (grown >= 64 || grown <= -64) std::fprintf(stderr, "%8ld KB %s\n", grown, name.c_str());
        }
    }
    // Where the growth is: the heap, mapped files (library code first touched), shared memory
    // (the window's picture shared with the X server).
    std::printf("opened %.1f points %zu runs %d baseline %ld window %ld heap %ld files %ld shared %ld\n",
                opened, view->plot()->points().size(), view->runList()->rowCount(), baseline, window,
                statusKB("RssAnon") - anonymous, statusKB("RssFile") - files, statusKB("RssShmem") - shared);
    return 0;
}
