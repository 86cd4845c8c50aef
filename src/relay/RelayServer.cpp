#include "relay/RelayServer.h"

#include "relay/ClientAddress.h"
#include "relay/PlainListener.h"
#include "relay/QtRelayListener.h"
#include "relay/RelayLog.h"
#include "relay/WebSocketCodec.h"
#include "visits/RelayWire.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>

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

RelayServer::RelayServer(RelayStore& store, RelayCluster* cluster, QObject* parent)
    : QObject(parent)
    , store_(store)
    , cluster_(cluster) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    nowMs = [clock] { return clock->elapsed(); };
    sweeper_.setInterval(sweepEveryMs);
    connect(&sweeper_, &QTimer::timeout, this, &RelayServer::sweep);
    if (cluster_) {
        share_ = cluster_;
        cluster_->onChanged = [this](const QString& account) { announce(account); };
        cluster_->onRetired = [this](const QString& old, const QString& account) {
            followRetired(old, account);
        };
        cluster_->onMessage = [this](const QJsonObject& message) { posted(message); };
        cluster_->onNodeGone = [this](const QString& node) { nodeGone(node); };
    } else {
        local_ = std::make_unique<LocalShare>([this] { return nowMs(); });
        share_ = local_.get();
    }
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
                         QString* error, bool proxied) {
    if (tls) {
        listener_ = std::make_unique<QtRelayListener>(*tls);
    } else {
        auto plain = std::make_unique<PlainListener>();
        plain->setProxied(proxied);
        listener_ = std::move(plain);
    }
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
    // A new install is made only once its address may make one, which may take a word with the others.
    const auto auth =
        store_.authenticate(id, QString::fromUtf8(key), &install, &failure, [] { return false; });
    if (auth != RelayStore::Auth::Limited) {
        admitted(socket, id, address, auth, install, failure);
        return;
    }

    // What the install sends meanwhile (its hello comes at once) waits, as does its end.
    struct Waiting {
        QStringList frames;
        bool gone = false;
    };
    auto waiting = std::make_shared<Waiting>();
    socket->onText = [waiting](const QString& frame) {
        // More than the frame limit lets through at once would close it anyway.
        if (waiting->frames.size() < frameBurst) waiting->frames << frame;
    };
    socket->onGone = [waiting] { waiting->gone = true; };
    share_->admitNew(address, [this, socket, id, key, address, waiting](bool allowed) {
        if (waiting->gone) return;
        socket->onText = nullptr;
        socket->onGone = nullptr;
        RelayStore::Install install;
        QString failure;
        const auto auth =
            allowed ? store_.authenticate(id, QString::fromUtf8(key), &install, &failure, [] { return true; })
                    : RelayStore::Auth::Limited;
        Conn* conn = admitted(socket, id, address, auth, install, failure);
        const quint64 serial = conn ? conn->serial : 0;
        for (const QString& frame : std::as_const(waiting->frames)) {
            if (Conn* c = bySerial_.value(serial)) received(c, frame);
        }
    });
}

RelayServer::Conn* RelayServer::admitted(RelayConnection* socket, const QString& id, const QString& address,
                                         RelayStore::Auth auth, const RelayStore::Install& install,
                                         const QString& failure) {
    switch (auth) {
    case RelayStore::Auth::Ok:
        break;
    case RelayStore::Auth::Refused:
        // One line, and never the key: the id alone tells the operator which install it was.
        qCInfo(lcRelay) << "refused a wrong key for" << id;
        socket->close(WebSocketCodec::closePolicy);
        return nullptr;
    case RelayStore::Auth::Limited:
        socket->close(WebSocketCodec::closePolicy, "too many new installs from this address");
        return nullptr;
    case RelayStore::Auth::Failed:
        qCWarning(lcRelay).noquote() << "could not admit" << id << "because the store failed:" << failure;
        // 1011: the server met a fault (the store failed) and cannot serve the install now.
        socket->close(1011);
        return nullptr;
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
    conn->since = QDateTime::currentMSecsSinceEpoch();
    bySocket_.insert(socket, conn);
    bySerial_.insert(conn->serial, conn);
    byInstall_.insert(conn->install, conn);
    seen_.insert(conn->install);
    byAccount_[conn->account].append(conn);

    socket->onText = [this, conn](const QString& frame) { received(conn, frame); };
    // Oversized messages, binary ones and control frames (pings are answered by the socket itself)
    // count against the frame limit like text does.
    socket->onOversized = [this, conn] { counted(conn); };
    socket->onAlive = [this, conn] { counted(conn); };
    socket->onGone = [this, conn] { gone(conn); };

    if (cluster_) {
        publish(conn);
        // ... and on another process too: the one there is told it was replaced.
        cluster_->claim(conn->install, peerOf(conn), [this](std::optional<Peer> old) {
            if (old && old->node != cluster_->node())
                cluster_->post(old->node, {{"op", "replace"}, {"serial", QString::number(old->serial)}});
        });
    }
    welcome(conn);
    return conn;
}

void RelayServer::welcome(Conn* conn) {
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
    if (conn->waiting > 0 || conn->draining)
        conn->held.append(frame);
    else
        handle(conn, frame);
}

void RelayServer::drain(Conn* conn) {
    if (conn->draining) return;
    conn->draining = true;
    const quint64 serial = conn->serial;
    while (conn->waiting == 0 && !conn->held.isEmpty()) {
        handle(conn, conn->held.takeFirst());
        conn = bySerial_.value(serial);
        if (!conn) return;
    }
    conn->draining = false;
}

void RelayServer::handle(Conn* conn, const QString& frame) {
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
    for (const QString& id : ids)
        closeFor(id, conn);
    unwatch(conn);
    bySocket_.remove(conn->socket);
    bySerial_.remove(conn->serial);
    byInstall_.remove(conn->install);
    auto& mine = byAccount_[conn->account];
    mine.removeAll(conn);
    const QString account = conn->account;
    if (mine.isEmpty()) byAccount_.remove(account);
    if (cluster_) {
        cluster_->withdraw(peerOf(conn), account);
        cluster_->release(conn->install, peerOf(conn));
    }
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
    if (local_) local_->sweep();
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
    if (cluster_) publish(conn);
    announce(conn->account);
}

RelayServer::Conn* RelayServer::newest(const QString& account) const {
    Conn* best = nullptr;
    for (Conn* c : byAccount_.value(account)) {
        if (!best || std::pair(c->since, c->serial) > std::pair(best->since, best->serial)) best = c;
    }
    return best;
}

RelayServer::Face RelayServer::face(const QString& account) const {
    Face f;
    f.local = newest(account);
    if (!cluster_) return f;
    for (const RelayCluster::Entry& e : cluster_->entries(account)) {
        const qint64 best = f.remote ? f.remote->since : f.local ? f.local->since : -1;
        if (e.since > best) {
            f.remote = e;
            f.local = nullptr;
        }
    }
    return f;
}

bool RelayServer::online(const QString& account) const {
    return byAccount_.contains(account) || (cluster_ && !cluster_->entries(account).isEmpty());
}

QJsonObject RelayServer::presenceOf(const QString& account, const QString& code,
                                    const std::optional<RelayStore::Found>& found) {
    // The id is the install's own (the one its pet goes by on a local network too), so that a friend
    // who is also nearby is seen as one pet.
    QString owner, pet, id;
    if (Conn* c = face(account).local) {
        owner = c->owner;
        pet = c->pet;
        id = c->install;
    } else if (const auto f = found ? found : store_.lookUp(account)) {
        // On another process, or offline: as the store keeps them.
        owner = f->owner;
        pet = f->pet;
        id = f->install;
    }
    return {{"code", code},
            {"id", id.isEmpty() ? code : id},
            {"owner", owner},
            {"pet", pet},
            {"online", online(account)}};
}

void RelayServer::announce(const QString& account) {
    const auto watching = watchers_.value(account);
    if (watching.isEmpty()) return;
    // Asked of the store once, whoever watches.
    const auto stored = face(account).local ? std::nullopt : store_.lookUp(account);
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

void RelayServer::friends(Conn* conn, const RelayRequest& request) {
    share_->take("lookups:" + conn->account, lookupBurst, lookupsPerSecond,
                 later<bool>(conn, [this, request](Conn* conn, bool allowed) {
                     if (!allowed) return;
                     share_->mayLookUp(conn->address, later<bool>(conn, [this, request](Conn* conn, bool ok) {
                                           if (ok) watch(conn, request);
                                       }));
                 }));
}

void RelayServer::watch(Conn* conn, const RelayRequest& r) {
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
    if (unknown > 0) share_->lookedUp(conn->address, unknown);
    if (!befriended.isEmpty()) store_.markBefriended(befriended << conn->account);
    send(conn, {{"t", "friends"}, {"list", list}});
}

bool RelayServer::deliver(const QString& code, const QJsonObject& message) {
    const auto account = store_.resolve(code);
    const Face f = account ? face(*account) : Face();
    if (f.local) send(f.local, message);
    if (f.remote) {
        cluster_->post(
            f.remote->at.node,
            {{"op", "deliver"}, {"serial", QString::number(f.remote->at.serial)}, {"frame", message}});
    }
    return f.exists();
}

bool RelayServer::setDev(const QString& code, bool on) {
    const auto account = store_.resolve(code);
    if (!account) return false;
    for (Conn* c : byAccount_.value(*account)) {
        store_.setDev(c->install, on);
        c->dev = on;
        send(c, {{"t", "dev"}, {"on", on}});
    }
    postToAccount(*account, {{"op", "dev"}, {"a", *account}, {"on", on}});
    return online(*account);
}

void RelayServer::sync(std::function<void()> done) {
    if (cluster_)
        cluster_->sync(std::move(done));
    else
        done();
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
    QJsonObject out{{"connections", int(bySocket_.size())},
                    {"sessions", int(sessions_.size())},
                    {"linkCodes", local_ ? local_->linkCodeCount() : 0},
                    {"online", online}};
    if (cluster_) out.insert("node", cluster_->node());
    return out;
}
