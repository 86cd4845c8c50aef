#pragma once

#include "relay/RelayRequest.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

// The relay's accounts in a SQL database (SQLite by default; any Qt SQL driver with standard SQL).
// An account is one friend code with its shared progress; installs belong to one account and are
// bound to a salted hash of their key on first use. Every change is committed before it is answered.
class RelayStore {
public:
    struct Install {
        QString id;
        QString account; // the account's friend code
        QString lastOp;  // the last sync op applied for this install
        bool dev = false;
    };

    // Shared progress of one account.
    struct Totals {
        qint64 points = 0;
        qint64 earned = 0;
        QJsonObject counts;
        QStringList stickers;
        bool hat = false;
        QStringList friends;
        qint64 rev = 0;
    };

    // Refused: a known id with another key. Limited: a new install that `mayCreate` turned away.
    enum class Auth { Ok, Refused, Limited, Failed };

    // What a friend code leads to.
    struct Found {
        QString account;
        bool retired = false; // the code was retired into `account`
        QString owner;        // the names last announced
        QString pet;
        QString install; // the account's install seen last
    };

    RelayStore();
    ~RelayStore();
    RelayStore(const RelayStore&) = delete;
    RelayStore& operator=(const RelayStore&) = delete;

    // Opens the database and brings its schema up to date. `driver` is a Qt SQL driver name
    // ("QSQLITE", "QPSQL"); for SQLite `name` is the file, for others the database name, with
    // `options` as the driver's connect options.
    bool open(const QString& driver, const QString& name, const QString& options, QString* error);
    void close();

    // Makes friend codes for new accounts; answers a candidate, called again while it is taken.
    std::function<QString()> makeCode;

    // Finds the install or makes it with a new account (when `mayCreate`, asked only then, agrees); a
    // known id with another key is refused. When the store fails, `failure` says why (the database's
    // own words).
    Auth authenticate(const QString& id, const QString& key, Install* out, QString* failure = nullptr,
                      const std::function<bool()>& mayCreate = {});

    // The account a code names: its own, or the one a retired code was merged into. Look-alikes
    // (Z 2, S 5, B 8) count as one character.
    std::optional<QString> resolve(const QString& code, bool* retired = nullptr);
    std::optional<Found> lookUp(const QString& code);
    int installCount(const QString& account);
    Totals totals(const QString& account);

    // Applies a change set once per install: a repeat of the install's last op changes nothing.
    // False when the database failed (nothing applied).
    bool applySync(const QString& install, const QString& account, const QString& op,
                   const SyncChanges& changes, bool* applied);

    // Moves the install into `account`; its old account, when left without installs, is retired into
    // it. False when nothing changed.
    bool moveInstall(const QString& install, const QString& account);

    void addBlock(const QString& account, const QString& code);
    QStringList blocks(const QString& account);
    bool setDev(const QString& install, bool on);
    // The names last announced by any install of the account (owner, pet); lookUp() gives them.
    void setNames(const QString& account, const QString& owner, const QString& pet);
    // These accounts have had a friend: they are never removed for being away.
    void markBefriended(const QStringList& accounts);

    // The installs were connected at `nowSecs` (seconds since the epoch).
    bool touch(const QStringList& installs, qint64 nowSecs);
    // Removes at most `most` accounts nobody would miss: alone on one install, never linked, never a
    // friend of anyone, and not seen since `cutoffSecs`. Answers how many went.
    int prune(qint64 cutoffSecs, int most);

    // The version in table meta, or nothing with the reason (a failed read is never taken as 0).
    std::optional<int> schemaVersion(QString* error);

private:
    class Query;
    bool migrate(QString* error);
    QSqlDatabase db() const;
    // The statement for `sql`, prepared once on this connection and kept: on a database server each
    // statement prepared anew costs a round trip to prepare it and another to free it.
    Query statement(const QString& sql);

    QString connection_;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> statements_;
};
