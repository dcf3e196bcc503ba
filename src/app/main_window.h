#pragma once

#include <QMainWindow>
#include <QPalette>
#include <memory>

#include "run/benchmark_store.h"
#include "ui/result_card_actions.h"

namespace tallyforge::ui {
class ContentView;
}

namespace tallyforge::app {

class TallyforgeCommands;

// The one main window: the menus over the content view, dark throughout.
class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    MainWindow(std::unique_ptr<BenchmarkStore> store, ui::ResultCardActions actions,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    ui::ContentView* content() const { return content_; }
    TallyforgeCommands& commands() const { return *commands_; }

    // The size the window opens at when there is no saved frame.
    static constexpr QSize defaultSize{1180, 760};

private:
    ui::ContentView* content_;
    TallyforgeCommands* commands_;
    int runToken_ = 0;
};

// The app's dark palette and style for every widget and window it opens, whatever the desktop's
// theme.
void applyDarkAppearance();
// The two parts of it: the palette, and Fusion with menu separators that show on the dark menus
// (Fusion draws them a shade darker than the menu, practically invisible there). The caller owns
// the style.
QPalette darkPalette();
QStyle* makeAppStyle();
// Menus, the menu bar and tooltips in the app's text face (Inter) rather than the desktop's,
// and a menu's highlighted item in the app's accent (the cyan of a selected row) rather than the
// style's blue. Part of applyDarkAppearance; needs the embedded fonts registered.
void applyMenuAndTooltipLook();
// The palette menus and the menu bar get: the dark one with the accent as their highlight.
QPalette menuPalette();

}  // namespace tallyforge::app
