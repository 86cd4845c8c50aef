#pragma once

#include "relay/LocalShare.h"
#include "relay/RateLimit.h"
#include "relay/RelayCluster.h"
#include "relay/RelayConnection.h"
#include "relay/RelayRequest.h"
#include "relay/RelayStore.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// The relay: one WebSocket per install, authenticated by its id and key headers. It keeps presence,
// forwards visits between installs, issues link codes and applies shared progress to the accounts in
// its store. Everything runs on the thread of the event loop; no locks.
//
// With a cluster, this is one of several processes behind one address: installs on the others are
// known from the cluster's copy, and whatever concerns one of them (a knock, a visit's records, a
// state to push) is posted to its process. Steps that wait for Redis hold the install's later frames
// until they are done, so that each install is still answered in the order it asked.
class RelayServer : public QObject {
    Q_OBJECT
public:
    explicit RelayServer(RelayStore& store, RelayCluster* cluster = nullptr, QObject* parent = nullptr);
    ~RelayServer() override;

    // Starts listening; with `tls` the socket speaks wss only (through Qt's TLS sockets), else plain ws
    // through connections of our own, `proxied` when each starts with a load balancer's PROXY line.
    bool listen(const QHostAddress& host, quint16 port, const std::optional<QSslConfiguration>& tls,
                QString* error, bool proxied = false);
    quint16 port() const;
    // Says goodbye to every install (close code 1001) and stops listening.
    void shutdown();

    // For the control port: hands a message to the newest connection of the account behind `code`.
    bool deliver(const QString& code, const QJsonObject& message);
    // Marks every install of the account as the developer's, and tells those connected.
    bool setDev(const QString& code, bool on);
    QJsonObject dump() const;
    // Calls `done` once this process has heard everything the other processes had said before (at
    // once when it is the only one).
    void sync(std::function<void()> done);

    // Milliseconds of a monotonic clock; tests may replace it.
    std::function<qint64()> nowMs;

private:
    // Frames an install may send at once (then 60 a second).
    static constexpr int frameBurst = 120;

    struct Conn {
        RelayConnection* socket = nullptr;
        QString address; // ClientAddress::key of where it connects from
        QString install;
        QString account;
        QString lastOp;
        bool dev = false;
        QString owner;
        QString pet;
        bool open = false;
        // Codes this install asked presence for, by the account each leads to.
        QHash<QString, QString> watching;
        QSet<QString> sessions;
        RateLimit frames{frameBurst, 60};
        qint64 lastSeenMs = 0;
        quint64 serial = 0;
        // When it connected (ms since the epoch): the newest connection of an account is its face.
        qint64 since = 0;
        // Steps under way that answer later, and the frames that wait for them.
        int waiting = 0;
        bool draining = false;
        QList<QString> held;
    };
    using Peer = RelayCluster::Peer;
    // Per account: knocks (a burst, then one every ten seconds) and code look-ups (friend lists and
    // link codes: a burst, then one every two seconds).
    static constexpr double knockBurst = 6;
    static constexpr double knocksPerSecond = 0.1;
    static constexpr double lookupBurst = 20;
    static constexpr double lookupsPerSecond = 0.5;
    struct Session {
        // A member on another process is null here, and `remote` there.
        Conn* traveller = nullptr;
        Conn* host = nullptr;
        Peer remote;
        bool stranger = true;
        // Knocked at another process, not answered yet.
        bool pending = false;
    };
    // Who knocks, on this process or another.
    struct Caller {
        Conn* local = nullptr;
        Peer remote;
        QString account;
        bool dev = false;
    };
    // The newest connection of an account, here or on another process.
    struct Face {
        Conn* local = nullptr;
        std::optional<RelayCluster::Entry> remote;
        QString account;
        bool exists() const { return local || remote; }
    };

    void admit(RelayConnection* socket, const RelayListener::Upgrade& upgrade);
    // Serves the install once the store has answered (or closes the socket with the reason); null when
    // it was not admitted.
    Conn* admitted(RelayConnection* socket, const QString& id, const QString& address, RelayStore::Auth auth,
                   const RelayStore::Install& install, const QString& failure);
    void welcome(Conn* conn);
    void received(Conn* conn, const QString& frame);
    // Counts one frame of any kind against the install's frame limit; a flooding install is closed
    // (false).
    bool counted(Conn* conn);
    void handle(Conn* conn, const QString& frame);
    // A step that answers later: the install's next frames wait until `then` has run with the answer
    // (at once when the answer comes from inside the call). Nothing runs when the install has gone.
    template <typename T> std::function<void(T)> later(Conn* conn, std::function<void(Conn*, T)> then) {
        ++conn->waiting;
        return [this, serial = conn->serial, then = std::move(then)](T value) {
            Conn* c = bySerial_.value(serial);
            if (!c) return;
            --c->waiting;
            then(c, value);
            if (Conn* still = bySerial_.value(serial)) drain(still);
        };
    }
    void drain(Conn* conn);
    // Forgets the connection's install; the caller closes or drops the socket unless it said it is gone.
    void gone(Conn* conn);
    void sweep();
    // Hourly: stores when installs were last seen and removes accounts nobody would miss.
    void maintain();
    void touchSeen();
    void send(Conn* conn, const QJsonObject& message);

    void hello(Conn* conn, const RelayRequest& r);
    void friends(Conn* conn, const RelayRequest& r);
    void watch(Conn* conn, const RelayRequest& r);
    void unwatch(Conn* conn);
    void announce(const QString& account);
    // What a watcher of `code` is told of the account; `found`, when given, is what the store knows.
    QJsonObject presenceOf(const QString& account, const QString& code,
                           const std::optional<RelayStore::Found>& found = std::nullopt);
    Conn* newest(const QString& account) const;
    Face face(const QString& account) const;
    bool online(const QString& account) const;
    void followRetired(const QString& old, const QString& account);

    void knock(Conn* conn, const RelayRequest& r);
    // A knock at a friend code, once its account's knock limit allowed it.
    void knockCode(Conn* conn, const RelayRequest& r);
    void knockRandom(Conn* conn, const RelayRequest& r, QList<Face> candidates);
    // The host's side of a knock: opens the session and tells the host, or answers why not.
    QString answerKnock(Conn* host, const Caller& caller, const QString& session, VisitMessage record,
                        bool random, bool* stranger);
    void ring(Conn* conn, const RelayRequest& r, Conn* host, bool stranger);
    // Knocks at an install on another process; `refused` runs with the reason when it does not ring.
    void offer(Conn* conn, const RelayRequest& r, const Peer& host,
               const std::function<void(Conn*, const QString&)>& refused);
    // The answer to a knock posted elsewhere (or its time-out).
    void answered(const QString& session, const QJsonObject& answer);
    void message(Conn* conn, const RelayRequest& r);
    void bye(Conn* conn, const RelayRequest& r);
    // Tells the session's other member that `from` ended it, and forgets it.
    void closeFor(const QString& id, Conn* from);
    void endSession(const QString& id);
    bool blocks(const QString& host, const QString& caller);
    bool isFriend(Conn* host, const QString& caller);
    bool busy(const Conn* conn) const { return !conn->sessions.isEmpty(); }
    void refuse(Conn* conn, const QString& session, const QString& why);

    void linkCode(Conn* conn, int attempt = 0);
    void link(Conn* conn, const RelayRequest& r);
    void sync(Conn* conn, const RelayRequest& r);
    QJsonObject progress(const QString& account, const QString& ack);
    void sendState(Conn* conn);
    // Every connection of the account but `except` hears its new state, here and elsewhere.
    void pushState(const QString& account, Conn* except);
    void moveConn(Conn* conn, const QString& account);

    // The cluster's side: what this process tells the others, and what they post to it.
    Peer peerOf(const Conn* conn) const;
    void publish(const Conn* conn);
    void posted(const QJsonObject& message);
    void knocked(const QJsonObject& message);
    void nodeGone(const QString& node);
    // Posts to each other process that has a connection of the account.
    void postToAccount(const QString& account, const QJsonObject& message);

    RelayStore& store_;
    RelayCluster* cluster_;
    std::unique_ptr<LocalShare> local_;
    RelayShare* share_;
    std::unique_ptr<RelayListener> listener_;
    QTimer sweeper_;
    QTimer maintenance_;
    // Installs connected since the last maintenance (their last-seen time is stored then).
    QSet<QString> seen_;
    quint64 serial_ = 0;
    // Owns the connections.
    QHash<RelayConnection*, Conn*> bySocket_;
    QHash<quint64, Conn*> bySerial_;
    QHash<QString, Conn*> byInstall_;
    QHash<QString, QList<Conn*>> byAccount_;
    // Who watches an account's presence: connection to the code it asked about.
    QHash<QString, QHash<Conn*, QString>> watchers_;
    QHash<QString, Session> sessions_;
    // Knocks posted to other processes, by session: the knocker's continuation.
    struct Offer {
        quint64 number = 0;
        std::function<void(QJsonObject)> then;
    };
    QHash<QString, Offer> offers_;
    quint64 offerNumber_ = 0;
};
