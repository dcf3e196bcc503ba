/*
 * Renders the app icon as PNGs and one SVG and stores them in a hicolor theme tree. writeIconTheme
 * drives the work: it encodes each PNG in memory, passes the bytes to writeFile, and writes the
 * SVG last. An empty string means success at both levels, so the first message that is not empty
 * ends the run, and icons written before it stay.
 */
#include "icon_export.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <array>

#include "assets/app_icon.h"

namespace tallyforge::desktop {

std::span<const int> iconThemeSizes() {
    // Static storage keeps the returned span valid after the function returns.
    static constexpr std::array<int, 9> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QByteArray appIconSVG(int side) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(side, side));
    generator.setViewBox(QRect(0, 0, side, side));
    generator.setTitle(QStringLiteral("Tallyforge"));
    generator.setDescription(QStringLiteral("The Tallyforge application icon"));
    QPainter painter(&generator);
    assets::paintAppIcon(painter, QRectF(0, 0, side, side));
    // The generator writes the finished document to the buffer when painting ends, so this must
    // come before the buffer is read.
    painter.end();
    return buffer.data();
}

namespace {

QString writeFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder of ") + path;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves an existing icon as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
    return {};
}

}  // namespace

QString writeIconTheme(const QString& root, const QString& name) {
    const QString theme = root + QStringLiteral("/hicolor/");
    for (int size : iconThemeSizes()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!assets::appIconImage(size).save(&buffer, "PNG"))
            return QStringLiteral("cannot encode a PNG icon");
        const QString folder = QString::number(size) + QLatin1Char('x') + QString::number(size);
        if (QString error =
                writeFile(theme + folder + QStringLiteral("/apps/") + name + QStringLiteral(".png"), png);
            !error.isEmpty())
            return error;
    }
    return writeFile(theme + QStringLiteral("scalable/apps/") + name + QStringLiteral(".svg"), appIconSVG());
}

}  // namespace tallyforge::desktop
