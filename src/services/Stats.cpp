#include "services/Stats.h"

#include "services/PrivateFile.h"

#include "desk/InputCounters.h"
#include "kit/JsonNumber.h"
#include "services/DataPaths.h"
#include "services/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Counts stop at the ends of the range instead of wrapping into nonsense.
qint64 plus(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

std::optional<double> number(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

} // namespace

void DayStats::add(const DayStats& other) {
    for (auto it = other.keys.constBegin(); it != other.keys.constEnd(); ++it)
        keys[it.key()] = plus(keys.value(it.key()), it.value());
    for (auto it = other.apps.constBegin(); it != other.apps.constEnd(); ++it)
        apps[it.key()] = apps.value(it.key()) + it.value();
    total = plus(total, other.total);
    mouse += other.mouse;
    clicks = plus(clicks, other.clicks);
    bestWPM = std::max(bestWPM, other.bestWPM);
}

QJsonObject DayStats::toJson() const {
    QJsonObject keysObject;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        keysObject.insert(it.key(), QJsonValue(it.value()));
    QJsonObject appsObject;
    for (auto it = apps.constBegin(); it != apps.constEnd(); ++it)
        appsObject.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("keys"), keysObject}, {QStringLiteral("total"), QJsonValue(total)},
        {QStringLiteral("mouse"), mouse},     {QStringLiteral("clicks"), QJsonValue(clicks)},
        {QStringLiteral("bestWPM"), bestWPM}, {QStringLiteral("apps"), appsObject},
    };
}

std::optional<DayStats> DayStats::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue keysValue = o.value(QStringLiteral("keys"));
    const QJsonValue appsValue = o.value(QStringLiteral("apps"));
    const auto total = kit::wholeNumber(o.value(QStringLiteral("total")));
    const auto mouse = number(o.value(QStringLiteral("mouse")));
    const auto clicks = kit::wholeNumber(o.value(QStringLiteral("clicks")));
    const auto best = number(o.value(QStringLiteral("bestWPM")));
    if (!keysValue.isObject() || !appsValue.isObject() || !total || !mouse || !clicks || !best)
        return std::nullopt;

    DayStats day;
    const QJsonObject keysObject = keysValue.toObject();
    for (auto it = keysObject.constBegin(); it != keysObject.constEnd(); ++it) {
        const auto count = kit::wholeNumber(it.value());
        if (!count) return std::nullopt;
        day.keys.insert(it.key(), *count);
    }
    const QJsonObject appsObject = appsValue.toObject();
    for (auto it = appsObject.constBegin(); it != appsObject.constEnd(); ++it) {
        const auto seconds = number(it.value());
        if (!seconds) return std::nullopt;
        day.apps.insert(it.key(), *seconds);
    }
    day.total = *total;
    day.mouse = *mouse;
    day.clicks = *clicks;
    day.bestWPM = *best;
    return day;
}

QString Stats::dataDirectory() {
    return DataPaths::dataDirectory();
}

Stats& Stats::shared() {
    // Kept until exit: the quit path saves it after statics may have started to go.
    static Stats* instance = new Stats(dataDirectory());
    return *instance;
}

Stats::Stats(const QString& directory, std::function<QDateTime()> clock)
    // The wall clock in UTC: asking for the local time costs a time-zone look-up (a file check) every
    // call, and counts come in every frame; each use turns it into local time where a date is needed.
    : now(clock ? std::move(clock) : std::function<QDateTime()>(&QDateTime::currentDateTimeUtc))
    , url(directory.isEmpty() ? QString() : QDir(directory).filePath(QStringLiteral("stats.json")))
    , directory_(directory) {
    consent = [] { return Settings::keyCounting.value(); };
    DataPaths::ensureDirectory(directory_);
    lastSave = now();
    load();
}

Stats::~Stats() = default;

void Stats::load() {
    // A damaged file is kept for the user rather than written over unread, and the copy an earlier save
    // kept takes its place.
    std::optional<File> decoded;
    const PrivateFile::Loaded found =
        PrivateFile::load(url, maxFileBytes, now(), [&decoded](const QByteArray& b) {
            decoded = decode(b);
            return decoded.has_value();
        });
    writable_ = found.writable;
    if (found.bytes) file = std::move(*decoded);
}

QByteArray Stats::encode(const File& file) {
    QJsonObject days;
    for (auto it = file.days.constBegin(); it != file.days.constEnd(); ++it)
        days.insert(it.key(), it.value().toJson());
    const QJsonObject root{{QStringLiteral("days"), days}, {QStringLiteral("ever"), file.ever.toJson()}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<Stats::File> Stats::decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue days = root.value(QStringLiteral("days"));
    if (!days.isObject()) return std::nullopt;
    const auto ever = DayStats::fromJson(root.value(QStringLiteral("ever")));
    if (!ever) return std::nullopt;

    File result;
    result.ever = *ever;
    const QJsonObject daysObject = days.toObject();
    for (auto it = daysObject.constBegin(); it != daysObject.constEnd(); ++it) {
        const auto day = DayStats::fromJson(it.value());
        if (!day) return std::nullopt;
        result.days.insert(it.key(), *day);
    }
    return result;
}

void Stats::startListening() {
    if (!consent()) {
        stopListening();
        return;
    }
    if (tapped_) return;
    desk::InputCounters& input = desk::InputCounters::shared();
    if (!input.running()) return;
    input.onKey = [this, alive = std::weak_ptr<int>(alive_)](int code) {
        if (alive.lock() && consent()) handleKey(code);
    };
    tapped_ = true;
}

void Stats::stopListening() {
    if (!tapped_) return;
    desk::InputCounters::shared().onKey = nullptr;
    tapped_ = false;
}

void Stats::handleKey(int macKeyCode) {
    if (macKeyCode == deleteKeyCode) {
        deletes.append(now());
        while (deletes.size() > maxDeletes)
            deletes.removeFirst();
    }
    const QString code = QString::number(macKeyCode);
    DayStats& day = today();
    day.keys[code] = plus(day.keys.value(code), 1);
    file.ever.keys[code] = plus(file.ever.keys.value(code), 1);
}

QDate Stats::newestDay() const {
    for (auto it = file.days.constEnd(); it != file.days.constBegin();) {
        --it;
        const QDate day = QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid()) return day;
    }
    return {};
}

QDate Stats::countingDay(const QDate& clockDay) const {
    return std::max(clockDay, newestDay());
}

QString Stats::key(int daysAgo) const {
    return countingDay(now().toLocalTime().date()).addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd"));
}

DayStats& Stats::today() {
    // No local date is made while the day lasts.
    const qint64 ms = now().toMSecsSinceEpoch();
    if (todayKey_.isEmpty() || ms < todayFrom_ || ms >= todayUntil_) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(ms).date();
        todayKey_ = countingDay(date).toString(QStringLiteral("yyyy-MM-dd"));
        todayFrom_ = date.startOfDay().toMSecsSinceEpoch();
        todayUntil_ = date.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return file.days[todayKey_];
}

DayStats Stats::totals(Span span) const {
    switch (span) {
    case Span::today:
        return file.days.value(key(0));
    case Span::week: {
        DayStats sum;
        for (int n = 0; n < 7; ++n) {
            const auto it = file.days.constFind(key(n));
            if (it != file.days.constEnd()) sum.add(*it);
        }
        return sum;
    }
    case Span::ever:
        return file.ever;
    }
    return {};
}

int Stats::recentDeletes(double seconds) const {
    const QDateTime at = now();
    return int(std::count_if(deletes.cbegin(), deletes.cend(),
                             [&](const QDateTime& t) { return double(t.msecsTo(at)) / 1000.0 < seconds; }));
}

void Stats::save() {
    lastSave = now();
    if (file.days.size() > maxDays) {
        // Keys sort oldest first as strings; QMap keeps them in that order.
        while (file.days.size() > maxDays)
            file.days.erase(file.days.begin());
    }
    if (!writable_) return;
    PrivateFile::write(url, encode(file));
}

void Stats::addKeys(qint64 n) {
    DayStats& day = today();
    day.total = plus(day.total, n);
    file.ever.total = plus(file.ever.total, n);
}

void Stats::addClicks(qint64 n) {
    DayStats& day = today();
    day.clicks = plus(day.clicks, n);
    file.ever.clicks = plus(file.ever.clicks, n);
}

void Stats::addMouse(double metres) {
    DayStats& day = today();
    if (!std::isfinite(metres)) return;
    day.mouse += metres;
    file.ever.mouse += metres;
}

void Stats::speed(double wordsPerMinute) {
    DayStats& day = today();
    if (!std::isfinite(wordsPerMinute)) return;
    day.bestWPM = std::max(day.bestWPM, wordsPerMinute);
    file.ever.bestWPM = std::max(file.ever.bestWPM, wordsPerMinute);
}

void Stats::addApp(const QString& name, double seconds) {
    DayStats& day = today();
    if (!std::isfinite(seconds)) return;
    day.apps[name] += seconds;
    file.ever.apps[name] += seconds;
}
