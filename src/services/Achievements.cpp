#include "services/Achievements.h"

#include "kit/JsonNumber.h"
#include "services/Defaults.h"
#include "services/Settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <limits>

namespace {

const QString stickersKey = Settings::stickers.name();
const QString countsKey = Settings::counts.name();
const QString rewardedKey = Settings::stickerRewards.name();

// An object whose every value is a string, else nothing.
std::optional<QMap<QString, QString>> stringMap(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    QMap<QString, QString> out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

// An object whose every value is a whole number that fits in qint64, else nothing.
std::optional<QMap<QString, qint64>> integerMap(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    QMap<QString, qint64> out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto v = kit::wholeNumber(it.value());
        if (!v) return std::nullopt;
        out.insert(it.key(), *v);
    }
    return out;
}

} // namespace

// clang-format off
const std::array<Sticker, 36> Achievements::all = {{
    {"firstBite",  "First bite",         "Feed him anything",              50},
    {"glutton",    "Glutton",            "Feed him 25 times",              300},
    {"drunk",      "One too many",       "Buy him a pint",                 50},
    {"orchard",    "Grew that myself",   "He eats his own apple",          200},
    {"gardener",   "Green fingers",      "Grow the plant to full size",    300},
    {"cannonball", "Cannonball",         "Fire him out of the cannon",     150},
    {"portal",     "Mind the gap",       "Send him through a portal",      100},
    {"holeInOne",  "Hole in one",        "Cannon him through a portal",    500},
    {"bouncy",     "Boing",              "Ten bounces in a row",           200},
    {"smash",      "Rock and roll",      "Smash his telly",                150},
    {"bomb1",      "Bomb disposal",      "Blow him up",                    50},
    {"bomb10",     "Repeat offender",    "Blow him up 10 times",           400},
    {"piano",      "Flat",               "Drop a piano on him",            50},
    {"shot",       "Marksman",           "Shoot him",                      50},
    {"caught",     "Caught red-handed",  "Catch him slacking",             100},
    {"thief",      "Finders keepers",    "He steals your cursor",          100},
    {"rider",      "Window seat",        "Drag a window he is stood on",   150},
    {"hatTrick",   "Hat trick",          "Hit Baz with the football",      200},
    {"robbed",     "Daylight robbery",   "Baz eats his food",              100},
    {"scrap",      "Fight club",         "He scraps with Baz",             100},
    {"home",       "Homeowner",          "Buy him a house",                500},
    {"collector",  "Fully furnished",    "Own the plant, bed and telly",   300},
    {"engineer",   "Mad scientist",      "Own all four machines",          500},
    {"wpm60",      "Quick",              "Type 60 wpm",                    100},
    {"wpm80",      "Quicker",            "80 wpm. Unlocks the crown",      200},
    {"wpm100",     "Ludicrous speed",    "Type 100 wpm",                   500},
    {"keys10k",    "Ten thousand",       "Press 10,000 keys in a day",     300},
    {"mouse1k",    "Marathon mouse",     "Mouse 1 km. Red shoes",          300},
    {"magpie",     "Stop, thief",        "Shoo the magpie mid-robbery",    200},
    {"cat",        "Cat person",         "The cat settles in",             100},
    {"parcel",     "Special delivery",   "He opens a parcel",              100},
    {"coins",      "Raining money",      "He catches 50 coins",            300},
    {"night",      "Night owl",          "Still typing at 3am",            100},
    {"present",    "Ho ho ho",           "He opens a Christmas present",   150},
    {"snowman",    "Frosty",             "He builds a snowman",            100},
    {"alive",      "It is alive",        "The snowman has other plans",    200},
}};
// clang-format on

namespace {
std::unique_ptr<Achievements>& sharedSlot() {
    static std::unique_ptr<Achievements> slot;
    return slot;
}
} // namespace

Achievements& Achievements::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<Achievements>(Defaults::shared());
    return *slot;
}

void Achievements::reloadShared() {
    sharedSlot() = std::make_unique<Achievements>(Defaults::shared());
}

const Sticker* Achievements::find(const QString& id) {
    for (const Sticker& s : all)
        if (s.id == id) return &s;
    return nullptr;
}

Achievements::Achievements()
    : Achievements(Defaults::shared()) {}

Achievements::Achievements(Defaults& store)
    : store_(store) {
    if (const auto v = store_.value(stickersKey)) {
        if (const auto map = stringMap(*v))
            earned_ = *map;
        else
            badEarned_ = *v;
    }
    if (const auto v = store_.value(rewardedKey); v && v->isArray()) {
        for (const auto& id : v->toArray())
            if (id.isString()) rewarded_.insert(id.toString());
    } else if (v) {
        // Unreadable: count every earned sticker as paid, so none is ever paid twice.
        for (auto it = earned_.constBegin(); it != earned_.constEnd(); ++it)
            rewarded_.insert(it.key());
        saveRewarded();
    }
    if (const auto v = store_.value(countsKey)) {
        if (const auto map = integerMap(*v))
            counts_ = *map;
        else
            badCounts_ = *v;
    }
}

QString Achievements::dayKey(qint64 secondsAgo) const {
    // The C locale keeps the digits ASCII whatever the user's locale, so the strings compare as dates.
    const QDateTime moment = clock().toLocalTime().addSecs(-secondsAgo);
    return QLocale::c().toString(moment, QStringLiteral("yyyy-MM-dd"));
}

void Achievements::unlock(const QString& id) {
    if (earned_.contains(id)) return;
    const Sticker* row = find(id);
    if (!row) return;
    earned_.insert(id, dayKey());
    saveEarned();
    // A copy, so a handler that replaces onUnlock does not pull itself out from under the call.
    const auto handler = onUnlock;
    if (!handler) return;
    markRewarded(id);
    handler(*row);
}

std::vector<Sticker> Achievements::unrewarded() const {
    std::vector<Sticker> out;
    for (const Sticker& s : all)
        if (earned_.contains(s.id) && !rewarded_.contains(s.id)) out.push_back(s);
    return out;
}

void Achievements::markRewarded(const QString& id) {
    if (rewarded_.contains(id)) return;
    rewarded_.insert(id);
    saveRewarded();
}

void Achievements::saveRewarded() {
    QStringList ids(rewarded_.begin(), rewarded_.end());
    ids.sort();
    store_.set(rewardedKey, QJsonArray::fromStringList(ids));
}

qint64 Achievements::bump(const QString& key, qint64 by) {
    const qint64 was = counts_.value(key, 0);
    qint64 now = 0;
    if (__builtin_add_overflow(was, by, &now))
        now = by > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    counts_.insert(key, now);
    saveCounts();
    return now;
}

bool Achievements::adopt(const QStringList& ids) {
    bool changed = false;
    QString today;
    for (const QString& id : ids) {
        if (earned_.contains(id) || !find(id)) continue;
        if (today.isEmpty()) today = dayKey();
        earned_.insert(id, today);
        rewarded_.insert(id);
        changed = true;
    }
    if (changed) {
        saveEarned();
        saveRewarded();
    }
    return changed;
}

void Achievements::setCounts(const QMap<QString, qint64>& counts) {
    counts_ = counts;
    saveCounts();
}

std::vector<Sticker> Achievements::earnedFrom(const QString& firstDay, bool onlyThatDay) const {
    std::vector<Sticker> out;
    for (const Sticker& s : all) {
        const auto it = earned_.constFind(s.id);
        if (it == earned_.constEnd()) continue;
        if (onlyThatDay ? *it == firstDay : *it >= firstDay) out.push_back(s);
    }
    return out;
}

std::vector<Sticker> Achievements::earnedToday() const {
    return earnedFrom(dayKey(), true);
}

std::vector<Sticker> Achievements::earnedInLast(int days) const {
    return earnedFrom(dayKey((qint64(days) - 1) * 86400), false);
}

void Achievements::saveEarned() {
    QJsonObject object;
    for (auto it = earned_.constBegin(); it != earned_.constEnd(); ++it)
        object.insert(it.key(), it.value());
    write(stickersKey, badEarned_, object);
}

void Achievements::saveCounts() {
    QJsonObject object;
    for (auto it = counts_.constBegin(); it != counts_.constEnd(); ++it)
        object.insert(it.key(), it.value());
    write(countsKey, badCounts_, object);
}

void Achievements::write(const QString& key, std::optional<QJsonValue>& malformed, const QJsonValue& value) {
    // What could not be read is kept for the user rather than silently replaced.
    if (malformed) {
        store_.set(key + QStringLiteral(".bad"), *malformed);
        malformed.reset();
    }
    store_.set(key, value);
}
