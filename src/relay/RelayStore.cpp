#include "relay/RelayStore.h"

#include "visits/RelayWire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>

Q_LOGGING_CATEGORY(lcStore, "pemmet.relay.store")

namespace {

// Each step moves the schema up by one version; steps are never edited once shipped, only added.
// Plain SQL types so that other SQL servers can hold the same schema.
const QList<QStringList> migrations{
    {
        "CREATE TABLE accounts (code VARCHAR(32) PRIMARY KEY, points BIGINT NOT NULL DEFAULT 0, "
        "earned BIGINT NOT NULL DEFAULT 0, counts TEXT NOT NULL DEFAULT '{}', stickers TEXT NOT NULL DEFAULT "
        "'[]', "
        "hat INTEGER NOT NULL DEFAULT 0, friends TEXT NOT NULL DEFAULT '[]', rev BIGINT NOT NULL DEFAULT 0, "
        "owner VARCHAR(64) NOT NULL DEFAULT '', pet VARCHAR(64) NOT NULL DEFAULT '', created BIGINT NOT "
        "NULL)",
        "CREATE TABLE installs (id VARCHAR(64) PRIMARY KEY, salt VARCHAR(32) NOT NULL, "
        "key_hash VARCHAR(64) NOT NULL, account VARCHAR(32) NOT NULL, last_op VARCHAR(64) NOT NULL DEFAULT "
        "'', "
        "dev INTEGER NOT NULL DEFAULT 0, created BIGINT NOT NULL)",
        "CREATE INDEX installs_account ON installs (account)",
        "CREATE TABLE retired (code VARCHAR(32) PRIMARY KEY, account VARCHAR(32) NOT NULL)",
        "CREATE TABLE blocks (account VARCHAR(32) NOT NULL, code VARCHAR(32) NOT NULL, "
        "PRIMARY KEY (account, code))",
    },
};

// Counters and stickers an account keeps at most, so one account cannot grow without bound.
constexpr int maxAccountCounters = 200;
constexpr int maxAccountStickers = 200;
// Tries at a change set while other processes keep changing the same account.
constexpr int maxSyncAttempts = 20;

QString keyHash(const QString& salt, const QString& key) {
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + key).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Compares every character, so the time taken does not tell how much of a hash matched.
bool sameHash(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    ushort diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a[i].unicode() ^ b[i].unicode();
    return diff == 0;
}

QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
}

QJsonObject objectOf(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}
QJsonArray arrayOf(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).array();
}
QString jsonText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
QString jsonText(const QStringList& l) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(l)).toJson(QJsonDocument::Compact));
}

QStringList stringsOf(const QJsonArray& array) {
    QStringList out;
    for (const QJsonValue& v : array)
        out << v.toString();
    return out;
}

bool run(QSqlQuery& q) {
    if (q.exec()) return true;
    qCWarning(lcStore) << "query failed:" << q.lastError().text();
    return false;
}

} // namespace

// One use of a kept statement: its rows are let go when the use ends, so that no read stays open
// between requests (in SQLite an open read would hold back the write-ahead log).
class RelayStore::Query {
public:
    explicit Query(QSqlQuery& q)
        : q_(q) {}
    ~Query() { q_.finish(); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void addBindValue(const QVariant& value) { q_.addBindValue(value); }
    bool next() { return q_.next(); }
    QVariant value(int i) const { return q_.value(i); }
    int numRowsAffected() const { return q_.numRowsAffected(); }
    operator QSqlQuery&() { return q_; }

private:
    QSqlQuery& q_;
};

RelayStore::Query RelayStore::statement(const QString& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        auto q = std::make_unique<QSqlQuery>(db());
        // A statement that does not prepare fails when run, with the reason in the log.
        q->prepare(sql);
        it = statements_.emplace(sql, std::move(q)).first;
    }
    return Query(*it->second);
}

RelayStore::RelayStore()
    : connection_(QStringLiteral("relay-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

RelayStore::~RelayStore() {
    close();
}

QSqlDatabase RelayStore::db() const {
    return QSqlDatabase::database(connection_, false);
}

bool RelayStore::open(const QString& driver, const QString& name, const QString& options, QString* error) {
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(driver, connection_);
        if (!d.isValid()) {
            *error = QStringLiteral("database driver %1 is not available").arg(driver);
            return false;
        }
        d.setDatabaseName(name);
        if (!options.isEmpty()) d.setConnectOptions(options);
        if (!d.open()) {
            *error = d.lastError().text();
            return false;
        }
        if (driver == QLatin1String("QSQLITE")) {
            // Committed changes survive a crash; readers do not wait for the writer.
            QSqlQuery q(d);
            q.exec("PRAGMA journal_mode=WAL");
            q.exec("PRAGMA synchronous=FULL");
            q.exec("PRAGMA busy_timeout=5000");
        }
    }
    return migrate(error);
}

void RelayStore::close() {
    statements_.clear();
    if (!QSqlDatabase::contains(connection_)) return;
    {
        QSqlDatabase d = db();
        if (d.isOpen()) d.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

int RelayStore::schemaVersion() {
    QSqlQuery q(db());
    if (!q.exec("SELECT value FROM meta WHERE name = 'schema'") || !q.next()) return 0;
    return q.value(0).toInt();
}

bool RelayStore::migrate(QString* error) {
    QSqlDatabase d = db();
    QSqlQuery q(d);
    if (!d.tables().contains("meta")) {
        if (!q.exec("CREATE TABLE meta (name VARCHAR(32) PRIMARY KEY, value VARCHAR(64) NOT NULL)") ||
            !q.exec("INSERT INTO meta (name, value) VALUES ('schema', '0')")) {
            *error = q.lastError().text();
            return false;
        }
    }
    const int current = schemaVersion();
    if (current > migrations.size()) {
        *error = QStringLiteral("the database's schema %1 is newer than this server's %2")
                     .arg(current)
                     .arg(migrations.size());
        return false;
    }
    for (int version = current; version < migrations.size(); ++version) {
        d.transaction();
        bool ok = true;
        for (const QString& statement : migrations[version])
            ok = ok && q.exec(statement);
        QSqlQuery bump(d);
        bump.prepare("UPDATE meta SET value = ? WHERE name = 'schema'");
        bump.addBindValue(QString::number(version + 1));
        ok = ok && bump.exec();
        if (!ok || !d.commit()) {
            *error = q.lastError().text();
            d.rollback();
            return false;
        }
    }
    return true;
}

RelayStore::Auth RelayStore::authenticate(const QString& id, const QString& key, Install* out) {
    QSqlDatabase d = db();
    Query q = statement("SELECT salt, key_hash, account, last_op, dev FROM installs WHERE id = ?");
    q.addBindValue(id);
    if (!run(q)) return Auth::Failed;
    if (q.next()) {
        if (!sameHash(keyHash(q.value(0).toString(), key), q.value(1).toString())) return Auth::Refused;
        *out = Install{id, q.value(2).toString(), q.value(3).toString(), q.value(4).toInt() != 0};
        return Auth::Ok;
    }

    // A new install: a fresh account under a code nobody has, bound to this key.
    QString code;
    for (int attempt = 0; attempt < 50 && code.isEmpty(); ++attempt) {
        const QString candidate = makeCode ? makeCode() : QString();
        if (candidate.isEmpty() || resolve(candidate)) continue;
        code = candidate;
    }
    if (code.isEmpty()) return Auth::Failed;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString salt = randomHex(16);
    d.transaction();
    Query a = statement("INSERT INTO accounts (code, created) VALUES (?, ?)");
    a.addBindValue(code);
    a.addBindValue(now);
    Query i = statement("INSERT INTO installs (id, salt, key_hash, account, created) VALUES (?, ?, ?, ?, ?)");
    i.addBindValue(id);
    i.addBindValue(salt);
    i.addBindValue(keyHash(salt, key));
    i.addBindValue(code);
    i.addBindValue(now);
    if (!run(a) || !run(i) || !d.commit()) {
        d.rollback();
        return Auth::Failed;
    }
    *out = Install{id, code, QString(), false};
    return Auth::Ok;
}

std::optional<QString> RelayStore::resolve(const QString& code, bool* retired) {
    if (retired) *retired = false;
    Query q = statement("SELECT code FROM accounts WHERE code = ?");
    q.addBindValue(code);
    if (run(q) && q.next()) return q.value(0).toString();
    Query r = statement("SELECT account FROM retired WHERE code = ?");
    r.addBindValue(code);
    if (run(r) && r.next()) {
        if (retired) *retired = true;
        return r.value(0).toString();
    }
    return std::nullopt;
}

int RelayStore::installCount(const QString& account) {
    Query q = statement("SELECT COUNT(*) FROM installs WHERE account = ?");
    q.addBindValue(account);
    return run(q) && q.next() ? q.value(0).toInt() : 0;
}

RelayStore::Totals RelayStore::totals(const QString& account) {
    Totals t;
    Query q =
        statement("SELECT points, earned, counts, stickers, hat, friends, rev FROM accounts WHERE code = ?");
    q.addBindValue(account);
    if (!run(q) || !q.next()) return t;
    t.points = q.value(0).toLongLong();
    t.earned = q.value(1).toLongLong();
    t.counts = objectOf(q.value(2).toString());
    t.stickers = stringsOf(arrayOf(q.value(3).toString()));
    t.hat = q.value(4).toInt() != 0;
    t.friends = stringsOf(arrayOf(q.value(5).toString()));
    t.rev = q.value(6).toLongLong();
    return t;
}

bool RelayStore::applySync(const QString& install, const QString& account, const QString& op,
                           const SyncChanges& c, bool* applied) {
    *applied = false;
    QSqlDatabase d = db();
    // Several relay processes may change one account at once: a change is written only over the
    // revision it was worked out from, and worked out again when another came first.
    for (int attempt = 0; attempt < maxSyncAttempts; ++attempt) {
        Query last = statement("SELECT last_op FROM installs WHERE id = ? AND account = ?");
        last.addBindValue(install);
        last.addBindValue(account);
        if (!run(last) || !last.next()) return false;
        if (last.value(0).toString() == op) return true; // a re-sent change set: already counted once

        Totals t = totals(account);
        const qint64 rev = t.rev;
        // Points never go below zero: a deficit stays with the install that spent it.
        t.points = std::max<qint64>(0, RelayWire::saturatingAdd(t.points, c.points));
        t.earned = RelayWire::saturatingAdd(t.earned, c.earned);
        for (auto it = c.counts.begin(); it != c.counts.end(); ++it) {
            if (!t.counts.contains(it.key()) && t.counts.size() >= maxAccountCounters) continue;
            const qint64 now = RelayWire::wholeNumber(t.counts.value(it.key())).value_or(0);
            t.counts.insert(it.key(), RelayWire::saturatingAdd(now, it.value()));
        }
        for (const QString& s : c.stickers) {
            if (!t.stickers.contains(s) && t.stickers.size() < maxAccountStickers) t.stickers << s;
        }
        std::sort(t.stickers.begin(), t.stickers.end());
        t.hat = t.hat || c.hat;
        for (const QString& f : c.friendsAdd) {
            if (f != account && !t.friends.contains(f) && t.friends.size() < RelayWire::maxFriends)
                t.friends << f;
        }
        for (const QString& f : c.friendsRemove)
            t.friends.removeAll(f);

        d.transaction();
        Query a = statement(
            "UPDATE accounts SET points = ?, earned = ?, counts = ?, stickers = ?, hat = ?, friends = ?, "
            "rev = rev + 1 WHERE code = ? AND rev = ?");
        a.addBindValue(t.points);
        a.addBindValue(t.earned);
        a.addBindValue(jsonText(t.counts));
        a.addBindValue(jsonText(t.stickers));
        a.addBindValue(t.hat ? 1 : 0);
        a.addBindValue(jsonText(t.friends));
        a.addBindValue(account);
        a.addBindValue(rev);
        if (!run(a)) {
            d.rollback();
            return false;
        }
        if (a.numRowsAffected() != 1) {
            d.rollback();
            continue;
        }
        Query i = statement("UPDATE installs SET last_op = ? WHERE id = ?");
        i.addBindValue(op);
        i.addBindValue(install);
        if (!run(i) || !d.commit()) {
            d.rollback();
            return false;
        }
        *applied = true;
        return true;
    }
    qCWarning(lcStore) << "an account changed under every attempt to apply a change set";
    return false;
}

bool RelayStore::moveInstall(const QString& install, const QString& account) {
    QSqlDatabase d = db();
    Query q = statement("SELECT account FROM installs WHERE id = ?");
    q.addBindValue(install);
    if (!run(q) || !q.next()) return false;
    const QString old = q.value(0).toString();
    if (old == account) return false;

    d.transaction();
    bool ok = true;
    auto exec = [&](const QString& sql, const QVariantList& values) {
        if (!ok) return;
        Query s = statement(sql);
        for (const QVariant& v : values)
            s.addBindValue(v);
        ok = run(s);
    };
    // A fresh op history: the install's next change set counts towards its new account.
    exec("UPDATE installs SET account = ?, last_op = '' WHERE id = ?", {account, install});
    if (ok && installCount(old) == 0) {
        // Nobody is left on the old code: it and every code retired into it now lead to `account`.
        exec("UPDATE retired SET account = ? WHERE account = ?", {account, old});
        exec("INSERT INTO retired (code, account) VALUES (?, ?)", {old, account});
        exec("INSERT INTO blocks (account, code) SELECT ?, code FROM blocks b WHERE b.account = ? AND NOT "
             "EXISTS "
             "(SELECT 1 FROM blocks c WHERE c.account = ? AND c.code = b.code)",
             {account, old, account});
        exec("DELETE FROM blocks WHERE account = ?", {old});
        exec("DELETE FROM accounts WHERE code = ?", {old});
    }
    if (!ok || !d.commit()) {
        d.rollback();
        return false;
    }
    return true;
}

void RelayStore::addBlock(const QString& account, const QString& code) {
    if (blocks(account).contains(code)) return;
    Query q = statement("INSERT INTO blocks (account, code) VALUES (?, ?)");
    q.addBindValue(account);
    q.addBindValue(code);
    run(q);
}

QStringList RelayStore::blocks(const QString& account) {
    QStringList out;
    Query q = statement("SELECT code FROM blocks WHERE account = ?");
    q.addBindValue(account);
    if (!run(q)) return out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void RelayStore::setNames(const QString& account, const QString& owner, const QString& pet) {
    Query q = statement("UPDATE accounts SET owner = ?, pet = ? WHERE code = ?");
    q.addBindValue(owner);
    q.addBindValue(pet);
    q.addBindValue(account);
    run(q);
}

std::pair<QString, QString> RelayStore::names(const QString& account) {
    Query q = statement("SELECT owner, pet FROM accounts WHERE code = ?");
    q.addBindValue(account);
    if (!run(q) || !q.next()) return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

bool RelayStore::setDev(const QString& install, bool on) {
    Query q = statement("UPDATE installs SET dev = ? WHERE id = ?");
    q.addBindValue(on ? 1 : 0);
    q.addBindValue(install);
    return run(q) && q.numRowsAffected() > 0;
}
