#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

#include "platform/scheduler.h"

class QSettings;
class QWidget;

namespace tallyforge::app {

// Reading and writing the main window's frame in the user's preferences.
namespace MainWindowPlacement {

inline constexpr const char* frameKey = "TallyforgeMainWindowFrame";
inline constexpr const char* hasSavedFrameKey = "TallyforgeMainWindowHasSavedFrame";
inline constexpr int minimumWidth = 840;
inline constexpr int minimumHeight = 560;

// "{{212, 148}, {1180, 760}}": integers without a decimal point, fractions as short as they
// can be while reading back the same value.
QString rectangleText(const QRectF& frame);
// The inverse; a text that is not of that form (or holds a number that is not finite) reads as
// a rectangle of all zeros.
QRectF parseRectangleText(const QString& text);

// The saved frame to restore, given the two stored values (absent when a key is missing) and the
// available geometry of every attached screen; nothing when the flag is not set, the frame is
// smaller than the minimum, or it shares no area with any screen.
std::optional<QRectF> restorableFrame(std::optional<bool> hasSavedFrame,
                                      const std::optional<QString>& frameText,
                                      const QList<QRectF>& screenFrames);
// The top-left corner that centres a frame of `size` in `available`.
QPoint centredOrigin(const QSize& size, const QRect& available);

// Gives the window its minimum size and restores its saved frame, or centres it. Where the window
// system does not let a client place its windows (`canPlaceWindows` false, Wayland), only a saved
// size is applied.
void configure(QWidget& window, QSettings& settings, bool canPlaceWindows);
// Writes the window's frame and the saved flag.
void save(const QWidget& window, QSettings& settings);

}  // namespace MainWindowPlacement

// Watches the main window: configures it once when attached, saves its frame 0.5 s after the
// last move or resize, and at once when it closes, and once more when the configurator goes away
// while the window still exists.
class MainWindowConfigurator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindowConfigurator)
public:
    // `settings` and `scheduler` must outlive the configurator.
    MainWindowConfigurator(QSettings& settings, Scheduler& scheduler, bool canPlaceWindows,
                           QObject* parent = nullptr);
    ~MainWindowConfigurator() override;

    // Configures and watches `window`, unless it is already the watched one.
    void attach(QWidget* window);

    void scheduleSave();
    void saveNow();
    void cleanup();

    static constexpr std::chrono::milliseconds saveDelay{500};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSettings& settings_;
    Scheduler& scheduler_;
    bool canPlaceWindows_;
    QPointer<QWidget> window_;
    TimerHandle saveTimer_;
};

}  // namespace tallyforge::app
