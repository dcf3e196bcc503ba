#include "windows/animation_window_controller.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QWindow>
#include <utility>

#include "assets/symbol_icons.h"
#include "look/spinner_tick.h"
#include "look/text_styles.h"
#include "model/benchmark_category.h"
#include "windows/themed_benchmark_animation_view.h"

namespace tallyforge::windows {
namespace {

constexpr int badgeSymbolSize = 13;
constexpr int spinnerSize = 12;
constexpr int titleLeft = 12 + badgeSymbolSize + 10;  // padding, symbol, spacing

QColor accentOf(BenchmarkID id) {
    const CategoryColor c = color(category(id));
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue));
}

QFont badgeFont() {
    return look::styledFont(look::TextStyle::caption, {QFont::DemiBold});
}

// The top-level window; its close notification goes to the controller.
class AnimationWindow : public QWidget {
public:
    explicit AnimationWindow(std::function<void()> willClose) : willClose_(std::move(willClose)) {}
    std::function<void()> willHide;

    void setVisible(bool visible) override {
        // Before the window system's surface goes, not after (a hide event comes too late).
        if (!visible && isVisible() && willHide) willHide();
        QWidget::setVisible(visible);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        willClose_();
        event->accept();  // hidden, not deleted: the controller owns the window
    }

private:
    std::function<void()> willClose_;
};

// Under Wayland a native child widget is painted into its top-level's buffer, which lies beneath
// the scene's surface; over the scene the badge is a child window with a buffer of its own,
// painted from the (hidden) badge widget.
class BadgeSurface final : public QRasterWindow {
    Q_DISABLE_COPY_MOVE(BadgeSurface)
public:
    BadgeSurface(BenchmarkBadge& badge, QWindow* parent) : QRasterWindow(parent), badge_(badge) {
        setGeometry(QRect(QPoint(14, 14), badge.sizeHint()));
        badge_.resize(badge.sizeHint());
        connect(&look::SpinnerTick::shared(), &look::SpinnerTick::ticked, this, [this] {
            badge_.step();
            update();
        });
        look::SpinnerTick::shared().setTurning(this, true);
    }
    ~BadgeSurface() override { look::SpinnerTick::shared().setTurning(this, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        badge_.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    BenchmarkBadge& badge_;
};

}  // namespace

// --- Badge -----------------------------------------------------------------------------------

BenchmarkBadge::BenchmarkBadge(BenchmarkID id, bool overNativeScene, QWidget* parent)
    : QWidget(parent),
      id_(id),
      opaque_(overNativeScene),
      title_(QString::fromUtf8(title(id).data(), static_cast<int>(title(id).size()))),
      titleWidth_(QFontMetrics(badgeFont()).horizontalAdvance(title_)) {
    if (opaque_) setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stepped with the main window's spinners, so all of them cost one wake-up; a step repaints
    // the spinner alone (with the stage beneath it) while a benchmark has the processors.
    connect(&look::SpinnerTick::shared(), &look::SpinnerTick::ticked, this, [this] {
        if (!look::SpinnerTick::shared().isTurning(this)) return;
        phase_ = (phase_ + 1) % 12;
        update(spinnerRect());
    });
    resize(sizeHint());
}

QSize BenchmarkBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont());
    const int height = std::max({metrics.height(), badgeSymbolSize, spinnerSize});
    return {spinnerLeft() + spinnerSize + 12, 8 + height + 8};
}

void BenchmarkBadge::raiseAbove() {
    raise();
    if (QWindow* handle = windowHandle()) handle->raise();
}

void BenchmarkBadge::showEvent(QShowEvent*) {
    look::SpinnerTick::shared().setTurning(this, true);
}

void BenchmarkBadge::hideEvent(QHideEvent*) {
    look::SpinnerTick::shared().setTurning(this, false);
}

int BenchmarkBadge::spinnerLeft() const {
    return titleLeft + titleWidth_ + 10;
}

QRect BenchmarkBadge::spinnerRect() const {
    // The spokes reach half the spinner from its centre, plus half the pen and its antialiased edge.
    return {spinnerLeft() - 2, height() / 2 - spinnerSize / 2 - 2, spinnerSize + 4, spinnerSize + 4};
}

void BenchmarkBadge::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Black at 45 %; over the native scene window the sky beneath is taken as its dark base.
    painter.fillRect(rect(), opaque_ ? QColor(22, 30, 33) : QColor(0, 0, 0, 115));
    const int middle = height() / 2;
    // A spinner step asks for the spinner alone; the symbol and the title lie outside it.
    if (!spinnerRect().contains(event->rect())) {
        assets::drawSymbol(painter,
                           QRectF(12, middle - badgeSymbolSize / 2.0, badgeSymbolSize, badgeSymbolSize),
                           icon(id_), accentOf(id_), badgeSymbolSize);
        painter.setFont(badgeFont());
        painter.setPen(QColor(255, 255, 255, 217));
        painter.drawText(QRect(titleLeft, 0, titleWidth_ + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         title_);
    }
    // An indeterminate spinner: twelve spokes, the leading one brightest.
    const QPointF centre(spinnerLeft() + spinnerSize / 2.0, middle);
    for (int i = 0; i < 12; ++i) {
        const int age = (phase_ - i + 12) % 12;
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 30.0);
        painter.setPen(QPen(QColor(255, 255, 255, 230 - age * 16), 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -spinnerSize * 0.25), QPointF(0, -spinnerSize * 0.5));
        painter.restore();
    }
}

// --- Content ---------------------------------------------------------------------------------

BenchmarkAnimationWindowView::BenchmarkAnimationWindowView(BenchmarkID benchmarkID,
                                                           VisualBenchmarkRequest request,
                                                           const LiveStatsCallback& liveUpdate,
                                                           std::optional<OutcomeCallback> completion,
                                                           const SceneViewOptions& options, QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    const bool measured = benchmarkID == BenchmarkID::metalVisual && completion.has_value();
    if (measured) {
        scene_ = new MetalBenchmarkSceneView(
            std::move(request),
            [liveUpdate](const VisualBenchmarkLiveStats& stats) {
                if (liveUpdate) liveUpdate(stats);
            },
            [done = *completion](const BenchmarkOutcome& outcome) { done(outcome); }, options, this);
        stage_ = scene_;
        setMinimumSize(scene_->minimumSize());
    } else {
        themed_ = new ThemedBenchmarkAnimationView(benchmarkID, this);
        stage_ = themed_;
    }
    // The scene's native window is a child of the top-level window, above every widget of it;
    // over the scene the badge is a native child of the top-level too, raised above the scene.
    QWidget* badgeParent = measured && parent != nullptr ? parent : this;
    badge_ = new BenchmarkBadge(benchmarkID, measured, badgeParent);
    if (scene_ != nullptr) {
        // Where child windows wait for their top-level, the badge follows the scene's window, so
        // its surface is made after the scene's and stacks above it.
        if (childWindowsWaitForTopLevel()) {
            badge_->hide();
            connect(scene_, &MetalBenchmarkSceneView::exposed, this, [this] {
                if (badgeSurface_ != nullptr || window()->windowHandle() == nullptr) return;
                badgeSurface_ = new BadgeSurface(*badge_, window()->windowHandle());  // owned by its parent
                badgeSurface_->show();
            });
        } else {
            connect(scene_, &MetalBenchmarkSceneView::exposed, badge_, [this] { badge_->raiseAbove(); });
        }
    }
    badge_->move(14, 14);
    badge_->raiseAbove();
}

void BenchmarkAnimationWindowView::showEvent(QShowEvent*) {
    // The scene's native window is made when the window is first shown, above what was there;
    // the badge (native too, over the scene) goes back on top once it exists.
    badge_->raiseAbove();
    QTimer::singleShot(0, badge_, [badge = badge_] { badge->raiseAbove(); });
}

void BenchmarkAnimationWindowView::resizeEvent(QResizeEvent*) {
    stage_->setGeometry(rect());
    badge_->move(14, 14);
    badge_->raiseAbove();
}

// --- Controller ------------------------------------------------------------------------------

BenchmarkAnimationWindowController::BenchmarkAnimationWindowController(
    BenchmarkID benchmarkID, VisualBenchmarkRequest request, LiveStatsCallback liveUpdate,
    std::optional<OutcomeCallback> completion, const SceneViewOptions& options)
    : benchmarkID_(benchmarkID),
      request_(std::move(request)),
      liveUpdate_(liveUpdate ? std::move(liveUpdate) : [](const VisualBenchmarkLiveStats&) {}),
      completion_(std::move(completion)) {
    window_ = std::make_unique<AnimationWindow>([this] { windowWillClose(); });
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                            Qt::WindowStaysOnTopHint);
    window_->setWindowTitle(QString::fromStdString("Tallyforge - " + std::string(title(benchmarkID))));
    view_ = new BenchmarkAnimationWindowView(benchmarkID, request_, liveUpdate_, completion_, options,
                                             window_.get());
    if (MetalBenchmarkSceneView* scene = view_->sceneView())
        static_cast<AnimationWindow*>(window_.get())->willHide = [scene] { scene->topLevelHiding(); };
    window_->setMinimumSize(QSize(720, 405).expandedTo(view_->minimumSize()));
    window_->resize(960, 540);
    view_->setGeometry(0, 0, 960, 540);
    auto* layoutHost = window_.get();
    layoutHost->setContentsMargins(0, 0, 0, 0);
    // The content follows the window's size.
    class Filler : public QObject {
    public:
        Filler(QWidget* window, QWidget* content) : QObject(window), window_(window), content_(content) {
            window->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) content_->setGeometry(window_->rect());
            return false;
        }

    private:
        QWidget* window_;
        QWidget* content_;
    };
    new Filler(window_.get(), view_);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), window_->size());
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

BenchmarkAnimationWindowController::~BenchmarkAnimationWindowController() {
    completed_ = true;  // tearing the window down is not the user closing it
    window_.reset();
}

void BenchmarkAnimationWindowController::show() {
    window_->show();
    window_->raise();
    window_->activateWindow();
    view_->badge()->raiseAbove();  // above the scene's window, made by the show
}

void BenchmarkAnimationWindowController::windowWillClose() {
    if (completed_) return;
    completed_ = true;
    if (benchmarkID_ == BenchmarkID::metalVisual && completion_) (*completion_)(visualWindowClosedOutcome());
}

void BenchmarkAnimationWindowController::close() {
    if (window_->isVisible()) window_->close();
}

}  // namespace tallyforge::windows
