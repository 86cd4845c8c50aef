#include "gfx/DailyCard.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "kit/Logging.h"
#include "services/Achievements.h"
#include "services/SafeSave.h"
#include "services/Stats.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace DailyCard {

namespace {

const QColor& cardShade() {
    static const QColor c = QColor::fromRgbF(0.2, 0.16, 0.23);
    return c;
}

QString hoursAndMinutes(double seconds) {
    const qint64 minutes = qint64(seconds) / 60;
    return QStringLiteral("%1H %2M").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

QString compact(qint64 n) {
    if (n >= 10000) return QString::number(n / 1000) + "K";
    if (n < 1000) return QString::number(n);
    return QString::asprintf("%.1fK", double(n) / 1000);
}

QStringList wrap(const QString& text, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (line.isEmpty())
            line = word;
        else if (line.size() + word.size() + 1 <= width)
            line += QLatin1Char(' ') + word;
        else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty()) lines << line;
    return lines.mid(0, 3);
}

QImage draw(const QString& deeds, const std::optional<QString>& quote, bool week, const QDateTime& today) {
    using namespace PixelDraw;
    const DayStats totals = Stats::shared().totals(week ? Stats::Span::week : Stats::Span::today);
    const auto stickers =
        week ? Achievements::shared().earnedInLast(7) : Achievements::shared().earnedToday();

    QImage image(widthPoints * pixelsPerPoint, heightPoints * pixelsPerPoint, QImage::Format_ARGB32);
    if (image.isNull()) return image;
    QPainter p(&image);
    p.scale(pixelsPerPoint, pixelsPerPoint);
    p.fillRect(QRectF(0, 0, widthPoints, heightPoints), backdrop());
    block(p, QRectF(9, 9, 702, 412), cardShade(), backdrop(), 1);
    PixelFont::draw(p, week ? "THIS WEEK WITH PEMMET" : "TODAY WITH PEMMET", 36, 34, 4, gold());
    PixelFont::draw(p, QLocale().toString(today.date(), QStringLiteral("ddd d MMM yyyy")).toUpper(), 36, 62,
                    2, muted());
    pemmet(p, {590, 12}, 4, true);

    const QString mouse = totals.mouse >= 1000 ? QString::asprintf("%.2f KM", totals.mouse / 1000)
                                               : QString::asprintf("%.0f M", totals.mouse);
    const std::pair<QString, QString> tiles[] = {
        {"KEYS", compact(totals.total)},
        {"WORDS", compact(totals.total / 5)},
        {"BEST WPM", totals.bestWPM > 0 ? QString::number(std::lround(totals.bestWPM)) : "-"},
        {"MOUSE", mouse},
        {"CLICKS", compact(totals.clicks)},
    };
    for (int i = 0; i < 5; ++i) {
        const double x = 36 + 130 * i;
        block(p, QRectF(x, 100, 122, 62), panel(), cardShade(), 1);
        PixelFont::draw(p, tiles[i].first, x + 10, 111, 2, muted());
        PixelFont::draw(p, tiles[i].second, x + 10, 130, 4, cream());
    }

    double y = 186;
    const auto section = [&](const QString& title, const QStringList& lines) {
        PixelFont::draw(p, title, 36, y, 2, muted());
        y += 18;
        for (const QString& line : lines) {
            PixelFont::draw(p, line, 36, y, 2, cream());
            y += 16;
        }
        y += 12;
    };
    if (week) {
        std::vector<std::pair<QString, double>> apps(totals.apps.keyValueBegin(), totals.apps.keyValueEnd());
        std::stable_sort(apps.begin(), apps.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        QStringList top;
        for (size_t i = 0; i < std::min<size_t>(4, apps.size()); ++i)
            top << apps[i].first + " " + hoursAndMinutes(apps[i].second);
        section("WHERE THE TIME WENT", top.isEmpty() ? QStringList{"NOTHING YET"} : wrap(top.join(", "), 80));
    } else {
        section("WHAT YOU DID TO HIM",
                deeds.isEmpty() ? QStringList{"NOTHING. A QUIET DAY."} : wrap(deeds, 80));
    }
    QStringList titles;
    for (const Sticker& s : stickers)
        titles << s.title;
    section(week ? "STICKERS THIS WEEK" : "STICKERS TODAY",
            titles.isEmpty() ? QStringList{"NONE"} : wrap(titles.join(", "), 80));
    if (quote && !quote->isEmpty()) section("HE SAID", wrap(*quote, 80));
    return image;
}

QString fileName(bool week, const QDate& today) {
    return QStringLiteral("Pemmet ") + (week ? "week to " : "") +
           today.toString(QStringLiteral("yyyy-MM-dd")) + ".png";
}

QString desktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

std::optional<QString> write(const QString& deeds, const std::optional<QString>& quote, bool week,
                             const QDateTime& today, QString* failure) {
    const auto fail = [failure](const QString& words) -> std::optional<QString> {
        if (failure) *failure = words;
        return std::nullopt;
    };
    const QString folder = desktopFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qCWarning(logCard) << "no desktop folder to put the card in:" << folder;
        return fail(QStringLiteral("NO DESKTOP FOLDER"));
    }
    const QImage image = draw(deeds, quote, week, today);
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        qCWarning(logCard) << "the card could not be encoded";
        return fail(QStringLiteral("COULD NOT DRAW IT"));
    }
    const QString path = QDir(folder).filePath(fileName(week, today.date()));
    // Only a card of ours is replaced: never written through a link or over something else.
    if (const QFileInfo there(path); there.isSymLink() || (there.exists() && !there.isFile())) {
        qCWarning(logCard) << "something other than a card is in the way:" << path;
        return fail(QStringLiteral("SOMETHING ELSE HAS ITS NAME"));
    }
    // Whole or not at all: a full disk leaves the earlier card of the day as it was.
    const SafeSave::Outcome saved = SafeSave::replace(path, png, false, false);
    if (!saved.saved) {
        qCWarning(logCard).noquote()
            << QStringLiteral("the card could not be written: %1 (%2)").arg(path, saved.reason());
        return fail(SafeSave::words(saved.error));
    }
    return path;
}

} // namespace DailyCard
