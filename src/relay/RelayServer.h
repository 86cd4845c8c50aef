#pragma once

#include "relay/AddressLimits.h"
#include "relay/RateLimit.h"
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
class RelayServer : public QObject {
    Q_OBJECT
public:
    explicit RelayServer(RelayStore& store, QObject* parent = nullptr);
    ~RelayServer() override;

    // Starts listening; with `tls` the socket speaks wss only (through Qt's TLS sockets), else plain ws
    // through connections of our own.
    bool listen(const QHostAddress& host, quint16 port, const std::optional<QSslConfiguration>& tls,
                QString* error);
    quint16 port() const;
    // Says goodbye to every install (close code 1001) and stops listening.
    void shutdown();

    // For the control port: hands a message to the newest connection of the account behind `code`.
    bool deliver(const QString& code, const QJsonObject& message);
    // Marks every install of the account as the developer's, and tells those connected.
    bool setDev(const QString& code, bool on);
    QJsonObject dump() const;

    // Milliseconds of a monotonic clock; tests may replace it.
    std::function<qint64()> nowMs;

private:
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
        RateLimit frames{120, 60};
        qint64 lastSeenMs = 0;
        quint64 serial = 0;
    };
    struct Session {
        Conn* traveller = nullptr;
        Conn* host = nullptr;
        bool stranger = true;
    };
    struct LinkCode {
        QString account;
        qint64 expiresMs = 0;
    };
    struct AccountLimits {
        RateLimit knocks{6, 0.1};
        RateLimit lookups{20, 0.5};
    };

    void admit(RelayConnection* socket, const RelayListener::Upgrade& upgrade);
    void received(Conn* conn, const QString& frame);
    // Counts one frame of any kind against the install's frame limit; a flooding install is closed
    // (false).
    bool counted(Conn* conn);
    // Forgets the connection's install; the caller closes or drops the socket unless it said it is gone.
    void gone(Conn* conn);
    void sweep();
    // Hourly: stores when installs were last seen and removes accounts nobody would miss.
    void maintain();
    void touchSeen();
    void send(Conn* conn, const QJsonObject& message);

    void hello(Conn* conn, const RelayRequest& r);
    void friends(Conn* conn, const RelayRequest& r);
    void unwatch(Conn* conn);
    void announce(const QString& account);
    // What a watcher of `code` is told of the account; `found`, when given, is what the store knows.
    QJsonObject presenceOf(const QString& account, const QString& code,
                           const std::optional<RelayStore::Found>& found = std::nullopt);
    Conn* newest(const QString& account) const;

    void knock(Conn* conn, const RelayRequest& r);
    void message(Conn* conn, const RelayRequest& r);
    void bye(Conn* conn, const RelayRequest& r);
    void endSession(const QString& id);
    bool blocks(const QString& host, const QString& caller);
    bool isFriend(Conn* host, const QString& caller);
    bool busy(const Conn* conn) const { return !conn->sessions.isEmpty(); }
    void refuse(Conn* conn, const QString& session, const QString& why);

    void linkCode(Conn* conn);
    void link(Conn* conn, const RelayRequest& r);
    void sync(Conn* conn, const RelayRequest& r);
    QJsonObject progress(const QString& account, const QString& ack);
    void sendState(Conn* conn);
    void moveConn(Conn* conn, const QString& account);

    AccountLimits& limits(const QString& account) { return limits_[account]; }

    RelayStore& store_;
    std::unique_ptr<RelayListener> listener_;
    QTimer sweeper_;
    QTimer maintenance_;
    // Installs connected since the last maintenance (their last-seen time is stored then).
    QSet<QString> seen_;
    AddressLimits addressLimits_;
    quint64 serial_ = 0;
    // Owns the connections.
    QHash<RelayConnection*, Conn*> bySocket_;
    QHash<QString, Conn*> byInstall_;
    QHash<QString, QList<Conn*>> byAccount_;
    // Who watches an account's presence: connection to the code it asked about.
    QHash<QString, QHash<Conn*, QString>> watchers_;
    QHash<QString, Session> sessions_;
    QHash<QString, LinkCode> linkCodes_;
    QHash<QString, AccountLimits> limits_;
};
