#include "services/MemoryData.h"

#include "kit/JsonNumber.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr qint64 kReferenceEpoch = 978307200;
// Beyond this a date cannot be held in milliseconds since 1970 (about 290 million years either way).
constexpr double kMaxReferenceSeconds = 9.0e15;

std::optional<double> number(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

std::optional<QDateTime> date(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return MemoryData::fromReferenceSeconds(v.toDouble());
}

template <typename T, typename Read> std::optional<QMap<QString, T>> table(const QJsonValue& v, Read read) {
    if (!v.isObject()) return std::nullopt;
    QMap<QString, T> out;
    const QJsonObject object = v.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const auto value = read(it.value());
        if (!value) return std::nullopt;
        out.insert(it.key(), *value);
    }
    return out;
}

// Optional keys: absent, null or of another type all read as nothing.
template <typename Read>
auto optionalField(const QJsonObject& object, const char* key, Read read) -> decltype(read(QJsonValue())) {
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd()) return std::nullopt;
    return read(it.value());
}

} // namespace

MemoryData MemoryData::fresh(const QDateTime& now) {
    MemoryData data;
    data.firstMet = now;
    data.lastSeen = now;
    return data;
}

void MemoryData::clampNeeds() {
    hunger = std::clamp(hunger, 0.0, 100.0);
    boredom = std::clamp(boredom, 0.0, 100.0);
    mood = std::clamp(mood, -100.0, 100.0);
}

double MemoryData::toReferenceSeconds(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch() - kReferenceEpoch * 1000) / 1000.0;
}

std::optional<QDateTime> MemoryData::fromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxReferenceSeconds) return std::nullopt;
    const qint64 ms = std::llround(seconds * 1000.0) + kReferenceEpoch * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QJsonObject MemoryData::toJson() const {
    QJsonObject o;
    o.insert("firstMet", toReferenceSeconds(firstMet));
    o.insert("lastSeen", toReferenceSeconds(lastSeen));
    o.insert("day", day);
    o.insert("keysToday", keysToday);
    QJsonObject apps;
    for (auto it = appSeconds.constBegin(); it != appSeconds.constEnd(); ++it)
        apps.insert(it.key(), it.value());
    o.insert("appSeconds", apps);
    QJsonObject today;
    for (auto it = doneToday.constBegin(); it != doneToday.constEnd(); ++it)
        today.insert(it.key(), it.value());
    o.insert("doneToday", today);
    QJsonObject ever;
    for (auto it = doneEver.constBegin(); it != doneEver.constEnd(); ++it)
        ever.insert(it.key(), it.value());
    o.insert("doneEver", ever);
    if (yesterday) o.insert("yesterday", *yesterday);
    o.insert("hunger", hunger);
    o.insert("boredom", boredom);
    o.insert("mood", mood);
    if (bestWPM) o.insert("bestWPM", *bestWPM);
    if (bestWPMToday) o.insert("bestWPMToday", *bestWPMToday);
    if (typingSeconds) o.insert("typingSeconds", *typingSeconds);
    if (wordKeys) o.insert("wordKeys", *wordKeys);
    if (mouseMetresToday) o.insert("mouseMetresToday", *mouseMetresToday);
    if (mouseMetresEver) o.insert("mouseMetresEver", *mouseMetresEver);
    if (clicksToday) o.insert("clicksToday", *clicksToday);
    return o;
}

QByteArray MemoryData::encode() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<MemoryData> MemoryData::fromJson(const QJsonObject& o) {
    const auto firstMet = date(o.value("firstMet"));
    const auto lastSeen = date(o.value("lastSeen"));
    const QJsonValue day = o.value("day");
    const auto keysToday = kit::wholeNumber(o.value("keysToday"));
    const auto appSeconds = table<double>(o.value("appSeconds"), number);
    const auto doneToday = table<qint64>(o.value("doneToday"), kit::wholeNumber);
    const auto doneEver = table<qint64>(o.value("doneEver"), kit::wholeNumber);
    const auto hunger = number(o.value("hunger"));
    const auto boredom = number(o.value("boredom"));
    const auto mood = number(o.value("mood"));
    if (!firstMet || !lastSeen || !day.isString() || !keysToday || !appSeconds || !doneToday || !doneEver ||
        !hunger || !boredom || !mood)
        return std::nullopt;

    MemoryData d;
    d.firstMet = *firstMet;
    d.lastSeen = *lastSeen;
    d.day = day.toString();
    d.keysToday = *keysToday;
    d.appSeconds = *appSeconds;
    d.doneToday = *doneToday;
    d.doneEver = *doneEver;
    d.yesterday = optionalField(o, "yesterday", [](const QJsonValue& v) -> std::optional<QString> {
        if (!v.isString()) return std::nullopt;
        return v.toString();
    });
    d.hunger = *hunger;
    d.boredom = *boredom;
    d.mood = *mood;
    d.bestWPM = optionalField(o, "bestWPM", number);
    d.bestWPMToday = optionalField(o, "bestWPMToday", number);
    d.typingSeconds = optionalField(o, "typingSeconds", number);
    d.wordKeys = optionalField(o, "wordKeys", kit::wholeNumber);
    d.mouseMetresToday = optionalField(o, "mouseMetresToday", number);
    d.mouseMetresEver = optionalField(o, "mouseMetresEver", number);
    d.clicksToday = optionalField(o, "clicksToday", kit::wholeNumber);
    return d;
}

std::optional<MemoryData> MemoryData::decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return fromJson(doc.object());
}
