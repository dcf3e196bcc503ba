#pragma once

#include <QObject>
#include <QTimer>
#include <map>

namespace tallyforge::look {

// One timer for every spinner of the app's window: their steps land in one repaint, and one
// flush to the display, instead of each spinner waking the window on its own while a benchmark
// runs. The timer runs only while some spinner turns.
class SpinnerTick final : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 100;

    static SpinnerTick& shared();

    // Whether `spinner` is stepped by ticked(); a spinner that goes away stops turning.
    void setTurning(QObject* spinner, bool turning);
    bool isTurning(const QObject* spinner) const { return turning_.count(spinner) != 0; }

signals:
    void ticked();

private:
    explicit SpinnerTick(QObject* parent);

    QTimer timer_;
    std::map<const QObject*, QMetaObject::Connection> turning_;
};

}  // namespace tallyforge::look
