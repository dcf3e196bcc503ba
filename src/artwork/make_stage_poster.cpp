// Paints the dashboard stage's poster and writes it as a PNG: a night horizon where the six
// benchmark categories rise as lit bars around a large gauge, reflected in a receding floor grid.
// Built and run at build time; the picture it writes is embedded in the app.
//
//   tf_make_stage_poster OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 720;
constexpr double kHorizon = 410;  // the stage shows the middle band at wide sizes

// The category colours, in sidebar order.
const std::array<QColor, 6> kCategories{
    QColor::fromRgbF(0.99f, 0.64f, 0.18f), QColor::fromRgbF(0.54f, 0.88f, 0.68f),
    QColor::fromRgbF(0.13f, 0.79f, 0.88f), QColor::fromRgbF(0.84f, 0.83f, 0.72f),
    QColor::fromRgbF(0.80f, 0.48f, 0.94f), QColor::fromRgbF(0.92f, 0.32f, 0.36f)};

// A small deterministic generator, so every build paints the same picture.
struct Random {
    std::uint32_t state = 0x2545F491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 4294967296.0;
    }
};

QColor alpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void paintSky(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, kHorizon);
    sky.setColorAt(0.0, QColor(6, 9, 16));
    sky.setColorAt(0.55, QColor(11, 19, 33));
    sky.setColorAt(0.9, QColor(16, 38, 56));
    sky.setColorAt(1.0, QColor(30, 74, 92));
    painter.fillRect(QRectF(0, 0, kWidth, kHorizon), sky);

    // A wide glow behind the horizon's centre.
    QRadialGradient glow(QPointF(kWidth / 2.0, kHorizon), kWidth * 0.42);
    glow.setColorAt(0.0, QColor(70, 170, 210, 120));
    glow.setColorAt(0.35, QColor(40, 100, 150, 50));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, 0, kWidth, kHeight), glow);

    Random random;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        const double x = random.next() * kWidth;
        const double y = std::pow(random.next(), 1.6) * (kHorizon - 60);
        const double size = 0.7 + random.next() * 1.6;
        const double light = 0.15 + random.next() * 0.5 * (1.0 - y / kHorizon);
        painter.setBrush(QColor(220, 235, 255, static_cast<int>(255 * light)));
        painter.drawEllipse(QPointF(x, y), size, size);
    }
}

void paintGauge(QPainter& painter) {
    // Concentric arcs centred on the horizon: one band per category, from the left to the right.
    const QPointF centre(kWidth / 2.0, kHorizon);
    const double sweep = 180.0 / kCategories.size();
    for (int ring = 0; ring < 3; ++ring) {
        const double radius = 262 + ring * 40;
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        for (std::size_t i = 0; i < kCategories.size(); ++i) {
            const double from = 180.0 - static_cast<double>(i) * sweep - 1.2;
            const double length = -(sweep - 2.4);
            for (int blur = 3; blur >= 0; --blur) {
                QPen pen(alpha(kCategories[i], blur == 0 ? 0.55 - ring * 0.14 : 0.06),
                         6 + blur * 9 - ring * 1.5);
                pen.setCapStyle(Qt::FlatCap);
                painter.setPen(pen);
                painter.drawArc(box, static_cast<int>(from * 16), static_cast<int>(length * 16));
            }
        }
    }
    // Fine tick marks on the outermost ring.
    const double outer = 262 + 2 * 40 + 24;
    for (int tick = 0; tick <= 60; ++tick) {
        const double angle = std::numbers::pi * tick / 60.0;
        const double inner = tick % 5 == 0 ? outer - 14 : outer - 7;
        const QPointF a(centre.x() - std::cos(angle) * inner, centre.y() - std::sin(angle) * inner);
        const QPointF b(centre.x() - std::cos(angle) * outer, centre.y() - std::sin(angle) * outer);
        painter.setPen(QPen(QColor(210, 230, 255, tick % 5 == 0 ? 90 : 45), tick % 5 == 0 ? 2.0 : 1.2));
        painter.drawLine(a, b);
    }
}

void paintBars(QPainter& painter) {
    // Lit bars on either side of the centre, like a bar chart standing on the horizon, taller
    // towards the edges so the middle (where the caption sits) stays calm.
    Random random{0x9E3779B9u};
    const double barWidth = 26;
    const double gap = 12;
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 24; ++i) {
            const double distance = 470 + i * (barWidth + gap);
            const double x = kWidth / 2.0 + side * distance - (side < 0 ? barWidth : 0);
            const double rise = 40 + (i / 23.0) * 170 + random.next() * 90;
            const QColor color = kCategories[static_cast<std::size_t>((i + (side > 0 ? 3 : 0)) % 6)];
            const QRectF bar(x, kHorizon - rise, barWidth, rise);
            QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
            fill.setColorAt(0.0, alpha(color, 0.95));
            fill.setColorAt(0.12, alpha(color, 0.55));
            fill.setColorAt(1.0, alpha(color, 0.12));
            painter.fillRect(bar, fill);
            painter.fillRect(QRectF(bar.left(), bar.top(), bar.width(), 3), alpha(color.lighter(130), 1.0));
            // Its reflection on the floor, fading downwards.
            const QRectF mirror(x, kHorizon + 2, barWidth, rise * 0.55);
            QLinearGradient reflection(mirror.topLeft(), mirror.bottomLeft());
            reflection.setColorAt(0.0, alpha(color, 0.22));
            reflection.setColorAt(1.0, alpha(color, 0.0));
            painter.fillRect(mirror, reflection);
        }
    }
}

void paintFloor(QPainter& painter) {
    QLinearGradient floor(0, kHorizon, 0, kHeight);
    floor.setColorAt(0.0, QColor(14, 34, 48));
    floor.setColorAt(0.25, QColor(9, 18, 28));
    floor.setColorAt(1.0, QColor(5, 8, 13));
    painter.fillRect(QRectF(0, kHorizon, kWidth, kHeight - kHorizon), floor);

    const QPointF vanishing(kWidth / 2.0, kHorizon);
    // Lines towards the vanishing point.
    for (int i = -30; i <= 30; ++i) {
        const double bottomX = kWidth / 2.0 + i * 130.0;
        const double fade = 1.0 - std::min(1.0, std::abs(i) / 30.0);
        painter.setPen(QPen(QColor(90, 200, 240, static_cast<int>(20 + 55 * fade)), 1.3));
        painter.drawLine(vanishing, QPointF(bottomX, kHeight));
    }
    // Cross lines, closer together towards the horizon.
    for (int i = 1; i < 22; ++i) {
        const double t = std::pow(i / 22.0, 2.2);
        const double y = kHorizon + t * (kHeight - kHorizon);
        painter.setPen(QPen(QColor(90, 200, 240, static_cast<int>(18 + 60 * t)), 1.2));
        painter.drawLine(QPointF(0, y), QPointF(kWidth, y));
    }
    // The horizon line itself, bright in the middle.
    QLinearGradient line(0, 0, kWidth, 0);
    line.setColorAt(0.0, QColor(100, 210, 255, 0));
    line.setColorAt(0.5, QColor(160, 235, 255, 230));
    line.setColorAt(1.0, QColor(100, 210, 255, 0));
    painter.fillRect(QRectF(0, kHorizon - 1, kWidth, 2), line);
    QLinearGradient haze(0, kHorizon - 30, 0, kHorizon + 30);
    haze.setColorAt(0.0, QColor(100, 210, 255, 0));
    haze.setColorAt(0.5, QColor(100, 210, 255, 40));
    haze.setColorAt(1.0, QColor(100, 210, 255, 0));
    painter.fillRect(QRectF(0, kHorizon - 30, kWidth, 60), haze);
}

void paintVignette(QPainter& painter) {
    QRadialGradient vignette(QPointF(kWidth / 2.0, kHorizon), kWidth * 0.62);
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 170));
    painter.fillRect(QRectF(0, 0, kWidth, kHeight), vignette);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        paintSky(painter);
        paintFloor(painter);
        paintGauge(painter);
        paintBars(painter);
        paintVignette(painter);
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
