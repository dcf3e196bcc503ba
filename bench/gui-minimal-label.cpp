// gui-minimal-label: the smallest Qt Widgets window (one QLabel), the yardstick for the desktop
// app's memory and start-up in bench/gui-overhead. Prints "probe: painted N ms" (from exec to
// the first paint) as the app's test probe does, then idles until it is closed.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cstdio>

namespace {

class Label final : public QLabel {
public:
    Label(const QElapsedTimer& sinceExec) : QLabel("Tallyforge"), sinceExec_(sinceExec) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (painted_) return;
        painted_ = true;
        QTimer::singleShot(0, this, [this] {
            std::printf("probe: painted %.1f ms\n", sinceExec_.nsecsElapsed() / 1e6);
            std::fflush(stdout);
        });
    }

private:
    const QElapsedTimer& sinceExec_;
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QElapsedTimer sinceExec;
    Label label(sinceExec);
    int width = 320;
    int height = 120;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: gui-minimal-label [WIDTHxHEIGHT]\n");
        return 2;
    }
    label.resize(width, height);
    label.show();
    sinceExec.start();
    return QApplication::exec();
}
