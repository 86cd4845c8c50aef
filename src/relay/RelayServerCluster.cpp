#include "relay/RelayServer.h"

#include "relay/RelayLog.h"
#include "relay/WebSocketCodec.h"
#include "visits/RelayWire.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSet>

// The server as one of several processes: what it tells the others about its own connections, and
// what they post to it about theirs.

RelayServer::Peer RelayServer::peerOf(const Conn* conn) const {
    return Peer{cluster_->node(), conn->serial};
}

void RelayServer::publish(const Conn* conn) {
    cluster_->publish(conn->account, {peerOf(conn), conn->open, conn->since});
}

void RelayServer::postToAccount(const QString& account, const QJsonObject& message) {
    if (!cluster_) return;
    QSet<QString> nodes;
    for (const RelayCluster::Entry& e : cluster_->entries(account))
        nodes.insert(e.at.node);
    for (const QString& node : std::as_const(nodes))
        cluster_->post(node, message);
}

void RelayServer::posted(const QJsonObject& m) {
    const QString op = m.value("op").toString();
    const QString session = m.value("session").toString();
    Conn* conn = bySerial_.value(m.value("serial").toString().toULongLong());
    const Peer from{m.value("node").toString(), m.value("from").toString().toULongLong()};

    if (op == QLatin1String("knock")) return knocked(m);
    if (op == QLatin1String("rang") || op == QLatin1String("refused")) {
        if (offers_.contains(session)) return answered(session, m);
        // Answered after the knocker gave up or left: the host's side is ended too.
        if (op == QLatin1String("rang")) {
            cluster_->post(from.node, {{"op", "closed"},
                                       {"session", session},
                                       {"serial", m.value("host").toString()},
                                       {"node", cluster_->node()},
                                       {"from", m.value("serial").toString()}});
        }
        return;
    }
    if (op == QLatin1String("msg") || op == QLatin1String("closed")) {
        // Only the session's member on the sender's process speaks in it.
        const auto it = sessions_.constFind(session);
        if (!conn || it == sessions_.constEnd() || it->remote != from ||
            (it->traveller != conn && it->host != conn)) {
            return;
        }
        if (op == QLatin1String("closed") || m.value("end").toBool()) endSession(session);
        if (op == QLatin1String("msg"))
            send(conn, {{"t", "msg"}, {"session", session}, {"msg", m.value("msg")}});
        else
            send(conn, {{"t", "closed"}, {"session", session}});
        return;
    }
    if (op == QLatin1String("replace")) {
        if (!conn) return;
        RelayConnection* socket = conn->socket;
        gone(conn);
        socket->close(WebSocketCodec::closeNormal, RelayWire::replacedReason);
        return;
    }
    if (op == QLatin1String("deliver")) {
        if (conn) send(conn, m.value("frame").toObject());
        return;
    }
    const QString account = m.value("a").toString();
    if (op == QLatin1String("state")) {
        for (Conn* c : byAccount_.value(account))
            sendState(c);
    } else if (op == QLatin1String("dev")) {
        const bool on = m.value("on").toBool();
        for (Conn* c : byAccount_.value(account)) {
            store_.setDev(c->install, on);
            c->dev = on;
            send(c, {{"t", "dev"}, {"on", on}});
        }
    }
}

void RelayServer::knocked(const QJsonObject& m) {
    const QString session = m.value("session").toString();
    const QString node = m.value("node").toString();
    const QString callerSerial = m.value("from").toString();
    Conn* host = bySerial_.value(m.value("serial").toString().toULongLong());
    const auto record = VisitMessage::decode(QJsonDocument(m.value("msg").toObject()).toJson());
    QString why = QStringLiteral("nobody");
    bool stranger = true;
    if (host && record) {
        const Caller caller{nullptr, Peer{node, callerSerial.toULongLong()}, m.value("a").toString(),
                            m.value("dev").toBool()};
        why = answerKnock(host, caller, session, *record, m.value("random").toBool(), &stranger);
    }
    QJsonObject answer{{"session", session}, {"serial", callerSerial}, {"node", cluster_->node()}};
    if (why.isEmpty()) {
        answer.insert("op", "rang");
        answer.insert("stranger", stranger);
        answer.insert("pet", host->pet);
        answer.insert("host", QString::number(host->serial));
    } else {
        answer.insert("op", "refused");
        answer.insert("why", why);
    }
    cluster_->post(node, answer);
}

void RelayServer::nodeGone(const QString& node) {
    // Knocks waiting there are refused; visits with its installs end for ours.
    QStringList ids;
    for (auto it = sessions_.cbegin(); it != sessions_.cend(); ++it) {
        if (it->remote.node == node) ids << it.key();
    }
    for (const QString& id : std::as_const(ids)) {
        const Session s = sessions_.value(id);
        if (s.pending && offers_.contains(id)) {
            answered(id, {{"op", "refused"}, {"why", "nobody"}});
            continue;
        }
        endSession(id);
        if (Conn* mine = s.traveller ? s.traveller : s.host) send(mine, {{"t", "closed"}, {"session", id}});
    }
}
