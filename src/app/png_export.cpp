/*
 * Asks for a PNG path and writes a picture there; in both functions an empty string is the signal,
 * for a cancelled dialog and for a finished save.
 */
#include "app/png_export.h"

#include <QFileDialog>
#include <QImage>
#include <QSaveFile>

namespace tallyforge::app {

QString askForPngPath(QWidget* parent, const QString& title, const QString& suggested) {
    QString path =
        QFileDialog::getSaveFileName(parent, title, suggested, QStringLiteral("PNG image (*.png)"));
    // "plot" becomes "plot.png" and "plot.PNG" stays, but "plot.jpg" becomes "plot.jpg.png".
    if (!path.isEmpty() && !path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    return path;
}

QString savePng(const QImage& picture, const QString& path, const QString& what) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    // Until the commit below, a file already at the path keeps its old content.
    if (picture.isNull() || !picture.save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("Cannot encode %1 as PNG.").arg(what);
    }
    if (!file.commit()) return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}

}  // namespace tallyforge::app
