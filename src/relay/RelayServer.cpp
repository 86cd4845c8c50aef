#include "relay/RelayServer.h"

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
    return true;
}

quint16 RelayServer::port() const {
    return listener_ ? listener_->port() : 0;
}

void RelayServer::shutdown() {
    if (listener_) listener_->close();
    sweeper_.stop();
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

    RelayStore::Install install;
    const auto auth = store_.authenticate(id, QString::fromUtf8(key), &install);
    if (auth != RelayStore::Auth::Ok) {
        // One line, and never the key: the id alone tells the operator which install it was.
        qCInfo(lcRelay) << (auth == RelayStore::Auth::Refused ? "refused a wrong key for" : "could not admit")
                        << id;
        // 1011: the server met a fault (the store failed) and cannot serve the install now.
        socket->close(auth == RelayStore::Auth::Refused ? WebSocketCodec::closePolicy : 1011);
        return;
    }

    // A second connection of the same install takes over from the first.
    if (Conn* old = byInstall_.value(id)) {
        RelayConnection* oldSocket = old->socket;
        gone(old);
        oldSocket->close(WebSocketCodec::closeNormal, "replaced");
    }

    auto* conn = new Conn;
    conn->socket = socket;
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
    byAccount_[conn->account].append(conn);

    socket->onText = [this, conn](const QString& frame) { received(conn, frame); };
    // Counted against the frame limit like any other frame; it decodes to nothing.
    socket->onOversized = [this, conn] { received(conn, QString()); };
    socket->onAlive = [this, conn] { conn->lastSeenMs = nowMs(); };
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

void RelayServer::received(Conn* conn, const QString& frame) {
    conn->lastSeenMs = nowMs();
    if (!conn->frames.take(conn->lastSeenMs)) {
        qCInfo(lcRelay) << "closed a flooding install" << conn->install;
        RelayConnection* socket = conn->socket;
        gone(conn);
        socket->close(WebSocketCodec::closePolicy);
        return;
    }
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

QJsonObject RelayServer::presenceOf(const QString& account, const QString& code) {
    QString owner, pet;
    const Face f = face(account);
    if (f.local) {
        owner = f.local->owner;
        pet = f.local->pet;
    } else {
        // Names on another process, or of the last time online: as the store keeps them.
        std::tie(owner, pet) = store_.names(account);
    }
    return {{"code", code}, {"id", code}, {"owner", owner}, {"pet", pet}, {"online", online(account)}};
}

void RelayServer::announce(const QString& account) {
    const auto watching = watchers_.value(account);
    for (auto it = watching.begin(); it != watching.end(); ++it) {
        QJsonObject p = presenceOf(account, it.value());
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
                     if (allowed) watch(conn, request);
                 }));
}

void RelayServer::watch(Conn* conn, const RelayRequest& r) {
    unwatch(conn);
    QJsonArray list;
    for (const QString& code : r.codes) {
        bool retired = false;
        const auto account = store_.resolve(code, &retired);
        if (!account) {
            list.append(QJsonObject{{"code", code}, {"unknown", true}});
            continue;
        }
        QJsonObject entry = presenceOf(*account, code);
        if (retired) entry.insert("retired", true);
        list.append(entry);
        if (*account == conn->account) continue;
        conn->watching.insert(code, *account);
        watchers_[*account].insert(conn, code);
    }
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
