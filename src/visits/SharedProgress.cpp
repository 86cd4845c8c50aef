#include "visits/SharedProgress.h"

#include "visits/RelayWire.h"

#include <QJsonArray>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace {

QStringList stringsOf(const QJsonValue& value) {
    QStringList out;
    for (const auto& v : value.toArray()) {
        if (v.isString()) out << v.toString();
    }
    return out;
}

bool allStrings(const QJsonValue& value) {
    if (!value.isArray()) return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
}

QJsonObject objectOf(const QMap<QString, qint64>& map) {
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

SharedProgress::SharedProgress(Defaults& store, Local local)
    : store_(store)
    , local_(std::move(local)) {}

QMap<QString, qint64> SharedProgress::countsBase() const {
    QMap<QString, qint64> out;
    const QJsonObject o = Settings::syncCounts.value(store_);
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (const auto v = RelayWire::wholeNumber(it.value())) out.insert(it.key(), *v);
    }
    return out;
}

std::optional<std::pair<QJsonObject, QString>> SharedProgress::push() {
    using namespace RelayWire;
    const QJsonObject pending = Settings::syncPending.value(store_);
    if (pending.value("id").isString() && pending.value("changes").isObject()) {
        return std::make_pair(pending.value("changes").toObject(), pending.value("id").toString());
    }

    QJsonObject d;
    const qint64 delta =
        saturatingAdd(local_.points(), intOf(Settings::syncPointsCarry)) - intOf(Settings::syncPoints);
    if (delta != 0) d.insert("points", std::clamp(delta, -maxPointsChange, maxPointsChange));
    const qint64 gain = local_.earned() - intOf(Settings::syncEarned);
    if (gain > 0) d.insert("earned", std::min(gain, maxEarnedChange));

    const QMap<QString, qint64> base = countsBase();
    const QMap<QString, qint64> counts = local_.counts(); // QMap: ascending key order
    QJsonObject changed;
    for (auto it = counts.begin(); it != counts.end() && changed.size() < maxCounterKeys; ++it) {
        const qint64 was = base.value(it.key(), 0);
        const bool grew = base.contains(it.key()) ? it.value() > was : it.value() >= 1;
        if (!grew || !isCounterKey(it.key())) continue;
        changed.insert(it.key(), std::min(it.value() - was, maxCounterChange));
    }
    if (!changed.isEmpty()) d.insert(countsKey, changed);

    const QStringList known = stringsOf(Settings::syncStickers.value(store_));
    QStringList fresh;
    for (const QString& id : local_.stickers()) {
        if (!known.contains(id) && !fresh.contains(id)) fresh << id;
    }
    std::sort(fresh.begin(), fresh.end());
    if (!fresh.isEmpty()) d.insert("stickers", QJsonArray::fromStringList(fresh.mid(0, maxStickers)));

    if (local_.ownsHat() && !Settings::syncHat.value(store_)) d.insert("hat", true);
    const QStringList added = local_.friendsToAdd();
    if (!added.isEmpty()) d.insert(friendsAddKey, QJsonArray::fromStringList(added));
    const QStringList removed = local_.friendsToRemove();
    if (!removed.isEmpty())
        d.insert("friendsRemove", QJsonArray::fromStringList(removed.mid(0, maxFriendsRemove)));

    const bool seeded = Settings::syncSeeded.value(store_);
    // Until the server has taken one change set, it hears the whole friend list.
    if (!seeded) d.insert(friendsAddKey, QJsonArray::fromStringList(local_.friendCodes()));
    if (d.isEmpty() && seeded) return std::nullopt;

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Settings::syncPending.set(QJsonObject{{"id", id}, {"changes", d}}, store_);
    return std::make_pair(d, id);
}

void SharedProgress::apply(const QJsonObject& state) {
    using namespace RelayWire;
    const auto rev = wholeNumber(state.value("rev"));
    if (state.value("code").isString() && rev) {
        const QString stateCode = state.value("code").toString();
        if (code == stateCode && *rev < revision) return;
        code = stateCode;
        revision = *rev;
    }

    const QJsonObject pending = Settings::syncPending.value(store_);
    const bool acked = pending.value("id").isString() && state.value("ack") == pending.value("id");
    const QJsonObject ackd = acked ? pending.value("changes").toObject() : QJsonObject();

    // Totals are used only when whole and within range; sums saturate rather than overflow.
    if (const auto remote = wholeNumber(state.value("points"))) {
        const qint64 unsent =
            saturatingAdd(local_.points(), intOf(Settings::syncPointsCarry)) - intOf(Settings::syncPoints);
        const qint64 merged =
            saturatingAdd(saturatingAdd(*remote, unsent), -wholeNumber(ackd.value("points")).value_or(0));
        local_.setPoints(std::max<qint64>(merged, 0));
        store_.set({Settings::syncPointsCarry(std::min<qint64>(merged, 0)), Settings::syncPoints(*remote)});
    }
    if (const auto remote = wholeNumber(state.value("earned"))) {
        const qint64 unsent =
            local_.earned() - intOf(Settings::syncEarned) - wholeNumber(ackd.value("earned")).value_or(0);
        local_.setEarned(saturatingAdd(*remote, std::max<qint64>(unsent, 0)));
        Settings::syncEarned.set(*remote, store_);
    }
    if (state.value(countsKey).isObject()) {
        const QJsonObject remote = state.value(countsKey).toObject();
        const QJsonObject ackdCounts = ackd.value(countsKey).toObject();
        QMap<QString, qint64> local = local_.counts();
        QMap<QString, qint64> base = countsBase();
        bool changed = false;
        for (auto it = remote.begin(); it != remote.end(); ++it) {
            const auto value = wholeNumber(it.value());
            if (!value || !isCounterKey(it.key())) continue;
            const qint64 unsent = local.value(it.key(), 0) - base.value(it.key(), 0) -
                                  wholeNumber(ackdCounts.value(it.key())).value_or(0);
            local.insert(it.key(), saturatingAdd(*value, std::max<qint64>(unsent, 0)));
            base.insert(it.key(), *value);
            changed = true;
        }
        if (changed) {
            local_.setCounts(local);
            Settings::syncCounts.set(objectOf(base), store_);
        }
    }
    if (allStrings(state.value("stickers"))) {
        QStringList ids;
        for (const QString& id : stringsOf(state.value("stickers"))) {
            if (isStickerId(id)) ids << id;
        }
        local_.adoptStickers(ids);
        QStringList known = stringsOf(Settings::syncStickers.value(store_));
        for (const QString& id : ids) {
            if (!known.contains(id)) known << id;
        }
        Settings::syncStickers.set(QJsonArray::fromStringList(known), store_);
    }
    if (state.value("hat") == QJsonValue(true)) {
        Settings::syncHat.set(true, store_);
        if (!local_.ownsHat()) local_.giveHat();
    }
    if (acked) {
        local_.confirmFriends(stringsOf(ackd.value(friendsAddKey)), stringsOf(ackd.value("friendsRemove")));
        store_.set(
            {Settings::syncSeeded(true), {Settings::syncPending.name(), QJsonValue(QJsonValue::Undefined)}});
    }
    if (allStrings(state.value("friends")) && Settings::syncSeeded.value(store_)) {
        local_.adoptFriends(stringsOf(state.value("friends")));
    }
}
