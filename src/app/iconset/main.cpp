// Build step: the application icon at every size of the icon theme, as FOLDER/<N>x<N>/apps/pemmet.png,
// ready to be installed under share/icons/hicolor.

#include "app/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // it draws pictures only
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int pixels : AppIcon::themeSizes()) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(pixels);
        if (!QDir().mkpath(dir) ||
            !AppIcon::scaled(pixels).save(dir + QStringLiteral("/pemmet.png"), "PNG")) {
            std::fprintf(stderr, "cannot write the icons in %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
