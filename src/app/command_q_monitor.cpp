#include "app/command_q_monitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <utility>

namespace tallyforge::app {

bool isQuitKey(int key, Qt::KeyboardModifiers modifiers) {
    return key == Qt::Key_Q && modifiers.testFlag(Qt::ControlModifier) &&
           !modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::MetaModifier);
}

CommandQMonitor::CommandQMonitor(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
}

CommandQMonitor::~CommandQMonitor() {
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool CommandQMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut's key arrives first as ShortcutOverride; answering that one is enough, and the
    // matching KeyPress (which then never comes through the shortcut map) is swallowed as well.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isQuitKey(key->key(), key->modifiers())) {
            event->accept();
            if (event->type() == QEvent::KeyPress && quit_) quit_();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tallyforge::app
