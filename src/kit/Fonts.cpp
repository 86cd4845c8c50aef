#include "kit/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

namespace kit::Fonts {

namespace {
bool isHelvetica(const QString& name) {
    return name == QLatin1String("HelveticaNeue-Medium") || name == QLatin1String("HelveticaNeue") ||
           name == QLatin1String("Helvetica");
}

QString sansFamily() {
    static const QString family = QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))
                                      ? QStringLiteral("Liberation Sans")
                                      : QStringLiteral("DejaVu Sans");
    return family;
}
} // namespace

QString family(const QString& name) {
    if (name == QLatin1String("ChalkboardSE-Bold")) return QStringLiteral("Comic Neue");
    if (name == QLatin1String("Menlo-Bold") || name == QLatin1String("Menlo"))
        return QStringLiteral("DejaVu Sans Mono");
    if (isHelvetica(name)) return sansFamily();
    if (name == QLatin1String("AppleColorEmoji") || name == QLatin1String("Apple Color Emoji"))
        return QStringLiteral("Noto Color Emoji");
    return QStringLiteral("DejaVu Sans");
}

QFont font(const QString& name, double size) {
    QFont f(family(name));
    // Pixel sizes keep text metrics the same offscreen and on any screen.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    if (name.endsWith(QLatin1String("-Bold")))
        f.setWeight(QFont::Bold);
    else if (name == QLatin1String("HelveticaNeue-Medium"))
        f.setWeight(QFont::Medium);
    else
        f.setWeight(QFont::Normal);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace kit::Fonts
