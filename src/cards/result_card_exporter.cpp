/*
 * Turns a card's content into PNG bytes and puts them on disk, and builds the default file names.
 * The calls nest: writePNG asks encodePNG for the bytes, which asks render for the image, and
 * render hands a painter to paintCard. Nothing touches the disk until rendering, encoding and the
 * JSON insertion have succeeded. The functions share no state, and errors come back as values,
 * either renderFailed or writeFailed.
 */
#include "cards/result_card_exporter.h"

#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>

#include "cards/png_encoder.h"
#include "cards/result_card_blocks.h"
#include "platform/png_text_chunk.h"

namespace tallyforge::cards {

ResultCardError ResultCardError::renderFailed() {
    return {Kind::renderFailed, QStringLiteral("Tallyforge could not render the PNG card.")};
}

ResultCardError ResultCardError::writeFailed(QString systemDescription) {
    return {Kind::writeFailed, std::move(systemDescription)};
}

namespace ResultCardExporter {

// "My CPU / GPU!" first becomes "My-CPU-GPU-" and then loses its last dash. Dashes already in the
// prefix are not merged, so "a - b" gives "a---b".
QString filename(const QString& prefix, const QDateTime& now) {
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString name = prefix;
    name.replace(outside, QStringLiteral("-"));
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && name[start] == QLatin1Char('-')) ++start;
    while (end > start && name[end - 1] == QLatin1Char('-')) --end;
    name = name.mid(start, end - start);
    // The C locale stands for en_US_POSIX: ASCII digits and the Gregorian calendar always.
    const QString stamp = QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmm"));
    return name + QLatin1Char('-') + stamp + QStringLiteral(".png");
}

QString benchmarkPrefix(BenchmarkID id) {
    return QStringLiteral("Tallyforge-") + qt(title(id)) + QStringLiteral("-Result");
}

QString globalPrefix() {
    return QStringLiteral("Tallyforge-Global-Result");
}

namespace {

void paintOnto(QPainter& painter, const ResultCardContent& content) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    paintCard(painter, content);
}

}  // namespace

QImage render(const ResultCardContent& content) {
    QImage image(cardSize(content), QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(1.0);
    // 72 dpi, so nothing in the image depends on the screen's resolution.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    QPainter painter(&image);
    if (!painter.isActive()) return {};
    paintOnto(painter, content);
    // The painter would otherwise still be active on the image while the return value is formed,
    // since it is destroyed only afterwards.
    painter.end();
    return image;
}

Expected<QByteArray, ResultCardError> encodePNG(const ResultCardContent& content, const std::string& json) {
    const QImage image = render(content);
    // A null image covers both a failed allocation and a painter that could not start.
    if (image.isNull() || image.size() != cardSize(content))
        return unexpected(ResultCardError::renderFailed());
    const QByteArray encoded = encodeOpaquePNG(image);
    if (encoded.isEmpty()) return unexpected(ResultCardError::renderFailed());
    // The view borrows the bytes of `encoded`, which must stay alive and unchanged during the
    // call.
    const auto withData =
        png::insertTextChunk(std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())),
                             png::resultCardKeyword, json);
    if (!withData) return unexpected(ResultCardError::renderFailed());
    return QByteArray(withData->data(), static_cast<qsizetype>(withData->size()));
}

Expected<void, ResultCardError> writePNG(const ResultCardContent& content, const std::string& json,
                                         const QString& path) {
    const auto bytes = encodePNG(content, json);
    if (!bytes) return unexpected(bytes.error());
    QSaveFile file(path);
    // Never fall back to writing the target in place: a failure must leave no partial file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return unexpected(ResultCardError::writeFailed(file.errorString()));
    // A short count or -1 both mean failure. The error text is read before the write is cancelled.
    if (file.write(*bytes) != bytes->size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return unexpected(ResultCardError::writeFailed(error));
    }
    // Only commit() moves the temporary file onto `path`, so its result decides whether the card
    // was saved.
    if (!file.commit()) return unexpected(ResultCardError::writeFailed(file.errorString()));
    return {};
}

}  // namespace ResultCardExporter
}  // namespace tallyforge::cards
