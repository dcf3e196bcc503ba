#include "assets/embedded_fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>
#include <vector>

#include "platform/memory_release.h"

static void initAssetResources() {
    Q_INIT_RESOURCE(tallyforge_assets);
}

namespace tallyforge::assets {

namespace {

const char* const kFontFiles[] = {
    "Inter-Regular.otf",
    "Inter-Medium.otf",
    "Inter-SemiBold.otf",
    "Inter-Bold.otf",
    "Comfortaa-Regular.ttf",
    "Comfortaa-Bold.ttf",
    "JetBrainsMono-Regular.ttf",
    "JetBrainsMono-Medium.ttf",
    "JetBrainsMono-SemiBold.ttf",
    "JetBrainsMono-Bold.ttf",
    "materialdesignicons-webfont.ttf",
    "Inter-Regular-Tabular.otf",
    "Inter-Medium-Tabular.otf",
    "Inter-SemiBold-Tabular.otf",
    "Inter-Bold-Tabular.otf",
    "Comfortaa-Regular-Tabular.ttf",
    "Comfortaa-Bold-Tabular.ttf",
};

bool registerOnce() {
    initAssetResources();
    bool all = true;
    std::vector<QByteArray> inPlaceFaces;
    for (const char* file : kFontFiles) {
        // The resources are stored uncompressed: hand the font database the bytes where they lie in
        // the executable instead of a copy of every face on the heap (8.5 MB with its growth).
        const QResource resource(QStringLiteral(":/tallyforge/") + QLatin1String(file));
        const bool inPlace =
            resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression;
        const QByteArray bytes = inPlace
                                     ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                               static_cast<qsizetype>(resource.size()))
                                     : QByteArray();
        const int id = inPlace ? QFontDatabase::addApplicationFontFromData(bytes)
                               : QFontDatabase::addApplicationFont(resource.fileName());
        if (id < 0) all = false;
        if (inPlace) inPlaceFaces.push_back(bytes);
    }
    // The font database reads every glyph of a face once, to learn its characters, when it first
    // lists the families; those pages go back, and drawing reads again only what it draws.
    (void)QFontDatabase::families();
    for (const QByteArray& face : inPlaceFaces)
        releaseReadOnlyPages(face.constData(), static_cast<std::size_t>(face.size()));
    return all;
}

}  // namespace

bool registerEmbeddedFonts() {
    static const bool registered = registerOnce();
    return registered;
}

QString textFamily() {
    return QStringLiteral("Tallyforge Inter");
}
QString roundedFamily() {
    return QStringLiteral("Tallyforge Comfortaa");
}
QString monospacedFamily() {
    return QStringLiteral("Tallyforge JetBrains Mono");
}
QString symbolFamily() {
    return QStringLiteral("Tallyforge Material Design Icons");
}
QString tabularTextFamily() {
    return QStringLiteral("Tallyforge Inter Tabular");
}
QString tabularRoundedFamily() {
    return QStringLiteral("Tallyforge Comfortaa Tabular");
}

}  // namespace tallyforge::assets
