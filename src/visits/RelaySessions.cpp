#include "visits/Relay.h"

#include "visits/RelayWire.h"

#include <QJsonDocument>
#include <QUuid>

// The dispatcher and visit sessions: each relay session is a VisitLink of two closures.

namespace {

// A record that ends the session: the host's farewell, or an answer that does not let him in.
bool endsSession(const VisitMessage& record) {
    return record.kind == QLatin1String("home") ||
           (record.kind == QLatin1String("answer") && record.accepted != std::optional<bool>(true));
}

std::optional<VisitMessage> recordIn(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return VisitMessage::decode(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

QJsonObject Relay::recordJson(const VisitMessage& record) {
    return record.toJson();
}

VisitLink::Ptr Relay::knock(const std::optional<QString>& code, const VisitMessage& record) {
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QPointer<Relay> self(this);
    VisitLink::Ptr link = VisitLink::overClosures(
        [self, session](const VisitMessage& m) {
            if (self) self->send({{"t", "msg"}, {"session", session}, {"msg", recordJson(m)}});
        },
        [self, session] {
            if (!self) return;
            self->send({{"t", "bye"}, {"session", session}});
            self->links_.remove(session);
        });
    link->stranger = !code.has_value();
    if (connected_) {
        links_.insert(session, link);
        VisitMessage knock = record;
        knock.kind = QStringLiteral("knock");
        send({{"t", "knock"},
              {"to", code.value_or(QStringLiteral("random"))},
              {"session", session},
              {"msg", recordJson(knock)}});
    } else {
        // Not connected: the visit ends as if the other side had closed it, on the next turn.
        clock_.after(0, [link] { link->remoteClosed(std::nullopt); });
    }
    return link;
}

void Relay::handle(const QJsonObject& m) {
    const QString session = m.value("session").isString() ? m.value("session").toString() : QString();
    if (!m.value("t").isString()) return changed();
    const QString t = m.value("t").toString();

    if (t == QLatin1String("welcome")) {
        const bool wasConnected = connected_;
        code_ = m.value("code").isString() ? std::optional(m.value("code").toString()) : std::nullopt;
        connected_ = true;
        const auto protocol = RelayWire::wholeNumber(m.value("syncProtocol"));
        supportsSyncReceipts_ = protocol && *protocol > 1;
        retry_ = firstRetry;
        isDev_ = m.value("dev").toBool(false);
        if (!wasConnected) refreshFriends();
        QJsonObject state = m.value("state").toObject();
        for (const char* key : {"code", "rev", "ack", "linked"}) {
            if (m.contains(key))
                state.insert(key, m.value(key));
            else
                state.remove(key);
        }
        receiveProgress(state);
    } else if (t == QLatin1String("dev")) {
        isDev_ = m.value("on").toBool(false);
    } else if (t == QLatin1String("drop")) {
        const auto record = recordIn(m.value("msg"));
        if (!record || record->kind != QLatin1String("knock")) return;
        const QPointer<Relay> self(this);
        VisitLink::Ptr link = VisitLink::overClosures(
            [self](const VisitMessage& sent) {
                if (self && sent.kind == QLatin1String("answer") &&
                    sent.accepted == std::optional<bool>(true)) {
                    self->send({{"t", "dropped"}});
                }
            },
            [] {});
        if (onDrop) onDrop(link, *record, m.value("first").toBool(false));
    } else if (t == QLatin1String("go")) {
        auto friendPeer = peer(m);
        if (!friendPeer) return;
        friendPeer->online = true;
        friendPeer->stranger = false;
        if (onGo) onGo(*friendPeer);
    } else if (t == QLatin1String("state")) {
        if (m.value("code").isString()) code_ = m.value("code").toString();
        const bool wasSharing = sharesProgress_;
        receiveProgress(m);
        // Just linked from the other side: its old code may be among the friends; the server says so.
        if (!wasSharing && sharesProgress_) refreshFriends();
    } else if (t == QLatin1String("linked")) {
        const std::optional<QString> before = code_;
        code_ = m.value("code").isString() ? std::optional(m.value("code").toString()) : std::nullopt;
        // This install's old code and its new account's are its own now, not friends.
        for (const auto& own : {before, code_})
            if (own && friendList_.codes().contains(*own)) friendList_.remove(*own);
        connected_ = false;
        receiveProgress(m);
        if (onLinked) onLinked(true);
        changed();
        if (running_) {
            // The server knows this install under its new account only on a fresh connection.
            ++generation_;
            pinger_.reset();
            cancelSocket();
            dropped();
            connect();
        }
        return;
    } else if (t == QLatin1String("link-failed")) {
        if (onLinked) onLinked(false);
    } else if (t == QLatin1String("link-code")) {
        if (m.value("code").isString() && onLinkCode) onLinkCode(m.value("code").toString());
    } else if (t == QLatin1String("friends")) {
        return friendsArrived(m);
    } else if (t == QLatin1String("presence")) {
        return presenceArrived(m);
    } else if (t == QLatin1String("knock")) {
        return knockArrived(m, session);
    } else if (t == QLatin1String("ringing")) {
        const VisitLink::Ptr link = links_.value(session);
        if (link && m.value("stranger").isBool()) link->stranger = m.value("stranger").toBool();
        if (m.value("random") == QJsonValue(true) && m.value("host").isObject() && onRinging) {
            onRinging(VisitMessage::tidyName(m.value("host").toObject().value("pet").toString()));
        }
    } else if (t == QLatin1String("msg")) {
        return msgArrived(m, session);
    } else if (t == QLatin1String("closed")) {
        const VisitLink::Ptr link = links_.take(session);
        if (link) {
            link->remoteClosed(m.value("why").isString() ? std::optional(m.value("why").toString())
                                                         : std::nullopt);
        }
    }
    changed();
}

void Relay::knockArrived(const QJsonObject& m, const QString& session) {
    const auto record = recordIn(m.value("msg"));
    if (!m.value("from").isString() || !record || record->kind != QLatin1String("knock")) return;
    // Codes from the server are printed and compared: only well-formed ones are taken.
    const QString from = tidy(m.value("from").toString()).value_or(QString());
    if (from.isEmpty()) return;
    bool stranger;
    if (m.value("stranger").isBool())
        stranger = m.value("stranger").toBool();
    else if (m.value("random") == QJsonValue(true))
        stranger = true;
    else
        stranger = !friendList_.codes().contains(from);

    const QPointer<Relay> self(this);
    VisitLink::Ptr link = VisitLink::overClosures(
        [self, session, stranger](const VisitMessage& sent) {
            if (!self) return;
            self->send(
                {{"t", "msg"}, {"session", session}, {"msg", recordJson(sent)}, {"stranger", stranger}});
            if (endsSession(sent)) self->links_.remove(session);
        },
        [self, session] {
            if (!self) return;
            self->send({{"t", "bye"}, {"session", session}});
            self->links_.remove(session);
        });
    link->stranger = stranger;
    links_.insert(session, link);
    if (onKnock) onKnock(link, *record, from, stranger);
    changed();
}

void Relay::msgArrived(const QJsonObject& m, const QString& session) {
    const auto record = recordIn(m.value("msg"));
    if (!record || !links_.contains(session)) return;
    const VisitLink::Ptr link = links_.value(session);
    if (endsSession(*record)) links_.remove(session);
    if (!link->closed() && link->onMessage) link->onMessage(*record);
    changed();
}
