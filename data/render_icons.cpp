// render_icons ROOT NAME: writes the app icon theme tree under ROOT at build time.
#include <QString>
#include <cstdio>

#include "icon_export.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT NAME\n", argv[0]);
        return 2;
    }
    // Painting into images and SVG needs no application object, so no display or platform
    // plugin either: build machines often have neither.
    const QString error =
        tallyforge::desktop::writeIconTheme(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "render_icons: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
