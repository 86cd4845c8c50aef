#include "relay/RelayRequest.h"

#include "visits/RelayWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace {

using Kind = RelayRequest::Kind;

std::optional<Kind> kindOf(const QString& t) {
    static const QMap<QString, Kind> kinds{
        {"hello", Kind::Hello},     {"block", Kind::Block},
        {"friends", Kind::Friends}, {"knock", Kind::Knock},
        {"msg", Kind::Msg},         {"bye", Kind::Bye},
        {"dropped", Kind::Dropped}, {"link-code", Kind::LinkCode},
        {"link", Kind::Link},       {"sync", Kind::Sync},
    };
    const auto it = kinds.constFind(t);
    if (it == kinds.constEnd()) return std::nullopt;
    return *it;
}

// Names travel to other installs: tidied as every install tidies them.
QString nameOf(const QJsonValue& value) {
    return VisitMessage::tidyName(value.toString());
}

// Tidied, unique codes from a JSON array, in order, at most `limit`.
QStringList codesFrom(const QJsonValue& value, int limit) {
    QStringList out;
    QSet<QString> seen;
    for (const auto& v : value.toArray()) {
        if (out.size() >= limit) break;
        const auto code = RelayWire::tidyCode(v.toString());
        if (!code || seen.contains(*code)) continue;
        seen.insert(*code);
        out << *code;
    }
    return out;
}

std::optional<VisitMessage> recordOf(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return VisitMessage::decode(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

SyncChanges changesFrom(const QJsonObject& d) {
    using namespace RelayWire;
    SyncChanges c;
    if (const auto p = wholeNumber(d.value("points")))
        c.points = std::clamp(*p, -maxPointsChange, maxPointsChange);
    if (const auto e = wholeNumber(d.value("earned")); e && *e > 0) c.earned = std::min(*e, maxEarnedChange);
    const QJsonObject counts = d.value(countsKey).toObject();
    for (auto it = counts.begin(); it != counts.end() && c.counts.size() < maxCounterKeys; ++it) {
        const auto v = wholeNumber(it.value());
        if (!isCounterKey(it.key()) || !v || *v < 1) continue;
        c.counts.insert(it.key(), std::min(*v, maxCounterChange));
    }
    for (const auto& v : d.value("stickers").toArray()) {
        if (c.stickers.size() >= maxStickers) break;
        if (isStickerId(v.toString()) && !c.stickers.contains(v.toString())) c.stickers << v.toString();
    }
    c.hat = d.value("hat").toBool(false);
    c.friendsAdd = codesFrom(d.value(friendsAddKey), maxFriends);
    c.friendsRemove = codesFrom(d.value("friendsRemove"), maxFriendsRemove);
    return c;
}

} // namespace

std::optional<RelayRequest> RelayRequest::decode(const QString& frame) {
    if (frame == QLatin1String("ping")) return RelayRequest{};
    const auto object = RelayWire::readFrame(frame);
    if (!object) return std::nullopt;
    const auto kind = kindOf(object->value("t").toString());
    if (!kind) return std::nullopt;

    RelayRequest r;
    r.kind = *kind;
    const QJsonObject& m = *object;
    switch (r.kind) {
    case Kind::Ping:
    case Kind::Dropped:
    case Kind::LinkCode:
        break;
    case Kind::Hello:
        r.owner = nameOf(m.value("owner"));
        r.pet = nameOf(m.value("pet"));
        r.open = m.value("open").toBool(false);
        break;
    case Kind::Block: {
        const auto code = RelayWire::tidyCode(m.value("code").toString());
        if (!code) return std::nullopt;
        r.code = *code;
        break;
    }
    case Kind::Friends:
        if (!m.value("codes").isArray()) return std::nullopt;
        r.codes = codesFrom(m.value("codes"), RelayWire::maxFriends);
        break;
    case Kind::Knock: {
        const QString to = m.value("to").toString();
        if (to == QLatin1String("random")) {
            r.random = true;
        } else {
            const auto code = RelayWire::tidyCode(to);
            if (!code) return std::nullopt;
            r.to = *code;
        }
        r.session = m.value("session").toString();
        const auto record = recordOf(m.value("msg"));
        if (!RelayWire::isToken(r.session) || !record || record->kind != QLatin1String("knock"))
            return std::nullopt;
        r.msg = *record;
        break;
    }
    case Kind::Msg: {
        r.session = m.value("session").toString();
        const auto record = recordOf(m.value("msg"));
        if (!RelayWire::isToken(r.session) || !record) return std::nullopt;
        r.msg = *record;
        break;
    }
    case Kind::Bye:
        r.session = m.value("session").toString();
        if (!RelayWire::isToken(r.session)) return std::nullopt;
        break;
    case Kind::Link:
        r.code = m.value("code").toString().trimmed().toUpper();
        if (!RelayWire::isToken(r.code)) return std::nullopt;
        break;
    case Kind::Sync:
        r.op = m.value("op").toString();
        if (!RelayWire::isToken(r.op) || !m.value("d").isObject()) return std::nullopt;
        r.changes = changesFrom(m.value("d").toObject());
        break;
    }
    return r;
}
