/*
 * Keeps a window's frame in the settings as text and brings it back when a window is attached. On
 * attach, the stored frame is parsed, checked against the minimum size and the present screens,
 * and then applied, or the window is centred instead. From then on an event filter turns moves and
 * resizes into one delayed save, while closing, detaching or destroying the configurator saves at
 * once. The frame and its flag are written together, and both are needed to restore.
 */
#include "app/main_window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <charconv>
#include <cmath>

#include "windows/screen_fit.h"

namespace tallyforge::app {
namespace MainWindowPlacement {
namespace {

QString numberText(double value) {
    if (value == 0) value = 0;  // no "-0"
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same value,
    // whatever the locale: 212 gives "212" and 0.5 gives "0.5".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

}  // namespace

QString rectangleText(const QRectF& frame) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(numberText(frame.x()), numberText(frame.y()), numberText(frame.width()),
             numberText(frame.height()));
}

QRectF parseRectangleText(const QString& text) {
    // Only the outer parentheses capture, so the four uses of this pattern below yield captures 1
    // to 4: x, y, width and height.
    static const QString number = QStringLiteral(R"(([-+]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][-+]?\d+)?))");
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*\{\s*\{\s*%1\s*,\s*%1\s*\}\s*,\s*\{\s*%1\s*,\s*%1\s*\}\s*\}\s*$)").arg(number));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return {};
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = match.captured(i + 1).toDouble(&ok);
        // A number such as 1e999 fits the pattern but overflows a double, and then the whole text
        // is rejected.
        if (!ok || !std::isfinite(values[i])) return {};
    }
    return {values[0], values[1], values[2], values[3]};
}

std::optional<QRectF> restorableFrame(std::optional<bool> hasSavedFrame,
                                      const std::optional<QString>& frameText,
                                      const QList<QRectF>& screenFrames) {
    if (!hasSavedFrame.value_or(false) || !frameText) return std::nullopt;
    const QRectF frame = parseRectangleText(*frameText);
    // The all-zero rectangle of an unreadable text is refused here too. A frame of exactly 840 x
    // 560 passes.
    if (!(frame.width() >= minimumWidth) || !(frame.height() >= minimumHeight)) return std::nullopt;
    for (const QRectF& screen : screenFrames) {
        // Any overlap is enough: on a screen spanning x from 0 to 1920, a frame starting at 1900
        // is kept and one starting at 1920 is not. configure() fits it afterwards.
        if (frame.intersects(screen)) return frame;  // non-empty overlap only
    }
    return std::nullopt;
}

QPoint centredOrigin(const QSize& size, const QRect& available) {
    // 1180 x 760 in a 1920 x 1040 area at the origin gives (370, 140). A size larger than the area
    // gives a corner outside it.
    return {available.x() + (available.width() - size.width()) / 2,
            available.y() + (available.height() - size.height()) / 2};
}

void configure(QWidget& window, QSettings& settings, bool canPlaceWindows) {
    window.setMinimumSize(minimumWidth, minimumHeight);
    QList<QRectF> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(QRectF(screen->availableGeometry()));
    std::optional<bool> flag;
    if (settings.contains(hasSavedFrameKey)) flag = settings.value(hasSavedFrameKey).toBool();
    std::optional<QString> text;
    if (settings.contains(frameKey)) text = settings.value(frameKey).toString();

    if (const auto frame = restorableFrame(flag, text, screens)) {
        const QRect rect = frame->toRect();
        if (canPlaceWindows) {
            // setGeometry() excludes the title bar, as does the geometry() that save() stores.
            // Mixing in frameGeometry() would shift the window at each start.
            window.setGeometry(rect);
        } else {
            window.resize(rect.size());
        }
    } else {
        const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (screen && canPlaceWindows) window.move(centredOrigin(window.size(), screen->availableGeometry()));
    }
    // A frame saved at another scale, or the default on a small (or scaled) screen, still opens
    // whole, with Run in reach.
    QRect available = windows::availableArea(window);
    // The window may now be on another screen than before, so the one under its centre decides. If
    // no screen lies there, the area found above stands.
    if (const QScreen* at = QGuiApplication::screenAt(window.frameGeometry().center()); at && canPlaceWindows)
        available = at->availableGeometry();
    windows::fitOnScreen(window, available, canPlaceWindows);
}

void save(const QWidget& window, QSettings& settings) {
    settings.setValue(frameKey, rectangleText(QRectF(window.geometry())));
    settings.setValue(hasSavedFrameKey, true);
    // Writes to storage now, since the process may be about to end.
    settings.sync();
}

}  // namespace MainWindowPlacement

MainWindowConfigurator::MainWindowConfigurator(QSettings& settings, Scheduler& scheduler,
                                               bool canPlaceWindows, QObject* parent)
    : QObject(parent), settings_(settings), scheduler_(scheduler), canPlaceWindows_(canPlaceWindows) {}

MainWindowConfigurator::~MainWindowConfigurator() {
    cleanup();
}

void MainWindowConfigurator::attach(QWidget* window) {
    if (!window || window == window_) return;
    // The previous window's frame is saved before the new one is configured, so the new window
    // takes it over if it can be restored.
    cleanup();
    window_ = window;
    MainWindowPlacement::configure(*window, settings_, canPlaceWindows_);
    window->installEventFilter(this);
}

void MainWindowConfigurator::scheduleSave() {
    // Each call replaces the pending timer: moves at 0, 200 and 400 ms lead to a single save at
    // 900 ms.
    saveTimer_.reset();
    QPointer<MainWindowConfigurator> self(this);
    saveTimer_ = scheduler_.startOneShotTimer(saveDelay, [self] {
        if (self) self->saveNow();
    });
}

void MainWindowConfigurator::saveNow() {
    // Drops a delayed save that is still pending, so a close does not write the frame twice.
    saveTimer_.reset();
    if (window_) MainWindowPlacement::save(*window_, settings_);
}

void MainWindowConfigurator::cleanup() {
    saveTimer_.reset();
    if (!window_) return;
    window_->removeEventFilter(this);
    MainWindowPlacement::save(*window_, settings_);
    // With the pointer cleared, a second cleanup does nothing.
    window_.clear();
}

bool MainWindowConfigurator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                // Nothing is written before the window is on screen: configure() itself moves it.
                if (window_->isVisible()) scheduleSave();
                break;
            case QEvent::Close:
                saveNow();
                break;
            default:
                break;
        }
    }
    // The base class returns false, so the window still receives the events watched here.
    return QObject::eventFilter(watched, event);
}

}  // namespace tallyforge::app
