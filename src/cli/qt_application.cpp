#include "cli/qt_application.h"

#include <stdlib.h>
#include <QApplication>
#include <cstdlib>

#include "platform/runtime_directory.h"

namespace tallyforge::cli {
namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

std::weak_ptr<QtApplication>& current() {
    static std::weak_ptr<QtApplication> application;
    return application;
}

}  // namespace

struct QtApplication::State {
    ProcessRuntimeDirectory runtime;  // outlives the application
    // QApplication keeps references to argc and argv for its whole life.
    int argc = 1;
    char name[16] = "tallyforge-cli";
    char option[16] = "-platform";
    char platform[16] = "offscreen";
    char* argv[4] = {name, nullptr, nullptr, nullptr};
    std::unique_ptr<QApplication> application;
};

QtApplication::QtApplication(std::unique_ptr<State> state) : state_(std::move(state)) {}

QtApplication::~QtApplication() {
    QApplication::processEvents();  // lets closed windows go before the application does
    state_->application.reset();
}

std::shared_ptr<QtApplication> QtApplication::acquire(QtPlatform platform) {
    if (auto existing = current().lock()) return existing;
    auto state = std::make_unique<State>();
    if (platform == QtPlatform::offscreen) {
        state->argc = 3;
        state->argv[1] = state->option;
        state->argv[2] = state->platform;
    } else if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // A display that cannot be reached falls back to the offscreen platform instead of aborting.
        setenv("QT_QPA_PLATFORM", named("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
    }
    state->application = std::make_unique<QApplication>(state->argc, state->argv);
    std::shared_ptr<QtApplication> made(new QtApplication(std::move(state)));
    current() = made;
    return made;
}

bool QtApplication::hasDisplay() const {
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace tallyforge::cli
