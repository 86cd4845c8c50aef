#include "relay/RelayServer.h"

#include "relay/ClientAddress.h"
#include "relay/PlainListener.h"
#include "relay/QtRelayListener.h"
#include "relay/WebSocketCodec.h"
#include "visits/RelayWire.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcRelay, "pemmet.relay")

namespace {

// An install that sent nothing, not even a ping, for this long is gone.
constexpr qint64 idleLimitMs = 90'000;
constexpr int sweepEveryMs = 15'000;
constexpr int maintainEveryMs = 3'600'000;
// Accounts nobody would miss are removed after this long away.
constexpr qint64 forgetAfterSecs = 30 * 24 * 3600;
// At most this many at a time, so that the server's loop is not held up long.
constexpr int pruneAtOnce = 1000;

bool validKey(const QByteArray& key) {
    return key.size() >= 32 && key.size() <= 256;
}

} // namespace

RelayServer::RelayServer(RelayStore& store, QObject* parent)
    : QObject(parent)
    , store_(store) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    nowMs = [clock] { return clock->elapsed(); };
    sweeper_.setInterval(sweepEveryMs);
    connect(&sweeper_, &QTimer::timeout, this, &RelayServer::sweep);
    maintenance_.setInterval(maintainEveryMs);
    connect(&maintenance_, &QTimer::timeout, this, &RelayServer::maintain);
}

RelayServer::~RelayServer() {
    for (Conn* conn : std::as_const(bySocket_)) {
        conn->socket->abort();
        delete conn;
    }
}

bool RelayServer::listen(const QHostAddress& host, quint16 port, const std::optional<QSslConfiguration>& tls,
                         QString* error) {
    if (tls)
        listener_ = std::make_unique<QtRelayListener>(*tls);
    else
        listener_ = std::make_unique<PlainListener>();
    listener_->onConnection = [this](RelayConnection* socket, const RelayListener::Upgrade& upgrade) {
        admit(socket, upgrade);
    };
    if (!listener_->listen(host, port, error)) return false;
    sweeper_.start();
    maintenance_.start();
    QTimer::singleShot(0, this, &RelayServer::maintain);
    return true;
}

quint16 RelayServer::port() const {
    return listener_ ? listener_->port() : 0;
}

void RelayServer::shutdown() {
    if (listener_) listener_->close();
    sweeper_.stop();
    maintenance_.stop();
    touchSeen();
    const auto all = bySocket_.values();
    for (Conn* conn : all) {
        RelayConnection* socket = conn->socket;
        gone(conn);
        socket->close(WebSocketCodec::closeGoingAway);
    }
}

void RelayServer::admit(RelayConnection* socket, const RelayListener::Upgrade& upgrade) {
    const QString id = QString::fromUtf8(upgrade.id);
    const QByteArray& key = upgrade.key;
    if (upgrade.path != QLatin1String(RelayWire::path) || !RelayWire::isToken(id) || !validKey(key)) {
        socket->close(WebSocketCodec::closePolicy);
        return;
    }

    const QString address = ClientAddress::key(upgrade.peer, upgrade.forwardedFor);
    RelayStore::Install install;
    QString failure;
    const auto auth = store_.authenticate(id, QString::fromUtf8(key), &install, &failure,
                                          [&] { return addressLimits_.admitNew(address, nowMs()); });
    switch (auth) {
    case RelayStore::Auth::Ok:
        break;
    case RelayStore::Auth::Refused:
        // One line, and never the key: the id alone tells the operator which install it was.
        qCInfo(lcRelay) << "refused a wrong key for" << id;
        return socket->close(WebSocketCodec::closePolicy);
    case RelayStore::Auth::Limited:
        return socket->close(WebSocketCodec::closePolicy, "too many new installs from this address");
    case RelayStore::Auth::Failed:
        qCWarning(lcRelay).noquote() << "could not admit" << id << "because the store failed:" << failure;
        // 1011: the server met a fault (the store failed) and cannot serve the install now.
        return socket->close(1011);
    }

    // A second connection of the same install takes over from the first, which is told why: a copy of
    // the install elsewhere then stays away instead of taking it back.
    if (Conn* old = byInstall_.value(id)) {
        qCInfo(lcRelay) << "a new connection of" << id << "replaced the one before";
        RelayConnection* oldSocket = old->socket;
        gone(old);
        oldSocket->close(WebSocketCodec::closeNormal, RelayWire::replacedReason);
    }

    auto* conn = new Conn;
    conn->socket = socket;
    conn->address = address;
    conn->install = install.id;
    conn->account = install.account;
    conn->lastOp = install.lastOp;
    conn->dev = install.dev;
    conn->lastSeenMs = nowMs();
    conn->serial = ++serial_;
    bySocket_.insert(socket, conn);
    byInstall_.insert(conn->install, conn);
    seen_.insert(conn->install);
    byAccount_[conn->account].append(conn);

    socket->onText = [this, conn](const QString& frame) { received(conn, frame); };
    // Oversized messages, binary ones and control frames (pings are answered by the socket itself)
    // count against the frame limit like text does.
    socket->onOversized = [this, conn] { counted(conn); };
    socket->onAlive = [this, conn] { counted(conn); };
    socket->onGone = [this, conn] { gone(conn); };

    QJsonObject welcome = progress(conn->account, conn->lastOp);
    QJsonObject state = welcome;
    for (const char* top : {"code", "rev", "ack", "linked"})
        state.remove(top);
    welcome = QJsonObject{{"t", "welcome"},
                          {"code", conn->account},
                          {"syncProtocol", RelayWire::syncProtocol},
                          {"dev", conn->dev},
                          {"state", state},
                          {"rev", welcome.value("rev")},
                          {"ack", welcome.value("ack")},
                          {"linked", welcome.value("linked")}};
    send(conn, welcome);
    announce(conn->account);
}

void RelayServer::send(Conn* conn, const QJsonObject& message) {
    conn->socket->sendText(RelayWire::writeFrame(message));
}

bool RelayServer::counted(Conn* conn) {
    conn->lastSeenMs = nowMs();
    if (conn->frames.take(conn->lastSeenMs)) return true;
    qCInfo(lcRelay) << "closed a flooding install" << conn->install;
    RelayConnection* socket = conn->socket;
    gone(conn);
    socket->close(WebSocketCodec::closePolicy);
    return false;
}

void RelayServer::received(Conn* conn, const QString& frame) {
    if (!counted(conn)) return;
    const auto r = RelayRequest::decode(frame);
    if (!r) return;
    using Kind = RelayRequest::Kind;
    switch (r->kind) {
    case Kind::Ping:
        conn->socket->sendText(QStringLiteral("pong"));
        break;
    case Kind::Hello:
        hello(conn, *r);
        break;
    case Kind::Block:
        store_.addBlock(conn->account, r->code);
        break;
    case Kind::Friends:
        friends(conn, *r);
        break;
    case Kind::Knock:
        knock(conn, *r);
        break;
    case Kind::Msg:
        message(conn, *r);
        break;
    case Kind::Bye:
        bye(conn, *r);
        break;
    case Kind::Dropped:
        break;
    case Kind::LinkCode:
        linkCode(conn);
        break;
    case Kind::Link:
        link(conn, *r);
        break;
    case Kind::Sync:
        sync(conn, *r);
        break;
    }
}

void RelayServer::gone(Conn* conn) {
    if (!bySocket_.contains(conn->socket)) return;
    const auto ids = conn->sessions.values();
    for (const QString& id : ids) {
        const Session s = sessions_.value(id);
        Conn* other = s.traveller == conn ? s.host : s.traveller;
        endSession(id);
        if (other) send(other, {{"t", "closed"}, {"session", id}});
    }
    unwatch(conn);
    bySocket_.remove(conn->socket);
    byInstall_.remove(conn->install);
    auto& mine = byAccount_[conn->account];
    mine.removeAll(conn);
    const QString account = conn->account;
    if (mine.isEmpty()) byAccount_.remove(account);
    // The socket frees itself: it has either said it is gone, or is closed or dropped by the caller
    // next, after which it calls nothing more.
    delete conn;
    announce(account);
}

void RelayServer::sweep() {
    const qint64 now = nowMs();
    const auto all = bySocket_.values();
    for (Conn* conn : all) {
        if (now - conn->lastSeenMs <= idleLimitMs) continue;
        RelayConnection* socket = conn->socket;
        gone(conn);
        socket->abort();
    }
    for (auto it = linkCodes_.begin(); it != linkCodes_.end();) {
        it = it->expiresMs < now ? linkCodes_.erase(it) : std::next(it);
    }
    addressLimits_.forgetIdle(now);
}

void RelayServer::touchSeen() {
    // Those connected now count as seen now, as do those who came and went since the last time.
    for (const Conn* conn : std::as_const(bySocket_))
        seen_.insert(conn->install);
    if (store_.touch(seen_.values(), QDateTime::currentSecsSinceEpoch()))
        seen_.clear();
    else
        qCWarning(lcRelay) << "could not store when installs were last seen; trying again in an hour";
}

void RelayServer::maintain() {
    touchSeen();
    const int removed = store_.prune(QDateTime::currentSecsSinceEpoch() - forgetAfterSecs, pruneAtOnce);
    if (removed > 0)
        qCInfo(lcRelay) << "removed" << removed
                        << "accounts that were alone, never a friend and away 30 days";
}

void RelayServer::hello(Conn* conn, const RelayRequest& r) {
    conn->owner = r.owner;
    conn->pet = r.pet;
    conn->open = r.open;
    store_.setNames(conn->account, r.owner, r.pet);
    announce(conn->account);
}

RelayServer::Conn* RelayServer::newest(const QString& account) const {
    Conn* best = nullptr;
    for (Conn* c : byAccount_.value(account)) {
        if (!best || c->serial > best->serial) best = c;
    }
    return best;
}

QJsonObject RelayServer::presenceOf(const QString& account, const QString& code,
                                    const std::optional<RelayStore::Found>& found) {
    // The id is the install's own (the one its pet goes by on a local network too), so that a friend
    // who is also nearby is seen as one pet.
    QString owner, pet, id;
    if (Conn* c = newest(account)) {
        owner = c->owner;
        pet = c->pet;
        id = c->install;
    } else if (const auto f = found ? found : store_.lookUp(account)) {
        owner = f->owner;
        pet = f->pet;
        id = f->install;
    }
    return {{"code", code},
            {"id", id.isEmpty() ? code : id},
            {"owner", owner},
            {"pet", pet},
            {"online", byAccount_.contains(account)}};
}

void RelayServer::announce(const QString& account) {
    const auto watching = watchers_.value(account);
    if (watching.isEmpty()) return;
    // Asked of the store once, whoever watches.
    const auto stored = byAccount_.contains(account) ? std::nullopt : store_.lookUp(account);
    for (auto it = watching.begin(); it != watching.end(); ++it) {
        QJsonObject p = presenceOf(account, it.value(), stored);
        p.insert("t", "presence");
        send(it.key(), p);
    }
}

void RelayServer::unwatch(Conn* conn) {
    for (auto it = conn->watching.begin(); it != conn->watching.end(); ++it) {
        auto w = watchers_.find(it.value());
        if (w == watchers_.end()) continue;
        w->remove(conn);
        if (w->isEmpty()) watchers_.erase(w);
    }
    conn->watching.clear();
}

void RelayServer::friends(Conn* conn, const RelayRequest& r) {
    const qint64 now = nowMs();
    if (!limits(conn->account).lookups.take(now) || !addressLimits_.mayLookUp(conn->address, now)) return;
    unwatch(conn);
    QJsonArray list;
    int unknown = 0;
    QStringList befriended;
    for (const QString& code : r.codes) {
        const auto found = store_.lookUp(code);
        if (!found) {
            ++unknown;
            list.append(QJsonObject{{"code", code}, {"unknown", true}});
            continue;
        }
        QJsonObject entry = presenceOf(found->account, code, found);
        if (found->retired) entry.insert("retired", true);
        list.append(entry);
        if (found->account == conn->account) continue;
        befriended << found->account;
        conn->watching.insert(code, found->account);
        watchers_[found->account].insert(conn, code);
    }
    addressLimits_.lookedUp(conn->address, unknown, now);
    if (!befriended.isEmpty()) store_.markBefriended(befriended << conn->account);
    send(conn, {{"t", "friends"}, {"list", list}});
}

bool RelayServer::deliver(const QString& code, const QJsonObject& message) {
    const auto account = store_.resolve(code);
    Conn* conn = account ? newest(*account) : nullptr;
    if (!conn) return false;
    send(conn, message);
    return true;
}

bool RelayServer::setDev(const QString& code, bool on) {
    const auto account = store_.resolve(code);
    if (!account) return false;
    for (Conn* c : byAccount_.value(*account)) {
        store_.setDev(c->install, on);
        c->dev = on;
        send(c, {{"t", "dev"}, {"on", on}});
    }
    return byAccount_.contains(*account);
}

QJsonObject RelayServer::dump() const {
    QJsonArray online;
    for (auto it = byAccount_.begin(); it != byAccount_.end(); ++it) {
        for (const Conn* c : it.value()) {
            online.append(QJsonObject{{"code", it.key()},
                                      {"owner", c->owner},
                                      {"pet", c->pet},
                                      {"open", c->open},
                                      {"dev", c->dev},
                                      {"sessions", int(c->sessions.size())},
                                      {"watching", QJsonArray::fromStringList(c->watching.keys())}});
        }
    }
    return {{"connections", int(bySocket_.size())},
            {"sessions", int(sessions_.size())},
            {"linkCodes", int(linkCodes_.size())},
            {"online", online}};
}
