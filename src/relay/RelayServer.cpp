#include "relay/RelayServer.h"

#include "relay/PlainListener.h"
#include "relay/QtRelayListener.h"
#include "relay/RelayLog.h"
#include "relay/WebSocketCodec.h"
#include "visits/RelayWire.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>

namespace {

// An install that sent nothing, not even a ping, for this long is gone.
constexpr qint64 idleLimitMs = 90'000;
constexpr int sweepEveryMs = 15'000;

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
    bySocket_.insert(socket, conn);
    byInstall_.insert(conn->install, conn);
    byAccount_[conn->account].append(conn);

    socket->onText = [this, conn](const QString& frame) { received(conn, frame); };
    // Counted against the frame limit like any other frame; it decodes to nothing.
    socket->onOversized = [this, conn] { received(conn, QString()); };
    socket->onAlive = [this, conn] { conn->lastSeenMs = nowMs(); };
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

void RelayServer::received(Conn* conn, const QString& frame) {
    conn->lastSeenMs = nowMs();
    if (!conn->frames.take(conn->lastSeenMs)) {
        qCInfo(lcRelay) << "closed a flooding install" << conn->install;
        RelayConnection* socket = conn->socket;
        gone(conn);
        socket->close(WebSocketCodec::closePolicy);
        return;
    }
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

QJsonObject RelayServer::presenceOf(const QString& account, const QString& code) {
    QString owner, pet;
    if (Conn* c = newest(account)) {
        owner = c->owner;
        pet = c->pet;
    } else {
        std::tie(owner, pet) = store_.names(account);
    }
    return {{"code", code},
            {"id", code},
            {"owner", owner},
            {"pet", pet},
            {"online", byAccount_.contains(account)}};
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

void RelayServer::friends(Conn* conn, const RelayRequest& r) {
    if (!limits(conn->account).lookups.take(nowMs())) return;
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
