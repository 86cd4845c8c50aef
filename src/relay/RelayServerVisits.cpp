#include "relay/RelayServer.h"

#include <QRandomGenerator>

// Visits: a knock opens a session between two installs; records then pass only between its two
// members until one of them ends it.

namespace {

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

void RelayServer::knock(Conn* conn, const RelayRequest& r) {
    if (sessions_.contains(r.session)) return refuse(conn, r.session, "busy");
    if (!limits(conn->account).knocks.take(nowMs())) return refuse(conn, r.session, "too-many");

    Conn* host = nullptr;
    if (r.random) {
        // Anyone online with an open door, free, not of the caller's own account, and with no block
        // between the two.
        QList<Conn*> candidates;
        for (Conn* c : std::as_const(bySocket_)) {
            if (c->account == conn->account || !c->open || busy(c)) continue;
            candidates << c;
        }
        while (!candidates.isEmpty() && !host) {
            Conn* c = candidates.takeAt(QRandomGenerator::global()->bounded(int(candidates.size())));
            if (!blocks(c->account, conn->account) && !blocks(conn->account, c->account)) host = c;
        }
        if (!host) return refuse(conn, r.session, "nobody");
    } else {
        // A knock by code is a look-up like any other: limited by address, paid for when the code
        // belongs to nobody.
        if (!addressLimits_.mayLookUp(conn->address, nowMs())) return refuse(conn, r.session, "too-many");
        const auto account = store_.resolve(r.to);
        if (!account) addressLimits_.lookedUp(conn->address, 1, nowMs());
        if (!account || *account == conn->account) return refuse(conn, r.session, "nobody");
        host = newest(*account);
        if (!host) return refuse(conn, r.session, "nobody");
        if (blocks(host->account, conn->account)) return refuse(conn, r.session, "declined");
    }

    const bool stranger = !isFriend(host, conn->account);
    if (!r.random && stranger && !host->open) return refuse(conn, r.session, "closed-to-strangers");
    if (!r.random && busy(host)) return refuse(conn, r.session, "busy");

    VisitMessage record = r.msg;
    strip(record, stranger, conn->dev);
    sessions_.insert(r.session, Session{conn, host, stranger});
    conn->sessions.insert(r.session);
    host->sessions.insert(r.session);
    send(host, {{"t", "knock"},
                {"from", conn->account},
                {"session", r.session},
                {"msg", record.toJson()},
                {"random", r.random},
                {"stranger", stranger}});
    QJsonObject ringing{
        {"t", "ringing"}, {"session", r.session}, {"stranger", stranger}, {"random", r.random}};
    if (r.random) ringing.insert("host", QJsonObject{{"pet", host->pet}});
    send(conn, ringing);
}

void RelayServer::message(Conn* conn, const RelayRequest& r) {
    const auto it = sessions_.constFind(r.session);
    if (it == sessions_.constEnd() || (it->traveller != conn && it->host != conn)) return;
    const Session s = *it;
    VisitMessage record = r.msg;
    // The traveller can only knock once; what he sends later is held to the same rules.
    if (conn == s.traveller) strip(record, s.stranger, conn->dev);
    Conn* other = conn == s.traveller ? s.host : s.traveller;
    if (ends(record)) endSession(r.session);
    send(other, {{"t", "msg"}, {"session", r.session}, {"msg", record.toJson()}});
}

void RelayServer::bye(Conn* conn, const RelayRequest& r) {
    const auto it = sessions_.constFind(r.session);
    if (it == sessions_.constEnd() || (it->traveller != conn && it->host != conn)) return;
    Conn* other = it->traveller == conn ? it->host : it->traveller;
    endSession(r.session);
    send(other, {{"t", "closed"}, {"session", r.session}});
}

void RelayServer::endSession(const QString& id) {
    const Session s = sessions_.take(id);
    if (s.traveller) s.traveller->sessions.remove(id);
    if (s.host) s.host->sessions.remove(id);
}
