#include "services/Memory.h"

#include "services/PrivateFile.h"

#include "services/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Opens the summary of the previous day, before its date key.
const QString kSummaryLabel = QStringLiteral("Previously (");

// A whole-valued double as digits, without a sign on zero.
QString whole(double value) {
    return QString::number(value + 0.0, 'f', 0);
}

// The application with the most seconds; the first in name order on a tie.
std::optional<std::pair<QString, double>> longestApp(const QMap<QString, double>& apps) {
    std::optional<std::pair<QString, double>> best;
    for (auto it = apps.constBegin(); it != apps.constEnd(); ++it)
        if (!best || it.value() > best->second) best = std::make_pair(it.key(), it.value());
    return best;
}

void bump(QMap<QString, qint64>& table, const QString& key) {
    qint64& count = table[key];
    if (count < std::numeric_limits<qint64>::max()) ++count;
}

} // namespace

Memory::Memory(const QString& directory, std::function<QDateTime()> clock)
    : now(clock ? std::move(clock) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); }))
    , url(directory.isEmpty() ? QString() : QDir(directory).filePath(QStringLiteral("memory.json")))
    , directory_(directory) {
    const QDateTime start = now();
    data = MemoryData::fresh(start);
    lastSave = start;
    DataPaths::ensureDirectory(directory_);
    load();
    // A fresh record has no day yet, so this also writes a missing or replaced file at once.
    rollDay();
}

const QMap<QString, QString>& Memory::phrases() {
    static const QMap<QString, QString> table{
        {QStringLiteral("shot"), QStringLiteral("shot you")},
        {QStringLiteral("piano"), QStringLiteral("dropped a piano on you")},
        {QStringLiteral("bomb"), QStringLiteral("bombed you")},
        {QStringLiteral("biscuit"), QStringLiteral("fed you a biscuit")},
        {QStringLiteral("dinner"), QStringLiteral("bought you dinner")},
        {QStringLiteral("pint"), QStringLiteral("bought you a pint")},
        {QStringLiteral("thrown"), QStringLiteral("thrown you across the screen")},
        {QStringLiteral("ballTaken"), QStringLiteral("confiscated your ball")},
        {QStringLiteral("windUp"), QStringLiteral("wound you up on purpose")},
        {QStringLiteral("hatOff"), QStringLiteral("taken your hat off you")},
        {QStringLiteral("caught"), QStringLiteral("caught you slacking off")},
        {QStringLiteral("stolen"), QStringLiteral("had their cursor nicked by you")},
    };
    return table;
}

void Memory::load() {
    // A damaged file is kept for the user rather than written over unread, and the copy an earlier save
    // kept takes its place.
    std::optional<MemoryData> decoded;
    const PrivateFile::Loaded found =
        PrivateFile::load(url, maxFileBytes, now(), [&decoded](const QByteArray& b) {
            decoded = MemoryData::decode(b);
            return decoded.has_value();
        });
    writable_ = found.writable;
    if (!found.bytes) return; // first meeting, a file left alone, or nothing good to go on

    data = *decoded;
    data.clampNeeds();
    reached(data.lastSeen);
    reached(QDate::fromString(data.day, QStringLiteral("yyyy-MM-dd")).startOfDay());
    // A clock that shows an earlier time than the last save counts as no time away.
    const double away = std::max(0.0, double(data.lastSeen.msecsTo(now())) / 1000.0);
    minutesAway = away / 60.0;
    const double hours = away / 3600.0;
    data.hunger = std::min(100.0, data.hunger + std::min(12.0 * hours, 45.0));
    data.boredom = std::min(100.0, data.boredom + std::min(8.0 * hours, 30.0));
}

void Memory::save() {
    const QDateTime stamp = now();
    data.lastSeen = stamp;
    lastSave = stamp;
    reached(stamp);
    if (!writable_) return;
    PrivateFile::write(url, data.encode());
}

void Memory::record(const QString& deed) {
    bump(data.doneToday, deed);
    bump(data.doneEver, deed);
    save();
}

QDateTime Memory::livedUntil() const {
    const QDateTime clock = now();
    return furthest_.isValid() && furthest_ > clock ? furthest_ : clock;
}

void Memory::reached(const QDateTime& moment) {
    if (moment.isValid() && (!furthest_.isValid() || moment > furthest_)) furthest_ = moment;
}

void Memory::rollDay() {
    const QString today = now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    if (today == data.day) return;
    // A clock set back does not start another day: the stored one goes on until the clock passes it,
    // so a day is summed up once, and only when it is over.
    if (QDate::fromString(data.day, QStringLiteral("yyyy-MM-dd")).isValid() && today < data.day) return;

    if (!data.day.isEmpty()) {
        QStringList parts;
        parts << QStringLiteral("they typed %1 keys").arg(data.keysToday);
        if (data.bestWPMToday)
            parts
                << QStringLiteral("peaked at %1 words per minute").arg(whole(std::round(*data.bestWPMToday)));
        if (data.mouseMetresToday && *data.mouseMetresToday >= 1)
            parts << QStringLiteral("moved the mouse pointer %1 metres")
                         .arg(whole(std::trunc(*data.mouseMetresToday)));
        if (const auto app = longestApp(data.appSeconds))
            parts << QStringLiteral("spent longest in ") + app->first + QStringLiteral(" (") +
                         duration(app->second) + QLatin1Char(')');
        const QString deeds = deedList(data.doneToday, false);
        if (!deeds.isEmpty()) parts << QStringLiteral("and they ") + deeds;
        data.yesterday = kSummaryLabel + data.day + QStringLiteral(") ") + parts.join(QStringLiteral(", ")) +
                         QLatin1Char('.');
        newDay = true;
    }

    data.day = today;
    data.keysToday = 0;
    data.bestWPMToday.reset();
    data.typingSeconds.reset();
    data.wordKeys.reset();
    data.mouseMetresToday.reset();
    data.clicksToday.reset();
    data.appSeconds.clear();
    data.doneToday.clear();
    save();
}

QString Memory::recall() const {
    QStringList sentences;

    QString typed = QStringLiteral("Today they have typed %1 keys").arg(data.keysToday);
    if (const auto app = longestApp(data.appSeconds); app && app->second > 120)
        typed += QStringLiteral(" and spent longest in ") + app->first + QStringLiteral(" (") +
                 duration(app->second) + QLatin1Char(')');
    sentences << typed + QLatin1Char('.');

    const QString deeds = deedList(data.doneToday, true);
    if (!deeds.isEmpty()) sentences << QStringLiteral("Today they have ") + deeds + QLatin1Char('.');

    if (data.yesterday) sentences << *data.yesterday;

    const qint64 days = data.firstMet.msecsTo(livedUntil()) / (24 * 3600 * 1000LL);
    const qint64 n = days >= 1 ? days + 1 : 1;
    sentences << QStringLiteral("You have lived on this screen for %1 day%2.")
                     .arg(n)
                     .arg(n > 1 ? QStringLiteral("s") : QString());
    return sentences.join(QLatin1Char(' '));
}

QString Memory::deedList(const QMap<QString, qint64>& table, bool ever) const {
    std::vector<std::pair<QString, qint64>> entries;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        entries.emplace_back(it.key(), it.value());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (entries.size() > 4) entries.resize(4);

    QStringList said;
    for (const auto& [deed, count] : entries) {
        const auto phrase = phrases().constFind(deed);
        if (phrase == phrases().constEnd()) continue;
        QString text = phrase.value();
        text += count == 1 ? QStringLiteral(" once") : QStringLiteral(" %1 times").arg(count);
        const qint64 lifetime = data.doneEver.value(deed, 0);
        if (ever && lifetime > count) text += QStringLiteral(" (%1 ever)").arg(lifetime);
        said << text;
    }
    return said.join(QStringLiteral(", "));
}

QString Memory::duration(double seconds) {
    const double minutes = std::trunc(seconds / 60.0);
    if (minutes < 60) return whole(minutes) + QLatin1Char('m');
    const double hours = std::trunc(minutes / 60.0);
    return whole(hours) + QStringLiteral("h ") + whole(minutes - hours * 60.0) + QLatin1Char('m');
}
