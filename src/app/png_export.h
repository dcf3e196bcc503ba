#pragma once

// Saving a chart window's picture as PNG: asking where, and writing it whole or not at all.

#include <QString>

class QImage;
class QWidget;

namespace tallyforge::app {

// The path the user chose in a save dialog titled `title`, offering `suggested`, with ".png"
// added when it lacks it; empty when the dialog was cancelled.
QString askForPngPath(QWidget* parent, const QString& title, const QString& suggested);

// Writes `picture` to `path` through a temporary file; empty on success, otherwise the problem.
// `what` names the picture in the message when it cannot be encoded ("the plot").
QString savePng(const QImage& picture, const QString& path, const QString& what);

}  // namespace tallyforge::app
