#include "ui/StatsNumbers.h"

#include <QTextBoundaryFinder>
#include <cmath>

namespace StatsNumbers {

QString compact(qint64 n) {
    if (n >= 1000000) return QString::asprintf("%.1fM", double(n) / 1000000.0);
    if (n >= 10000) return QString::number(n / 1000) + QLatin1Char('K');
    if (n < 1000) return QString::number(n);
    return QString::asprintf("%.1fK", double(n) / 1000.0);
}

QString duration(double seconds) {
    const qint64 minutes = std::isfinite(seconds) && seconds > 0 ? qint64(seconds / 60) : 0;
    if (minutes < 60) return QString::number(minutes) + QLatin1Char('M');
    return QStringLiteral("%1H %2M").arg(minutes / 60).arg(minutes % 60);
}

QString distance(double metres) {
    if (metres >= 1000) return QString::asprintf("%.2f KM", metres / 1000.0);
    return QString::asprintf("%.0f M", metres);
}

QString speed(double wordsPerMinute) {
    if (!(wordsPerMinute > 0)) return QStringLiteral("-");
    return QString::number(std::llround(wordsPerMinute));
}

QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count ? text : text.left(finder.position());
}

} // namespace StatsNumbers
