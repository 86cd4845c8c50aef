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
#include <limits>

Q_LOGGING_CATEGORY(lcStore, "pemmet.relay.store")

namespace {

// Each step moves the schema up by one version; steps are never edited once shipped, only added.
// Plain SQL types so that other SQL servers can hold the same schema.
// Long statements run over several lines: their pieces join on purpose.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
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
    {
        // Codes are found under their folded form too (Z 2, S 5, B 8 as one), so that a code typed with
        // look-alikes still finds the account.
        "ALTER TABLE accounts ADD COLUMN folded VARCHAR(32) NOT NULL DEFAULT ''",
        "UPDATE accounts SET folded = REPLACE(REPLACE(REPLACE(code, 'Z', '2'), 'S', '5'), 'B', '8')",
        "CREATE INDEX accounts_folded ON accounts (folded)",
        "ALTER TABLE retired ADD COLUMN folded VARCHAR(32) NOT NULL DEFAULT ''",
        "UPDATE retired SET folded = REPLACE(REPLACE(REPLACE(code, 'Z', '2'), 'S', '5'), 'B', '8')",
        "CREATE INDEX retired_folded ON retired (folded)",
        // An account that ever had a friend (either way) is kept however long it is away; so is every
        // install seen within the last days (0: not seen since this column came, kept until it is).
        "ALTER TABLE accounts ADD COLUMN befriended INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE installs ADD COLUMN last_seen BIGINT NOT NULL DEFAULT 0",
    },
};
// NOLINTEND(bugprone-suspicious-missing-comma)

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
    for (const auto& v : array)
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
    QSqlError lastError() const { return q_.lastError(); }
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

std::optional<int> RelayStore::schemaVersion(QString* error) {
    QSqlQuery q(db());
    if (!q.exec("SELECT value FROM meta WHERE name = 'schema'")) {
        *error =
            QStringLiteral("cannot read the schema version from table meta: %1").arg(q.lastError().text());
        return std::nullopt;
    }
    if (!q.next()) {
        *error =
            QStringLiteral("table meta holds no schema version: the database is damaged or not a relay's");
        return std::nullopt;
    }
    bool number = false;
    const int version = q.value(0).toString().toInt(&number);
    if (!number || version < 0) {
        *error = QStringLiteral("table meta holds the schema version \"%1\", which is no version")
                     .arg(q.value(0).toString().left(32));
        return std::nullopt;
    }
    return version;
}

bool RelayStore::migrate(QString* error) {
    QSqlDatabase d = db();
    QSqlQuery q(d);
    const QStringList tables = d.tables();
    if (!tables.contains("meta")) {
        // Only an empty database is new; tables without the meta table are someone else's, or a
        // damaged relay's, and are never built over.
        if (!tables.isEmpty()) {
            *error = QStringLiteral("the database has tables but no table meta: not a relay's database, or "
                                    "damaged");
            return false;
        }
        if (!q.exec("CREATE TABLE meta (name VARCHAR(32) PRIMARY KEY, value VARCHAR(64) NOT NULL)") ||
            !q.exec("INSERT INTO meta (name, value) VALUES ('schema', '0')")) {
            *error = QStringLiteral("cannot make table meta: %1").arg(q.lastError().text());
            return false;
        }
    }
    const auto read = schemaVersion(error);
    if (!read) return false;
    const int current = *read;
    if (current > migrations.size()) {
        *error = QStringLiteral("the database's schema %1 is newer than this server's %2")
                     .arg(current)
                     .arg(migrations.size());
        return false;
    }
    for (int version = current; version < migrations.size(); ++version) {
        d.transaction();
        QString failed;
        for (const QString& statement : migrations[version]) {
            if (failed.isEmpty() && !q.exec(statement)) failed = q.lastError().text();
        }
        QSqlQuery bump(d);
        bump.prepare("UPDATE meta SET value = ? WHERE name = 'schema'");
        bump.addBindValue(QString::number(version + 1));
        if (failed.isEmpty() && !bump.exec()) failed = bump.lastError().text();
        if (failed.isEmpty() && !d.commit()) failed = d.lastError().text();
        if (!failed.isEmpty()) {
            *error = QStringLiteral("cannot move the schema to version %1: %2").arg(version + 1).arg(failed);
            d.rollback();
            return false;
        }
    }
    return true;
}

RelayStore::Auth RelayStore::authenticate(const QString& id, const QString& key, Install* out,
                                          QString* failure, const std::function<bool()>& mayCreate) {
    QString ignored;
    QString& why = failure ? *failure : ignored;
    QSqlDatabase d = db();
    Query q = statement("SELECT salt, key_hash, account, last_op, dev FROM installs WHERE id = ?");
    q.addBindValue(id);
    if (!run(q)) {
        why = q.lastError().text();
        return Auth::Failed;
    }
    if (q.next()) {
        if (!sameHash(keyHash(q.value(0).toString(), key), q.value(1).toString())) return Auth::Refused;
        *out = Install{id, q.value(2).toString(), q.value(3).toString(), q.value(4).toInt() != 0};
        return Auth::Ok;
    }

    // A new install: a fresh account under a code nobody has, bound to this key.
    if (mayCreate && !mayCreate()) return Auth::Limited;
    QString code;
    for (int attempt = 0; attempt < 50 && code.isEmpty(); ++attempt) {
        const QString candidate = makeCode ? makeCode() : QString();
        if (candidate.isEmpty() || resolve(candidate)) continue;
        code = candidate;
    }
    if (code.isEmpty()) {
        why = QStringLiteral("no free friend code found");
        return Auth::Failed;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString salt = randomHex(16);
    d.transaction();
    Query a = statement("INSERT INTO accounts (code, folded, created) VALUES (?, ?, ?)");
    a.addBindValue(code);
    a.addBindValue(RelayWire::foldCode(code));
    a.addBindValue(now);
    Query i = statement(
        "INSERT INTO installs (id, salt, key_hash, account, created, last_seen) VALUES (?, ?, ?, ?, ?, ?)");
    i.addBindValue(id);
    i.addBindValue(salt);
    i.addBindValue(keyHash(salt, key));
    i.addBindValue(code);
    i.addBindValue(now);
    i.addBindValue(now);
    if (!run(a))
        why = a.lastError().text();
    else if (!run(i))
        why = i.lastError().text();
    else if (!d.commit())
        why = d.lastError().text();
    if (!why.isEmpty()) {
        d.rollback();
        return Auth::Failed;
    }
    *out = Install{id, code, QString(), false};
    return Auth::Ok;
}

std::optional<RelayStore::Found> RelayStore::lookUp(const QString& code) {
    // The same three queries whether the code is anybody's or not, so that an unknown code is answered
    // no sooner than a known one. Of codes that differ only in look-alikes (made before those were kept
    // apart), the one closest to what was typed wins: the code as typed when there is one.
    const QString upper = code.toUpper();
    const QString folded = RelayWire::foldCode(upper);
    auto distance = [&](const QString& candidate) {
        int differ = 0;
        for (qsizetype i = 0; i < upper.size() && i < candidate.size(); ++i)
            differ += upper[i] != candidate[i];
        return differ;
    };
    std::optional<Found> found;
    int best = std::numeric_limits<int>::max();
    Query a = statement("SELECT code, owner, pet FROM accounts WHERE folded = ?");
    a.addBindValue(folded);
    if (run(a)) {
        while (a.next()) {
            const int d = distance(a.value(0).toString());
            if (d >= best) continue;
            best = d;
            found = Found{a.value(0).toString(), false, a.value(1).toString(), a.value(2).toString(), {}};
        }
    }
    Query r = statement("SELECT r.code, r.account, a.owner, a.pet FROM retired r JOIN accounts a ON "
                        "a.code = r.account WHERE r.folded = ?");
    r.addBindValue(folded);
    if (run(r)) {
        while (r.next()) {
            const int d = distance(r.value(0).toString());
            if (d >= best) continue;
            best = d;
            found = Found{r.value(1).toString(), true, r.value(2).toString(), r.value(3).toString(), {}};
        }
    }
    // The install last seen of the account: the id its pet goes by on a local network too.
    Query i =
        statement("SELECT id FROM installs WHERE account = ? ORDER BY last_seen DESC, created DESC LIMIT 1");
    i.addBindValue(found ? found->account : QString());
    if (run(i) && i.next() && found) found->install = i.value(0).toString();
    return found;
}

std::optional<QString> RelayStore::resolve(const QString& code, bool* retired) {
    if (retired) *retired = false;
    const auto found = lookUp(code);
    if (!found) return std::nullopt;
    if (retired) *retired = found->retired;
    return found->account;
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
            if (t.friends.contains(f) || t.friends.size() >= RelayWire::maxFriends) continue;
            // The account's own codes, its old ones too (an install linked into it), are never its friends.
            if (f == account || resolve(f) == account) continue;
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
        exec("INSERT INTO retired (code, folded, account) VALUES (?, ?, ?)",
             {old, RelayWire::foldCode(old), account});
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
    // A name left empty is stored empty: a null string would be bound as NULL, which the columns refuse.
    q.addBindValue(owner.isNull() ? QStringLiteral("") : owner);
    q.addBindValue(pet.isNull() ? QStringLiteral("") : pet);
    q.addBindValue(account);
    run(q);
}

bool RelayStore::setDev(const QString& install, bool on) {
    Query q = statement("UPDATE installs SET dev = ? WHERE id = ?");
    q.addBindValue(on ? 1 : 0);
    q.addBindValue(install);
    return run(q) && q.numRowsAffected() > 0;
}

void RelayStore::markBefriended(const QStringList& accounts) {
    if (accounts.isEmpty()) return;
    QStringList marks;
    for (qsizetype i = 0; i < accounts.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE accounts SET befriended = 1 WHERE befriended = 0 AND code IN (%1)")
                  .arg(marks.join(u',')));
    for (const QString& account : accounts)
        q.addBindValue(account);
    run(q);
}

bool RelayStore::touch(const QStringList& installs, qint64 nowSecs) {
    if (installs.isEmpty()) return true;
    QSqlDatabase d = db();
    d.transaction();
    QSqlQuery q(d);
    q.prepare("UPDATE installs SET last_seen = ? WHERE id = ?");
    bool ok = true;
    for (const QString& id : installs) {
        q.bindValue(0, nowSecs);
        q.bindValue(1, id);
        ok = ok && run(q);
    }
    if (ok && d.commit()) return true;
    d.rollback();
    return false;
}

int RelayStore::prune(qint64 cutoffSecs, int most) {
    QSqlDatabase d = db();
    // Alone (one install, nothing retired into it), never a friend either way, and every install
    // seen before the cut-off (never 0: not seen since that was counted).
    QSqlQuery q(d);
    q.prepare("SELECT a.code FROM accounts a WHERE a.befriended = 0 "
              "AND NOT EXISTS (SELECT 1 FROM retired r WHERE r.account = a.code) "
              "AND (SELECT COUNT(*) FROM installs i WHERE i.account = a.code) <= 1 "
              "AND NOT EXISTS (SELECT 1 FROM installs i WHERE i.account = a.code "
              "AND (i.last_seen = 0 OR i.last_seen >= ?))");
    q.addBindValue(cutoffSecs);
    QStringList gone;
    if (!run(q)) return 0;
    while (q.next() && gone.size() < most)
        gone << q.value(0).toString();
    q.finish();
    if (gone.isEmpty()) return 0;
    d.transaction();
    bool ok = true;
    for (const char* sql : {"DELETE FROM installs WHERE account = ?", "DELETE FROM blocks WHERE account = ?",
                            "DELETE FROM accounts WHERE code = ?"}) {
        QSqlQuery del(d);
        del.prepare(QLatin1String(sql));
        for (const QString& code : gone) {
            del.bindValue(0, code);
            ok = ok && run(del);
        }
    }
    if (ok && d.commit()) return int(gone.size());
    d.rollback();
    return 0;
}
