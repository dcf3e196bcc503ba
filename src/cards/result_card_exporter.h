#pragma once

// ResultCardExporter is a namespace of stateless functions (the name reads like a class): it
// proposes a card's file name, renders a card into a PNG of the card's exact pixel size with the
// run's JSON inside, and writes it atomically. The save dialog and the alert live in ui/.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <string>

#include "cards/result_card_views.h"
#include "platform/expected.h"

namespace tallyforge::cards {

struct ResultCardError {
    enum class Kind { renderFailed, writeFailed };
    Kind kind = Kind::renderFailed;
    QString description;  // the text the alert shows

    static ResultCardError renderFailed();
    static ResultCardError writeFailed(QString systemDescription);
    friend bool operator==(const ResultCardError&, const ResultCardError&) = default;
};

namespace ResultCardExporter {

// `prefix` with every run of characters outside [A-Za-z0-9._-] made one "-", dashes trimmed
// from both ends, then "-", `now` as "yyyy-MM-dd-HHmm" in the local time zone (ASCII digits,
// Gregorian calendar, 24-hour clock, whatever the user's locale) and ".png".
QString filename(const QString& prefix, const QDateTime& now = QDateTime::currentDateTime());
// "Tallyforge-<title>-Result" and "Tallyforge-Global-Result".
QString benchmarkPrefix(BenchmarkID id);
QString globalPrefix();

// The card drawn into an image of exactly cardSize(content) pixels at device-pixel ratio 1,
// independent of screen scale, desktop palette and style. Null when it cannot be allocated.
QImage render(const ResultCardContent& content);
// The PNG bytes of the card with `json` in an iTXt chunk.
Expected<QByteArray, ResultCardError> encodePNG(const ResultCardContent& content, const std::string& json);
// Renders and writes the card to `path` through QSaveFile: an existing file is replaced, a
// failed write leaves nothing behind (neither a partial file nor the temporary one).
Expected<void, ResultCardError> writePNG(const ResultCardContent& content, const std::string& json,
                                         const QString& path);

}  // namespace ResultCardExporter
}  // namespace tallyforge::cards
