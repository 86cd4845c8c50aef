#include "relay/FriendCodes.h"
#include "relay/RelayServer.h"

#include "relay/RelayLog.h"
#include "visits/RelayWire.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>

// Linking installs into one account and sharing that account's progress between them.

namespace {

constexpr qint64 linkCodeLifeMs = 10 * 60 * 1000;
// A new code that is someone else's already is drawn again, this many times at most.
constexpr int linkCodeAttempts = 5;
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

void RelayServer::linkCode(Conn* conn, int attempt) {
    auto put = [this, attempt](Conn* conn) {
        // One code per account at a time: a new one replaces the last.
        const QString code = newLinkCode();
        share_->putLinkCode(RelayWire::foldCode(code), conn->account, linkCodeLifeMs,
                            later<bool>(conn, [this, code, attempt](Conn* conn, bool stored) {
                                if (stored)
                                    send(conn, {{"t", "link-code"}, {"code", code}});
                                else if (attempt + 1 < linkCodeAttempts)
                                    linkCode(conn, attempt + 1);
                            }));
    };
    if (attempt > 0) return put(conn);
    share_->take("lookups:" + conn->account, lookupBurst, lookupsPerSecond,
                 later<bool>(conn, [put](Conn* conn, bool allowed) {
                     if (allowed) put(conn);
                 }));
}

void RelayServer::link(Conn* conn, const RelayRequest& r) {
    // Lookups are limited so that link codes cannot be guessed by trying many, by any number of
    // installs from one address either. Look-alikes count as the same character.
    auto use = [this](Conn* conn, const QString& code) {
        share_->useLinkCode(
            code, conn->account,
            later<std::optional<QString>>(conn, [this](Conn* conn, std::optional<QString> account) {
                if (!account || *account == conn->account) {
                    share_->lookedUp(conn->address, 1);
                    return send(conn, {{"t", "link-failed"}});
                }
                if (!store_.moveInstall(conn->install, *account)) return send(conn, {{"t", "link-failed"}});
                const QString old = conn->account;
                moveConn(conn, *account);
                conn->lastOp.clear();
                QJsonObject linked = progress(*account, QString());
                linked.insert("t", "linked");
                send(conn, linked);
                pushState(*account, conn);
                announce(old);
                announce(*account);
            }));
    };
    share_->take("lookups:" + conn->account, lookupBurst, lookupsPerSecond,
                 later<bool>(conn, [this, use, code = RelayWire::foldCode(r.code)](Conn* conn, bool allowed) {
                     if (!allowed) return send(conn, {{"t", "link-failed"}});
                     share_->mayLookUp(conn->address,
                                       later<bool>(conn, [this, use, code](Conn* conn, bool ok) {
                                           if (!ok) return send(conn, {{"t", "link-failed"}});
                                           use(conn, code);
                                       }));
                 }));
}

void RelayServer::pushState(const QString& account, Conn* except) {
    for (Conn* c : byAccount_.value(account)) {
        if (c != except) sendState(c);
    }
    postToAccount(account, {{"op", "state"}, {"a", account}});
}

void RelayServer::moveConn(Conn* conn, const QString& account) {
    const QString old = conn->account;
    auto& mine = byAccount_[old];
    mine.removeAll(conn);
    if (mine.isEmpty()) byAccount_.remove(old);
    conn->account = account;
    byAccount_[account].append(conn);
    if (cluster_) publish(conn);
    // When the old code has been retired into the new account, its watchers now watch that account.
    if (store_.resolve(old) == account && old != account) {
        followRetired(old, account);
        if (cluster_) cluster_->retire(old, account);
    }
}

void RelayServer::followRetired(const QString& old, const QString& account) {
    const auto moved = watchers_.take(old);
    for (auto it = moved.begin(); it != moved.end(); ++it) {
        watchers_[account].insert(it.key(), it.value());
        it.key()->watching.insert(it.value(), account);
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
    if (applied) pushState(conn->account, conn);
}
