#include "relay/RelayServer.h"

#include <QRandomGenerator>
#include <QTimer>

// Visits: a knock opens a session between two installs; records then pass only between its two
// members until one of them ends it. When the host is on another process, the knock is posted there,
// that process decides as it would for a knock of its own, and its answer comes back.

namespace {

// How long a knock posted to another process may wait for its answer.
constexpr int offerTimeoutMs = 5'000;

// Fields only the developer's own pet may carry, and the free text a stranger may not send.
void strip(VisitMessage& record, bool stranger, bool dev) {
    if (!dev) {
        record.dev.reset();
        record.shower.reset();
        record.entrance.reset();
    }
    if (stranger) record.note.reset();
}

bool ends(const VisitMessage& record) {
    return record.kind == QLatin1String("home") ||
           (record.kind == QLatin1String("answer") && record.accepted != std::optional<bool>(true));
}

} // namespace

void RelayServer::refuse(Conn* conn, const QString& session, const QString& why) {
    send(conn, {{"t", "closed"}, {"session", session}, {"why", why}});
}

bool RelayServer::blocks(const QString& host, const QString& caller) {
    const QStringList blocked = store_.blocks(host);
    for (const QString& code : blocked) {
        if (code == caller || store_.resolve(code) == caller) return true;
    }
    return false;
}

bool RelayServer::isFriend(Conn* host, const QString& caller) {
    if (watchers_.value(caller).contains(host)) return true;
    return store_.totals(host->account).friends.contains(caller);
}

void RelayServer::knock(Conn* conn, const RelayRequest& request) {
    if (sessions_.contains(request.session)) return refuse(conn, request.session, "busy");
    share_->take("knocks:" + conn->account, knockBurst, knocksPerSecond,
                 later<bool>(conn, [this, request](Conn* conn, bool allowed) {
                     const RelayRequest& r = request;
                     if (!allowed) return refuse(conn, r.session, "too-many");
                     if (sessions_.contains(r.session)) return refuse(conn, r.session, "busy");
                     if (r.random) {
                         // Anyone online with an open door, free, not of the caller's own account, and with
                         // no block between the two; on another process "free" is for that process to say.
                         QList<Face> candidates;
                         for (Conn* c : std::as_const(bySocket_)) {
                             if (c->account == conn->account || !c->open || busy(c)) continue;
                             candidates << Face{c, std::nullopt, c->account};
                         }
                         if (cluster_) {
                             const auto& all = cluster_->all();
                             for (auto it = all.begin(); it != all.end(); ++it) {
                                 if (it.key() == conn->account) continue;
                                 for (const RelayCluster::Entry& e : it.value()) {
                                     if (e.open) candidates << Face{nullptr, e, it.key()};
                                 }
                             }
                         }
                         return knockRandom(conn, r, std::move(candidates));
                     }
                     // A knock by code is a look-up like any other: limited by address, paid for when
                     // the code belongs to nobody.
                     share_->mayLookUp(conn->address, later<bool>(conn, [this, r](Conn* conn, bool ok) {
                                           if (!ok) return refuse(conn, r.session, "too-many");
                                           knockCode(conn, r);
                                       }));
                 }));
}

void RelayServer::knockCode(Conn* conn, const RelayRequest& r) {
    if (sessions_.contains(r.session)) return refuse(conn, r.session, "busy");
    const auto account = store_.resolve(r.to);
    if (!account) share_->lookedUp(conn->address, 1);
    if (!account || *account == conn->account) return refuse(conn, r.session, "nobody");
    const Face host = face(*account);
    if (!host.exists()) return refuse(conn, r.session, "nobody");
    if (blocks(*account, conn->account)) return refuse(conn, r.session, "declined");
    if (host.remote) {
        return offer(conn, r, host.remote->at,
                     [this, r](Conn* conn, const QString& why) { refuse(conn, r.session, why); });
    }
    bool stranger = true;
    const QString why = answerKnock(host.local, Caller{conn, {}, conn->account, conn->dev}, r.session, r.msg,
                                    false, &stranger);
    if (!why.isEmpty()) return refuse(conn, r.session, why);
    ring(conn, r, host.local, stranger);
}

void RelayServer::knockRandom(Conn* conn, const RelayRequest& r, QList<Face> candidates) {
    while (!candidates.isEmpty()) {
        const Face c = candidates.takeAt(QRandomGenerator::global()->bounded(int(candidates.size())));
        if (blocks(c.account, conn->account) || blocks(conn->account, c.account)) continue;
        if (c.remote) {
            // Busy there or gone meanwhile: try the others.
            return offer(conn, r, c.remote->at, [this, r, candidates](Conn* conn, const QString&) {
                knockRandom(conn, r, candidates);
            });
        }
        bool stranger = true;
        if (!answerKnock(c.local, Caller{conn, {}, conn->account, conn->dev}, r.session, r.msg, true,
                         &stranger)
                 .isEmpty()) {
            continue;
        }
        return ring(conn, r, c.local, stranger);
    }
    refuse(conn, r.session, "nobody");
}

QString RelayServer::answerKnock(Conn* host, const Caller& caller, const QString& session,
                                 VisitMessage record, bool random, bool* stranger) {
    *stranger = !isFriend(host, caller.account);
    if (random && (!host->open || busy(host))) return QStringLiteral("busy");
    if (!random && *stranger && !host->open) return QStringLiteral("closed-to-strangers");
    if (!random && busy(host)) return QStringLiteral("busy");
    // A session id in use here by others (the caller's own process checked its side).
    if (caller.remote.serial && sessions_.contains(session)) return QStringLiteral("busy");

    strip(record, *stranger, caller.dev);
    sessions_.insert(session, Session{caller.local, host, caller.remote, *stranger});
    if (caller.local) caller.local->sessions.insert(session);
    host->sessions.insert(session);
    send(host, {{"t", "knock"},
                {"from", caller.account},
                {"session", session},
                {"msg", record.toJson()},
                {"random", random},
                {"stranger", *stranger}});
    return {};
}

void RelayServer::ring(Conn* conn, const RelayRequest& r, Conn* host, bool stranger) {
    QJsonObject ringing{
        {"t", "ringing"}, {"session", r.session}, {"stranger", stranger}, {"random", r.random}};
    if (r.random) ringing.insert("host", QJsonObject{{"pet", host->pet}});
    send(conn, ringing);
}

void RelayServer::offer(Conn* conn, const RelayRequest& r, const Peer& host,
                        const std::function<void(Conn*, const QString&)>& refused) {
    // The session is the caller's from now, so that nobody else here takes its id meanwhile.
    sessions_.insert(r.session, Session{conn, nullptr, host, true, true});
    conn->sessions.insert(r.session);
    const quint64 number = ++offerNumber_;
    offers_.insert(
        r.session,
        Offer{number, later<QJsonObject>(conn, [this, r, refused](Conn* conn, const QJsonObject& answer) {
                  const auto s = sessions_.find(r.session);
                  if (s == sessions_.end() || s->traveller != conn) return;
                  if (answer.value("op").toString() != QLatin1String("rang")) {
                      endSession(r.session);
                      return refused(conn, answer.value("why").toString());
                  }
                  s->pending = false;
                  s->stranger = answer.value("stranger").toBool(true);
                  QJsonObject ringing{{"t", "ringing"},
                                      {"session", r.session},
                                      {"stranger", s->stranger},
                                      {"random", r.random}};
                  if (r.random) ringing.insert("host", QJsonObject{{"pet", answer.value("pet")}});
                  send(conn, ringing);
              })});
    cluster_->post(host.node, {{"op", "knock"},
                               {"session", r.session},
                               {"serial", QString::number(host.serial)},
                               {"node", cluster_->node()},
                               {"from", QString::number(conn->serial)},
                               {"a", conn->account},
                               {"dev", conn->dev},
                               {"random", r.random},
                               {"msg", r.msg.toJson()}});
    QTimer::singleShot(offerTimeoutMs, this, [this, session = r.session, number] {
        if (offers_.value(session).number == number)
            answered(session, {{"op", "refused"}, {"why", "nobody"}});
    });
}

void RelayServer::answered(const QString& session, const QJsonObject& answer) {
    const Offer offer = offers_.take(session);
    if (offer.then) offer.then(answer);
}

void RelayServer::message(Conn* conn, const RelayRequest& r) {
    const auto it = sessions_.constFind(r.session);
    if (it == sessions_.constEnd() || it->pending || (it->traveller != conn && it->host != conn)) return;
    // A copy: ending the session below erases what `it` points at.
    const Session s = *it; // NOLINT(performance-unnecessary-copy-initialization)
    VisitMessage record = r.msg;
    // The traveller can only knock once; what he sends later is held to the same rules.
    if (conn == s.traveller) strip(record, s.stranger, conn->dev);
    Conn* other = conn == s.traveller ? s.host : s.traveller;
    const bool last = ends(record);
    if (last) endSession(r.session);
    if (other) {
        send(other, {{"t", "msg"}, {"session", r.session}, {"msg", record.toJson()}});
    } else {
        cluster_->post(s.remote.node, {{"op", "msg"},
                                       {"session", r.session},
                                       {"serial", QString::number(s.remote.serial)},
                                       {"node", cluster_->node()},
                                       {"from", QString::number(conn->serial)},
                                       {"end", last},
                                       {"msg", record.toJson()}});
    }
}

void RelayServer::bye(Conn* conn, const RelayRequest& r) {
    const auto it = sessions_.constFind(r.session);
    if (it == sessions_.constEnd() || (it->traveller != conn && it->host != conn)) return;
    closeFor(r.session, conn);
}

void RelayServer::closeFor(const QString& id, Conn* from) {
    const Session s = sessions_.value(id);
    endSession(id);
    Conn* other = s.traveller == from ? s.host : s.traveller;
    if (other) {
        send(other, {{"t", "closed"}, {"session", id}});
    } else if (cluster_ && s.remote.serial) {
        cluster_->post(s.remote.node, {{"op", "closed"},
                                       {"session", id},
                                       {"serial", QString::number(s.remote.serial)},
                                       {"node", cluster_->node()},
                                       {"from", QString::number(from->serial)}});
    }
}

void RelayServer::endSession(const QString& id) {
    const Session s = sessions_.take(id);
    if (s.traveller) s.traveller->sessions.remove(id);
    if (s.host) s.host->sessions.remove(id);
}
