#include "visits/SharedProgress.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One install's values and its shared-progress bookkeeping in a settings file of its own.
struct Install {
    Install() {
        SharedProgress::Local l;
        l.points = [this] { return points; };
        l.setPoints = [this](qint64 p) { points = p; };
        l.earned = [this] { return earned; };
        l.setEarned = [this](qint64 e) { earned = e; };
        l.counts = [this] { return counts; };
        l.setCounts = [this](const QMap<QString, qint64>& c) { counts = c; };
        l.stickers = [this] { return stickers; };
        l.adoptStickers = [this](const QStringList& ids) {
            adopted = ids;
            return true;
        };
        l.ownsHat = [this] { return hat; };
        l.giveHat = [this] { hat = true; };
        l.friendCodes = [this] { return friends; };
        l.adoptFriends = [this](const QStringList& codes) { adoptedFriends = codes; };
        progress = std::make_unique<SharedProgress>(store, l);
    }
    QJsonObject push() {
        const auto set = progress->push();
        return set ? set->first : QJsonObject();
    }
    QString pendingId() const {
        return store.object("syncPending").value_or(QJsonObject()).value("id").toString();
    }
    // Acknowledges the pending change set with these totals.
    void ack(QJsonObject state) {
        state.insert("ack", pendingId());
        progress->apply(state);
    }

    QTemporaryDir dir;
    Defaults store{dir.path() + "/defaults.json"};
    qint64 points = 0;
    qint64 earned = 0;
    QMap<QString, qint64> counts;
    QStringList stickers;
    QStringList adopted;
    bool hat = false;
    QStringList friends;
    QStringList adoptedFriends;
    std::unique_ptr<SharedProgress> progress;
};

} // namespace

TEST(SharedProgress, SendsSpendingAndMergesTotalsWithWhatIsUnsent) {
    Install i;
    i.store.set({{"syncPoints", 100}, {"syncSeeded", true}});
    i.points = 70; // he spent 30
    EXPECT_EQ(i.push(), (QJsonObject{{"points", -30}}));
    const QString op = i.pendingId();
    EXPECT_EQ(i.push(), (QJsonObject{{"points", -30}})) << "sent again unchanged until acknowledged";
    EXPECT_EQ(i.pendingId(), op);

    // Meanwhile he earns 5; the acknowledgement reports 70.
    i.points = 75;
    i.ack({{"points", 70}});
    EXPECT_EQ(i.points, 75);
    EXPECT_EQ(i.store.intOr("syncPoints", 0), 70);
    EXPECT_FALSE(i.store.contains("syncPending"));
    EXPECT_EQ(i.push(), (QJsonObject{{"points", 5}}));
}

TEST(SharedProgress, KeepsADeficitTheTotalCannotCoverAsACarry) {
    // He spent 50 here while another install spent all but 10 of the shared points.
    Install i;
    i.store.set({{"syncPoints", 50}, {"syncSeeded", true}});
    i.points = 0;
    i.progress->apply({{"points", 10}});
    EXPECT_EQ(i.points, 0);
    EXPECT_EQ(i.store.intOr("syncPointsCarry", 0), -40);
    EXPECT_EQ(i.push().value("points").toInteger(), -50) << "the carry goes out with the next change set";
}

TEST(SharedProgress, CutsChangeSetsToTheirLimits) {
    Install i;
    i.store.set("syncSeeded", true);
    for (int k = 0; k < 25; ++k)
        i.counts.insert(QStringLiteral("c%1").arg(k, 2, 10, QChar('0')), 3);
    i.counts.insert("has space", 9);
    i.counts.insert(QString(25, u'x'), 9);
    for (int k = 0; k < 30; ++k)
        i.stickers << QStringLiteral("s%1").arg(k, 2, 10, QChar('0'));
    i.points = 50'000'000;
    i.earned = 20'000'000;
    i.hat = true;
    const QJsonObject d = i.push();
    EXPECT_EQ(d.value("points").toInteger(), 10'000'000);
    EXPECT_EQ(d.value("earned").toInteger(), 10'000'000);
    const QJsonObject counts = d.value("counts").toObject();
    EXPECT_EQ(counts.size(), 20);
    EXPECT_TRUE(counts.contains("c00"));
    EXPECT_TRUE(counts.contains("c19"));
    EXPECT_FALSE(counts.contains("c20"));
    EXPECT_FALSE(counts.contains("has space"));
    const QJsonArray stickers = d.value("stickers").toArray();
    EXPECT_EQ(stickers.size(), 20);
    EXPECT_EQ(stickers.first().toString(), "s00");
    EXPECT_EQ(stickers.last().toString(), "s19");
    EXPECT_EQ(d.value("hat"), QJsonValue(true));

    // The rest goes in the next change set, once the totals have moved the bases.
    QJsonObject totals;
    for (const QString& key : counts.keys())
        totals.insert(key, 3);
    i.ack({{"counts", totals}, {"stickers", stickers}, {"hat", true}});
    const QJsonObject next = i.push();
    EXPECT_EQ(next.value("counts").toObject().keys(), (QStringList{"c20", "c21", "c22", "c23", "c24"}));
    EXPECT_EQ(next.value("stickers").toArray().size(), 10);
    EXPECT_FALSE(next.contains("hat"));
}

TEST(SharedProgress, SeedsTheFriendListFirstAndIgnoresOlderRevisions) {
    Install i;
    i.friends = {"FOX-1000"};
    EXPECT_EQ(i.push(), (QJsonObject{{"friendsAdd", QJsonArray{"FOX-1000"}}}));
    // Before the first acknowledgement, the shared friend list is not adopted.
    i.progress->apply({{"code", "OWN-1234"}, {"rev", 5}, {"friends", QJsonArray{"HARE-2000"}}});
    EXPECT_TRUE(i.adoptedFriends.isEmpty());
    // An acknowledgement without a recorded change set still seeds.
    i.store.set("syncPending", QJsonObject{{"id", "op-1"}});
    i.progress->apply(
        {{"code", "OWN-1234"}, {"rev", 6}, {"ack", "op-1"}, {"friends", QJsonArray{"HARE-2000"}}});
    EXPECT_TRUE(i.store.boolOr("syncSeeded", false));
    EXPECT_FALSE(i.store.contains("syncPending"));
    EXPECT_EQ(i.adoptedFriends, QStringList{"HARE-2000"});
    EXPECT_TRUE(i.push().isEmpty()) << "nothing changed: nothing to send";

    i.earned = 0;
    i.progress->apply({{"code", "OWN-1234"}, {"rev", 4}, {"earned", 900}});
    EXPECT_EQ(i.earned, 0) << "an older revision of the same code changes nothing";
    i.progress->apply({{"code", "OWN-1234"}, {"rev", 6}, {"earned", 900}});
    EXPECT_EQ(i.earned, 900) << "an equal revision is applied";
}

TEST(SharedProgress, TakesOnlyWholeTotalsInRangeAndSaturates) {
    Install i;
    i.points = 10;
    const QList<QJsonValue> bad{QJsonValue(1.5), QJsonValue("100"), QJsonValue(1e30), QJsonValue(true)};
    for (const QJsonValue& v : bad) {
        i.progress->apply({{"points", v}, {"earned", v}});
        EXPECT_EQ(i.points, 10);
        EXPECT_FALSE(i.store.contains("syncPoints"));
    }
    i.earned = 1'000'000'000'000'000; // the most a total can hold
    i.progress->apply({{"earned", 1'000'000'000'000'000.0}});
    EXPECT_EQ(i.earned, 1'000'000'000'000'000) << "saturates instead of overflowing";
}
