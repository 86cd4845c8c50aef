#include "relay/RelayCluster.h"

#include "relay/AddressLimits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <memory>

Q_LOGGING_CATEGORY(lcCluster, "pemmet.relay.cluster")

namespace {

// Every key and channel of ours starts with this, so one Redis server can hold other things too.
constexpr char prefix[] = "pemmet:";
// Connections of every process: "node/serial" -> the entry as JSON.
const QByteArray connsKey = QByteArray(prefix) + "conns";
// Which connection each install has: install id -> "node/serial".
const QByteArray claimsKey = QByteArray(prefix) + "at";
const QByteArray nodesKey = QByteArray(prefix) + "nodes";
const QByteArray everyoneChannel = QByteArray(prefix) + "all";
const QByteArray linkPrefix = QByteArray(prefix) + "link:";
const QByteArray linkOfPrefix = QByteArray(prefix) + "linkof:";
const QByteArray limitPrefix = QByteArray(prefix) + "limit:";

constexpr int joinTimeoutMs = 5'000;
// How often each process asks whether the others still listen.
constexpr int livenessEveryMs = 1'000;

// Each script runs whole inside Redis, so two processes never interleave their steps.
constexpr char claimScript[] = R"(
local old = redis.call('HGET', KEYS[1], ARGV[1])
redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
return old)";

constexpr char releaseScript[] = R"(
if redis.call('HGET', KEYS[1], ARGV[1]) == ARGV[2] then return redis.call('HDEL', KEYS[1], ARGV[1]) end
return 0)";

// A token bucket on Redis's own clock: the same arithmetic as RateLimit, shared by every process.
// ARGV: burst, per second, tokens needed, tokens taken (when there, or always when none are needed:
// then into debt down to -burst).
constexpr char bucketScript[] = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local burst, rate = tonumber(ARGV[1]), tonumber(ARGV[2])
local need, cost = tonumber(ARGV[3]), tonumber(ARGV[4])
local b = redis.call('HMGET', KEYS[1], 'tokens', 'at')
local tokens, at = tonumber(b[1]) or burst, tonumber(b[2]) or now
if now > at then tokens = math.min(burst, tokens + (now - at) / 1000 * rate) end
local ok = 0
if tokens >= need then ok = 1 end
if ok == 1 or need == 0 then tokens = math.max(-burst, tokens - cost) end
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'at', tostring(math.max(now, at)))
local full = 86400000
if rate > 0 then full = math.ceil(2 * burst / rate * 1000) + 1000 end
redis.call('PEXPIRE', KEYS[1], full)
return ok)";

// KEYS: the code's key, the account's key; ARGV: account, code, life in ms, the code keys' prefix.
constexpr char putLinkScript[] = R"(
if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end
local old = redis.call('GET', KEYS[2])
if old then redis.call('DEL', ARGV[4] .. old) end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[3])
redis.call('SET', KEYS[2], ARGV[2], 'PX', ARGV[3])
return 1)";

// KEYS: the code's key; ARGV: the asker's account, the code, the account keys' prefix.
constexpr char useLinkScript[] = R"(
local account = redis.call('GET', KEYS[1])
if not account then return false end
if account ~= ARGV[1] then
  redis.call('DEL', KEYS[1])
  local of = ARGV[3] .. account
  if redis.call('GET', of) == ARGV[2] then redis.call('DEL', of) end
end
return account)";

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray nodeChannel(const QString& node) {
    return QByteArray(prefix) + "node:" + node.toUtf8();
}

std::optional<RelayCluster::Peer> peerOf(const QString& key) {
    const qsizetype slash = key.lastIndexOf(u'/');
    bool ok = false;
    const quint64 serial = key.mid(slash + 1).toULongLong(&ok);
    if (slash <= 0 || !ok) return std::nullopt;
    return RelayCluster::Peer{key.left(slash), serial};
}

QJsonObject entryJson(const QString& account, const RelayCluster::Entry& e) {
    return {{"a", account}, {"d", e.open}, {"s", e.since}};
}

} // namespace

RelayCluster::RelayCluster() {
    // Random, so that a restarted process is never taken for the one that died.
    const quint64 id = QRandomGenerator::system()->generate64();
    node_ = QString::number(id, 36);
    liveness_.setInterval(livenessEveryMs);
    QObject::connect(&liveness_, &QTimer::timeout, [this] { checkNodes(); });
}

RelayCluster::~RelayCluster() = default;

bool RelayCluster::join(const QString& host, quint16 port, QString* error) {
    bool failed = false;
    auto fail = [&](const QString& why) {
        if (!failed) *error = QStringLiteral("Redis at %1:%2: %3").arg(host).arg(port).arg(why);
        failed = true;
    };
    commands_.onLost = listener_.onLost = [this, fail](const QString& why) {
        if (ready_)
            lost(why);
        else
            fail(why);
    };
    if (!commands_.connectTo(host, port, error) || !listener_.connectTo(host, port, error)) {
        *error = QStringLiteral("Redis at %1:%2: %3").arg(host).arg(port).arg(*error);
        return false;
    }
    listener_.subscribe(
        {everyoneChannel, nodeChannel(node_)},
        [this](const QByteArray& channel, const QByteArray& payload) { heard(channel, payload); },
        [this, fail] {
            // Listening first, then loading: whatever changes meanwhile is heard and applied after.
            commands_.command({"SADD", nodesKey, node_.toUtf8()});
            commands_.command({"HGETALL", connsKey}, [this, fail](const RedisClient::Reply& r) {
                if (r.type != RedisClient::Reply::Type::array) return fail(QString::fromUtf8(r.text));
                for (qsizetype i = 0; i + 1 < r.items.size(); i += 2) {
                    const auto at = peerOf(QString::fromUtf8(r.items[i].text));
                    const QJsonObject o = QJsonDocument::fromJson(r.items[i + 1].text).object();
                    if (!at || at->node == node_) continue;
                    put(o.value("a").toString(),
                        Entry{*at, o.value("d").toBool(), qint64(o.value("s").toDouble())});
                }
                ready_ = true;
                const auto early = std::exchange(early_, {});
                for (const QJsonObject& event : early)
                    apply(event);
            });
        });
    QDeadlineTimer deadline(joinTimeoutMs);
    while (!ready_ && !failed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // `fail` writes into this call's own variables: not to be called once it has returned. The first
    // of the two connections to go tells; the other then finds the process already leaving.
    commands_.onLost = listener_.onLost = [this](const QString& why) {
        if (ready_) lost(why);
    };
    if (!ready_) {
        if (!failed) fail(QStringLiteral("no answer"));
        return false;
    }
    liveness_.start();
    qCInfo(lcCluster) << "joined as" << node_ << "beside" << nodes_.size() << "other processes";
    return true;
}

void RelayCluster::leave() {
    liveness_.stop();
    if (ready_) commands_.command({"SREM", nodesKey, node_.toUtf8()});
}

void RelayCluster::lost(const QString& why) {
    ready_ = false;
    liveness_.stop();
    qCWarning(lcCluster) << "lost Redis:" << why;
    if (onLost) onLost(why);
}

QString RelayCluster::intern(const QString& node) {
    const auto it = nodes_.constFind(node);
    if (it != nodes_.constEnd()) return *it;
    nodes_.insert(node);
    return node;
}

void RelayCluster::heard(const QByteArray& channel, const QByteArray& payload) {
    const QJsonObject message = QJsonDocument::fromJson(payload).object();
    if (channel != everyoneChannel) {
        if (ready_ && onMessage) onMessage(message);
        return;
    }
    if (!ready_)
        early_.append(message);
    else
        apply(message);
}

void RelayCluster::apply(const QJsonObject& event) {
    const QString op = event.value("op").toString();
    if (op == QLatin1String("mark")) {
        if (event.value("node").toString() != node_) return;
        if (auto done = marks_.take(event.value("id").toString().toULongLong())) done();
        return;
    }
    if (op == QLatin1String("retired")) {
        if (onRetired) onRetired(event.value("old").toString(), event.value("a").toString());
        return;
    }
    const auto at = peerOf(event.value("at").toString());
    if (!at || at->node == node_) return;
    if (op == QLatin1String("up")) {
        put(event.value("a").toString(),
            Entry{*at, event.value("d").toBool(), qint64(event.value("s").toDouble())});
    } else if (op == QLatin1String("down")) {
        drop(*at);
    }
}

void RelayCluster::put(const QString& account, const Entry& given) {
    Entry entry = given;
    entry.at.node = intern(entry.at.node);
    const QString before = accountOf_.value(entry.at);
    if (!before.isEmpty() && before != account) drop(entry.at);
    auto list = byAccount_.find(account);
    if (list == byAccount_.end()) list = byAccount_.insert(account, {});
    auto it = std::find_if(list->begin(), list->end(), [&](const Entry& e) { return e.at == entry.at; });
    if (it != list->end())
        *it = entry;
    else
        list->append(entry);
    // The key's text, shared rather than copied.
    accountOf_.insert(entry.at, list.key());
    if (onChanged) onChanged(account);
}

void RelayCluster::drop(const Peer& at) {
    const QString account = accountOf_.take(at);
    if (account.isEmpty()) return;
    auto list = byAccount_.find(account);
    if (list != byAccount_.end()) {
        list->removeIf([&](const Entry& e) { return e.at == at; });
        if (list->isEmpty()) byAccount_.erase(list);
    }
    if (onChanged) onChanged(account);
}

void RelayCluster::publish(const QString& account, const Entry& entry) {
    const QString key = entry.at.key();
    commands_.command({"HSET", connsKey, key.toUtf8(), json(entryJson(account, entry))});
    QJsonObject event = entryJson(account, entry);
    event.insert("op", "up");
    event.insert("at", key);
    commands_.command({"PUBLISH", everyoneChannel, json(event)});
}

void RelayCluster::withdraw(const Peer& at, const QString& account) {
    const QString key = at.key();
    commands_.command({"HDEL", connsKey, key.toUtf8()});
    commands_.command({"PUBLISH", everyoneChannel, json({{"op", "down"}, {"at", key}, {"a", account}})});
}

void RelayCluster::claim(const QString& install, const Peer& at,
                         const std::function<void(std::optional<Peer>)>& replaced) {
    commands_.command({"EVAL", claimScript, "1", claimsKey, install.toUtf8(), at.key().toUtf8()},
                      [replaced](const RedisClient::Reply& r) {
                          replaced(r.type == RedisClient::Reply::Type::text
                                       ? peerOf(QString::fromUtf8(r.text))
                                       : std::nullopt);
                      });
}

void RelayCluster::release(const QString& install, const Peer& at) {
    commands_.command({"EVAL", releaseScript, "1", claimsKey, install.toUtf8(), at.key().toUtf8()});
}

void RelayCluster::retire(const QString& old, const QString& account) {
    commands_.command({"PUBLISH", everyoneChannel, json({{"op", "retired"}, {"old", old}, {"a", account}})});
}

void RelayCluster::post(const QString& node, const QJsonObject& message) {
    commands_.command({"PUBLISH", nodeChannel(node), json(message)}, [this](const RedisClient::Reply& r) {
        // Nobody listens there: that process has died; find out now rather than at the next round.
        if (r.type == RedisClient::Reply::Type::integer && r.integer == 0) checkNodes();
    });
}

void RelayCluster::sync(const std::function<void()>& done) {
    const quint64 id = ++lastMark_;
    marks_.insert(id, done);
    commands_.command(
        {"PUBLISH", everyoneChannel, json({{"op", "mark"}, {"node", node_}, {"id", QString::number(id)}})});
}

void RelayCluster::checkNodes() {
    if (checking_ || !ready_) return;
    checking_ = true;
    commands_.command({"SMEMBERS", nodesKey}, [this](const RedisClient::Reply& members) {
        QSet<QString> others = nodes_;
        for (const RedisClient::Reply& m : members.items)
            others.insert(QString::fromUtf8(m.text));
        others.remove(node_);
        if (others.isEmpty()) {
            checking_ = false;
            return;
        }
        QList<QByteArray> words{"PUBSUB", "NUMSUB"};
        for (const QString& n : std::as_const(others))
            words << nodeChannel(n);
        commands_.command(words, [this](const RedisClient::Reply& counts) {
            checking_ = false;
            const QByteArray channelPrefix = nodeChannel(QString());
            for (qsizetype i = 0; i + 1 < counts.items.size(); i += 2) {
                if (counts.items[i + 1].integer > 0) continue;
                buried(QString::fromUtf8(counts.items[i].text.mid(channelPrefix.size())));
            }
        });
    });
}

void RelayCluster::buried(const QString& node) {
    qCInfo(lcCluster) << "process" << node << "has gone";
    QList<Peer> gone;
    for (auto it = accountOf_.cbegin(); it != accountOf_.cend(); ++it) {
        if (it.key().node == node) gone << it.key();
    }
    for (const Peer& at : std::as_const(gone))
        drop(at);
    nodes_.remove(node);
    if (onNodeGone) onNodeGone(node);

    // The first process to notice clears the dead one's connections out of Redis.
    commands_.command({"SREM", nodesKey, node.toUtf8()}, [this, node](const RedisClient::Reply& r) {
        if (r.integer != 1) return;
        const QByteArray mine = node.toUtf8() + '/';
        sweepHash(connsKey, "0",
                  [mine](const QByteArray& field, const QByteArray&) { return field.startsWith(mine); });
        sweepHash(claimsKey, "0",
                  [mine](const QByteArray&, const QByteArray& value) { return value.startsWith(mine); });
    });
}

void RelayCluster::sweepHash(const QByteArray& key, const QByteArray& cursor,
                             const std::function<bool(const QByteArray&, const QByteArray&)>& dead) {
    commands_.command({"HSCAN", key, cursor, "COUNT", "1000"},
                      [this, key, dead](const RedisClient::Reply& page) {
                          if (page.items.size() != 2) return;
                          QList<QByteArray> del{"HDEL", key};
                          const auto& found = page.items[1].items;
                          for (qsizetype i = 0; i + 1 < found.size(); i += 2) {
                              if (dead(found[i].text, found[i + 1].text)) del << found[i].text;
                          }
                          if (del.size() > 2) commands_.command(del);
                          if (page.items[0].text != "0") sweepHash(key, page.items[0].text, dead);
                      });
}

void RelayCluster::bucket(const QByteArray& key, double burst, double perSecond, double need, double cost,
                          std::function<void(bool)> done) {
    commands_.command({"EVAL", bucketScript, "1", limitPrefix + key, QByteArray::number(burst),
                       QByteArray::number(perSecond), QByteArray::number(need), QByteArray::number(cost)},
                      [done = std::move(done)](const RedisClient::Reply& r) {
                          if (done) done(r.type == RedisClient::Reply::Type::integer && r.integer == 1);
                      });
}

void RelayCluster::take(const QString& bucketName, double burst, double perSecond,
                        std::function<void(bool)> done) {
    bucket(bucketName.toUtf8(), burst, perSecond, 1, 1, std::move(done));
}

void RelayCluster::admitNew(const QString& address, std::function<void(bool)> done) {
    bucket("installs:" + address.toUtf8(), AddressLimits::newInstallsAtOnce,
           AddressLimits::newInstallsPerHour / 3600, 1, 1, std::move(done));
}

void RelayCluster::mayLookUp(const QString& address, std::function<void(bool)> done) {
    bucket("unknown:" + address.toUtf8(), AddressLimits::unknownCodesAtOnce,
           AddressLimits::unknownCodesPerHour / 3600, 1, 0, std::move(done));
}

void RelayCluster::lookedUp(const QString& address, int unknown) {
    if (unknown <= 0) return;
    bucket("unknown:" + address.toUtf8(), AddressLimits::unknownCodesAtOnce,
           AddressLimits::unknownCodesPerHour / 3600, 0, unknown, {});
}

void RelayCluster::putLinkCode(const QString& code, const QString& account, qint64 lifeMs,
                               std::function<void(bool)> done) {
    commands_.command({"EVAL", putLinkScript, "2", linkPrefix + code.toUtf8(),
                       linkOfPrefix + account.toUtf8(), account.toUtf8(), code.toUtf8(),
                       QByteArray::number(lifeMs), linkPrefix},
                      [done](const RedisClient::Reply& r) { done(r.integer == 1); });
}

void RelayCluster::useLinkCode(const QString& code, const QString& asker,
                               std::function<void(std::optional<QString>)> done) {
    commands_.command(
        {"EVAL", useLinkScript, "1", linkPrefix + code.toUtf8(), asker.toUtf8(), code.toUtf8(), linkOfPrefix},
        [done](const RedisClient::Reply& r) {
            done(r.type == RedisClient::Reply::Type::text ? std::optional<QString>(QString::fromUtf8(r.text))
                                                          : std::nullopt);
        });
}
