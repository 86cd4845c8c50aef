// The relay's accounts in a real SQLite file, in this process: forgetting accounts nobody would miss,
// and codes made before look-alikes were kept apart.
#include "relay/RelayStore.h"
#include "relay/FriendCodes.h"
#include "visits/RelayWire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString key(40, u'k');

class RelayStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.makeCode = FriendCodes::make;
        QString error;
        ASSERT_TRUE(store.open("QSQLITE", file(), {}, &error)) << error.toStdString();
    }
    QString file() const { return dir.path() + "/relay.sqlite"; }
    QString account(const QString& install) {
        RelayStore::Install i;
        EXPECT_EQ(store.authenticate(install, key, &i), RelayStore::Auth::Ok);
        return i.account;
    }

    QTemporaryDir dir;
    RelayStore store;
};

} // namespace

TEST_F(RelayStoreTest, RemovesOnlyAccountsAloneNeverFriendsAndAwayThirtyDays) {
    const QString lonely = account("lonely"), recent = account("recent"), befriended = account("befriended"),
                  theirFriend = account("their-friend"), linked = account("linked"),
                  joiner = account("joiner");
    ASSERT_TRUE(store.moveInstall("joiner", linked)); // its old code is retired into the linked account
    store.markBefriended({befriended, theirFriend});
    const qint64 now = QDateTime::currentSecsSinceEpoch(), day = 86400;
    ASSERT_TRUE(store.touch({"lonely", "befriended", "their-friend", "linked", "joiner"}, now - 31 * day));
    ASSERT_TRUE(store.touch({"recent"}, now - 29 * day));

    EXPECT_EQ(store.prune(now - 30 * day, 1000), 1);
    EXPECT_FALSE(store.resolve(lonely));
    for (const QString& kept : {recent, befriended, theirFriend, linked, joiner})
        EXPECT_TRUE(store.resolve(kept)) << kept.toStdString();
    // Back after all: a new account under a new code, as for any new install.
    RelayStore::Install back;
    ASSERT_EQ(store.authenticate("lonely", key, &back), RelayStore::Auth::Ok);
    EXPECT_NE(back.account, lonely);
    EXPECT_EQ(store.prune(now - 30 * day, 1000), 0) << "seen just now";
}

TEST_F(RelayStoreTest, NewInstallsWaitForTheirAddressButKnownOnesComeIn) {
    account("known");
    RelayStore::Install i;
    int asked = 0;
    const auto no = [&] { return ++asked, false; };
    EXPECT_EQ(store.authenticate("known", key, &i, nullptr, no), RelayStore::Auth::Ok);
    EXPECT_EQ(asked, 0) << "asked only for a new install";
    EXPECT_EQ(store.authenticate("newcomer", key, &i, nullptr, no), RelayStore::Auth::Limited);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(store.authenticate("newcomer", key, &i, nullptr, [] { return true; }), RelayStore::Auth::Ok);
}

// A database of the first schema, with codes of the old alphabet that mixed Z/2, S/5 and B/8: after
// the move to the current schema each is found as it stands and as its look-alikes, and nobody is
// forgotten for having no time of last sight.
TEST(RelayStoreOld, CodesMadeBeforeTheLookAlikesWereKeptApartStillLead) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/old.sqlite";
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "old");
        d.setDatabaseName(file);
        ASSERT_TRUE(d.open());
        QSqlQuery q(d);
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray("salt") + key.toUtf8(), QCryptographicHash::Sha256).toHex());
        for (const QString& sql :
             {QStringLiteral("CREATE TABLE meta (name VARCHAR(32) PRIMARY KEY, value VARCHAR(64) NOT NULL)"),
              QStringLiteral("INSERT INTO meta (name, value) VALUES ('schema', '1')"),
              QStringLiteral(
                  "CREATE TABLE accounts (code VARCHAR(32) PRIMARY KEY, points BIGINT NOT NULL DEFAULT "
                  "0, earned BIGINT NOT NULL DEFAULT 0, counts TEXT NOT NULL DEFAULT '{}', stickers "
                  "TEXT NOT NULL DEFAULT '[]', hat INTEGER NOT NULL DEFAULT 0, friends TEXT NOT NULL "
                  "DEFAULT '[]', rev BIGINT NOT NULL DEFAULT 0, owner VARCHAR(64) NOT NULL DEFAULT '', "
                  "pet VARCHAR(64) NOT NULL DEFAULT '', created BIGINT NOT NULL)"),
              QStringLiteral(
                  "CREATE TABLE installs (id VARCHAR(64) PRIMARY KEY, salt VARCHAR(32) NOT NULL, "
                  "key_hash VARCHAR(64) NOT NULL, account VARCHAR(32) NOT NULL, last_op VARCHAR(64) "
                  "NOT NULL DEFAULT '', dev INTEGER NOT NULL DEFAULT 0, created BIGINT NOT NULL)"),
              QStringLiteral("CREATE INDEX installs_account ON installs (account)"),
              QStringLiteral(
                  "CREATE TABLE retired (code VARCHAR(32) PRIMARY KEY, account VARCHAR(32) NOT NULL)"),
              QStringLiteral("CREATE TABLE blocks (account VARCHAR(32) NOT NULL, code VARCHAR(32) NOT NULL, "
                             "PRIMARY KEY (account, code))"),
              QStringLiteral("INSERT INTO accounts (code, pet, created) VALUES ('OTTER-4ZSB', 'Gerald', 1)"),
              QStringLiteral("INSERT INTO accounts (code, pet, created) VALUES ('OTTER-42SB', 'Pip', 1)"),
              QStringLiteral("INSERT INTO retired (code, account) VALUES ('FOX-9BZS', 'OTTER-4ZSB')"),
              QStringLiteral("INSERT INTO installs (id, salt, key_hash, account, created) VALUES ('old', "
                             "'salt', '%1', 'OTTER-4ZSB', 1)")
                  .arg(hash),
              QStringLiteral("INSERT INTO installs (id, salt, key_hash, account, created) VALUES ('older', "
                             "'salt', '%1', 'OTTER-42SB', 1)")
                  .arg(hash)})
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        d.close();
    }
    QSqlDatabase::removeDatabase("old");

    RelayStore store;
    QString error;
    ASSERT_TRUE(store.open("QSQLITE", file, {}, &error)) << error.toStdString();
    EXPECT_EQ(store.schemaVersion(&error), 2);
    RelayStore::Install install;
    ASSERT_EQ(store.authenticate("old", key, &install), RelayStore::Auth::Ok);
    EXPECT_EQ(install.account, "OTTER-4ZSB");

    struct Case {
        QString asked;
        QString account;
        bool retired;
    };
    const QList<Case> cases{{"OTTER-4ZSB", "OTTER-4ZSB", false},
                            {"OTTER-42SB", "OTTER-42SB", false}, // typed exactly, the other is not taken
                            {"OTTER-4Z58", "OTTER-4ZSB", false},
                            {"FOX-9BZS", "OTTER-4ZSB", true},
                            {"FOX-9825", "OTTER-4ZSB", true}};
    for (const Case& c : cases) {
        const auto found = store.lookUp(c.asked);
        ASSERT_TRUE(found) << c.asked.toStdString();
        EXPECT_EQ(found->account, c.account) << c.asked.toStdString();
        EXPECT_EQ(found->retired, c.retired) << c.asked.toStdString();
    }
    EXPECT_EQ(store.lookUp("OTTER-4Z58")->pet, "Gerald");
    EXPECT_EQ(store.lookUp("OTTER-4ZSB")->install, "old");
    EXPECT_FALSE(store.lookUp("OTTER-4ZS9"));
    EXPECT_EQ(store.prune(QDateTime::currentSecsSinceEpoch(), 1000), 0) << "never seen since: kept";
}
