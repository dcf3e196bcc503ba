#pragma once

// The runner's one Qt application. Qt allows one application object per process, and everything
// drawn with it (the result cards, the tour's window) needs it alive: the part that needs it
// first makes it, every later part shares that one, and it goes when the last part lets go.
#include <memory>

namespace tallyforge::cli {

enum class QtPlatform {
    offscreen,  // pictures only (the result cards)
    display,    // the window system the environment names, else offscreen
};

class QtApplication {
public:
    // The process's application; made on the first call, on the platform that call asks for.
    // A later call gets the same application, whatever platform it asks for.
    static std::shared_ptr<QtApplication> acquire(QtPlatform platform);
    ~QtApplication();
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

    // Whether it reached a window system (not the offscreen or minimal platform).
    bool hasDisplay() const;

private:
    struct State;
    explicit QtApplication(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tallyforge::cli
