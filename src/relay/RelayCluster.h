#pragma once

#include "relay/RedisClient.h"
#include "relay/RelayShare.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// Several relay processes behind one address share what is not in the SQL store through one Redis
// server: which installs are connected to which process, messages from one process to another, link
// codes and the counters of the limits.
//
// Every process writes its connections into one Redis hash and announces each change on a channel all
// of them hear; each keeps a copy of the others' connections from those announcements (loaded whole
// when it joins), so that presence and the choice of a host need no round trip. A process hears its
// own messages on a channel of its own, which is also how the others tell it is alive: a process
// whose channel has no listener has died, and its connections are dropped from the copy and the hash.
class RelayCluster final : public RelayShare {
public:
    // A connection on some process.
    struct Peer {
        QString node;
        quint64 serial = 0;
        bool operator==(const Peer&) const = default;
        QString key() const { return node + u'/' + QString::number(serial); }
    };
    // What the processes know of each other's connections: kept small, as each process keeps one for
    // every install connected to the others. The names an install announced are in the SQL store.
    struct Entry {
        Peer at;
        bool open = false;
        // When it connected (ms since the epoch): the newest connection of an account is its face.
        qint64 since = 0;
    };

    RelayCluster();
    ~RelayCluster() override;

    // Connects to Redis, announces this process and loads the others' connections; waits (only here)
    // until that is done or has failed.
    bool join(const QString& host, quint16 port, QString* error);
    // Leaves cleanly: this process's connections are already withdrawn.
    void leave();
    const QString& node() const { return node_; }

    // This process's own connections, for the others.
    void publish(const QString& account, const Entry& entry);
    void withdraw(const Peer& at, const QString& account);
    // Records `at` as the install's connection; answers the one it replaces, if any.
    void claim(const QString& install, const Peer& at,
               const std::function<void(std::optional<Peer>)>& replaced);
    void release(const QString& install, const Peer& at);
    // An account's code was retired into another: its watchers everywhere follow.
    void retire(const QString& old, const QString& account);

    // One message to another process (heard through onMessage there).
    void post(const QString& node, const QJsonObject& message);
    // Calls `done` once a mark this process sends to all has come back to it: by then it has heard
    // every announcement Redis had before, and the others have heard every one this process made.
    void sync(const std::function<void()>& done);

    // The other processes' connections of an account, and of every account.
    QList<Entry> entries(const QString& account) const { return byAccount_.value(account); }
    const QHash<QString, QList<Entry>>& all() const { return byAccount_; }

    void take(const QString& bucket, double burst, double perSecond, std::function<void(bool)> done) override;
    void admitNew(const QString& address, std::function<void(bool)> done) override;
    void mayLookUp(const QString& address, std::function<void(bool)> done) override;
    void lookedUp(const QString& address, int unknown) override;
    void putLinkCode(const QString& code, const QString& account, qint64 lifeMs,
                     std::function<void(bool)> done) override;
    void useLinkCode(const QString& code, const QString& asker,
                     std::function<void(std::optional<QString>)> done) override;

    // An account's connections on other processes changed (presence may have).
    std::function<void(const QString& account)> onChanged;
    std::function<void(const QString& old, const QString& account)> onRetired;
    // A message another process posted to this one.
    std::function<void(const QJsonObject&)> onMessage;
    // A process died; its connections are already gone from the copy.
    std::function<void(const QString& node)> onNodeGone;
    // Redis is gone: this process cannot serve its share any more.
    std::function<void(const QString& why)> onLost;

private:
    void heard(const QByteArray& channel, const QByteArray& payload);
    void apply(const QJsonObject& event);
    void put(const QString& account, const Entry& entry);
    void drop(const Peer& at);
    void checkNodes();
    void buried(const QString& node);
    // Deletes the fields of a hash that `dead` picks (by field and value), a page at a time.
    void sweepHash(const QByteArray& key, const QByteArray& cursor,
                   const std::function<bool(const QByteArray&, const QByteArray&)>& dead);
    void lost(const QString& why);
    // One step on a token bucket in Redis: `need` tokens must be there, `cost` are taken (when they
    // were there, or always when `need` is 0, into debt down to -burst).
    void bucket(const QByteArray& key, double burst, double perSecond, double need, double cost,
                std::function<void(bool)> done);
    // Node names are shared by every entry of the node.
    QString intern(const QString& node);

    QString node_;
    RedisClient commands_;
    RedisClient listener_;
    QTimer liveness_;
    bool ready_ = false;
    bool checking_ = false;
    // Announcements heard before the snapshot was loaded, applied after it.
    QList<QJsonObject> early_;
    QHash<QString, QList<Entry>> byAccount_;
    QHash<Peer, QString> accountOf_;
    QSet<QString> nodes_;
    QHash<quint64, std::function<void()>> marks_;
    quint64 lastMark_ = 0;
};

inline size_t qHash(const RelayCluster::Peer& p, size_t seed = 0) {
    return qHashMulti(seed, p.node, p.serial);
}
