#include "relay/FriendCodes.h"
#include "relay/RelayServer.h"

#include "visits/RelayWire.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>

Q_DECLARE_LOGGING_CATEGORY(lcRelay)

// Linking installs into one account and sharing that account's progress between them.

namespace {

constexpr qint64 linkCodeLifeMs = 10 * 60 * 1000;
// Link codes are read off one screen and typed on another: the friend codes' alphabet, in which no two
// characters look alike.
QString newLinkCode() {
    QString code;
    for (int i = 0; i < 8; ++i) {
        code += QChar(FriendCodes::alphabet[QRandomGenerator::system()->bounded(
            int(sizeof FriendCodes::alphabet - 1))]);
    }
    return code;
}

} // namespace

QJsonObject RelayServer::progress(const QString& account, const QString& ack) {
    const RelayStore::Totals t = store_.totals(account);
    return {{"code", account},
            {"rev", t.rev},
            {"ack", ack},
            {"linked", store_.installCount(account) > 1},
            {"points", t.points},
            {"earned", t.earned},
            {RelayWire::countsKey, t.counts},
            {"stickers", QJsonArray::fromStringList(t.stickers)},
            {"hat", t.hat},
            {"friends", QJsonArray::fromStringList(t.friends)}};
}

void RelayServer::sendState(Conn* conn) {
    QJsonObject state = progress(conn->account, conn->lastOp);
    state.insert("t", "state");
    send(conn, state);
}

void RelayServer::linkCode(Conn* conn) {
    if (!limits(conn->account).lookups.take(nowMs())) return;
    // One code per account at a time: a new one replaces the last.
    for (auto it = linkCodes_.begin(); it != linkCodes_.end();) {
        it = it->account == conn->account ? linkCodes_.erase(it) : std::next(it);
    }
    QString code;
    do
        code = newLinkCode();
    while (linkCodes_.contains(RelayWire::foldCode(code)));
    linkCodes_.insert(RelayWire::foldCode(code), LinkCode{conn->account, nowMs() + linkCodeLifeMs});
    send(conn, {{"t", "link-code"}, {"code", code}});
}

void RelayServer::link(Conn* conn, const RelayRequest& r) {
    // Lookups are limited so that link codes cannot be guessed by trying many, by any number of
    // installs from one address either. Look-alikes count as the same character.
    if (!limits(conn->account).lookups.take(nowMs()) || !addressLimits_.mayLookUp(conn->address, nowMs()))
        return send(conn, {{"t", "link-failed"}});
    const auto it = linkCodes_.constFind(RelayWire::foldCode(r.code));
    if (it == linkCodes_.constEnd() || it->expiresMs < nowMs() || it->account == conn->account) {
        addressLimits_.lookedUp(conn->address, 1, nowMs());
        return send(conn, {{"t", "link-failed"}});
    }
    const QString account = it->account;
    linkCodes_.erase(it);
    if (!store_.moveInstall(conn->install, account)) return send(conn, {{"t", "link-failed"}});

    const QString old = conn->account;
    moveConn(conn, account);
    conn->lastOp.clear();
    QJsonObject linked = progress(account, QString());
    linked.insert("t", "linked");
    send(conn, linked);
    for (Conn* c : byAccount_.value(account)) {
        if (c != conn) sendState(c);
    }
    announce(old);
    announce(account);
}

void RelayServer::moveConn(Conn* conn, const QString& account) {
    const QString old = conn->account;
    auto& mine = byAccount_[old];
    mine.removeAll(conn);
    if (mine.isEmpty()) byAccount_.remove(old);
    conn->account = account;
    byAccount_[account].append(conn);
    // When the old code has been retired into the new account, its watchers now watch that account.
    if (store_.resolve(old) == account && old != account) {
        const auto moved = watchers_.take(old);
        for (auto it = moved.begin(); it != moved.end(); ++it) {
            watchers_[account].insert(it.key(), it.value());
            it.key()->watching.insert(it.value(), account);
        }
    }
}

void RelayServer::sync(Conn* conn, const RelayRequest& r) {
    bool applied = false;
    if (!store_.applySync(conn->install, conn->account, r.op, r.changes, &applied)) {
        qCWarning(lcRelay) << "could not apply a change set; the install will send it again";
        return;
    }
    conn->lastOp = r.op;
    sendState(conn);
    if (!applied) return;
    for (Conn* c : byAccount_.value(conn->account)) {
        if (c != conn) sendState(c);
    }
}
