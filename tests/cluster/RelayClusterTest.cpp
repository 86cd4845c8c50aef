#include "support/RelayGroup.h"
#include "support/RelayProcess.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>

// Several relay processes behind HAProxy sharing Redis and PostgreSQL (scripts/cluster-session): what
// one process cannot show. That a visit, presence, links and the rest work the same across processes is
// shown by the server's own tests, run again on two processes (test relay.cluster.server).

using relaytest::RelayGroup;
using relaytest::WireClient;

namespace {

struct Install {
    std::unique_ptr<WireClient> wire;
    QString code;
    QString id;
    QString key;
};

// Connects an install through HAProxy to the process in `slot`, and says hello.
Install joinAt(RelayGroup& group, int slot, const QString& pet) {
    Install i;
    i.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    i.key = QString(40, u'k');
    i.wire = std::make_unique<WireClient>(group.url(slot), i.id, i.key);
    i.code = i.wire->welcome().value("code").toString();
    EXPECT_EQ(group.slotOf(i.code), slot);
    i.wire->send(
        {{"t", "hello"}, {"owner", "O"}, {"pet", pet}, {"open", true}, {"linkedProgressOnly", true}});
    EXPECT_TRUE(i.wire->settle());
    EXPECT_TRUE(group.settle()) << "the other processes heard of it";
    return i;
}

QJsonObject knockRecord() {
    return {{"kind", "knock"}, {"owner", "Sam"}, {"pet", "Pip"}, {"note", "hi"}};
}

// Links `joiner` into `issuer`'s account.
void link(Install& issuer, Install& joiner) {
    issuer.wire->send({{"t", "link-code"}});
    const QString linkCode = issuer.wire->next("link-code").value("code").toString();
    joiner.wire->send({{"t", "link"}, {"code", linkCode}});
    ASSERT_EQ(joiner.wire->next("linked").value("code").toString(), issuer.code);
    joiner.code = issuer.code;
}

} // namespace

TEST(RelayCluster, AVisitEndsWhenItsHostsProcessDiesAndTheHostComesBackOnAnotherWithItsProgress) {
    RelayGroup group(2);
    Install guest = joinAt(group, 0, "Pip");
    Install host = joinAt(group, 1, "Gerald");
    host.wire->send({{"t", "sync"}, {"d", QJsonObject{{"points", 25}, {"hat", true}}}, {"op", "op-1"}});
    ASSERT_EQ(host.wire->next("state").value("ack").toString(), "op-1");

    guest.wire->send({{"t", "friends"}, {"codes", QJsonArray{host.code}}});
    const QJsonObject entry = guest.wire->next("friends").value("list").toArray().first().toObject();
    EXPECT_EQ(entry.value("online"), QJsonValue(true));
    EXPECT_EQ(entry.value("pet").toString(), "Gerald");
    guest.wire->send({{"t", "knock"}, {"to", host.code}, {"session", "visit-1"}, {"msg", knockRecord()}});
    ASSERT_EQ(guest.wire->next("ringing").value("session").toString(), "visit-1");
    ASSERT_EQ(host.wire->next("knock").value("from").toString(), guest.code);

    group.kill(1);
    EXPECT_TRUE(host.wire->waitClosed()) << "HAProxy hands on the end of the dead process's connections";
    const QJsonObject closed = guest.wire->next("closed", 8000);
    EXPECT_EQ(closed.value("session").toString(), "visit-1");
    EXPECT_EQ(guest.wire->next("presence", 3000).value("online"), QJsonValue(false));
    EXPECT_EQ(group.member(0).control({{"cmd", "dump"}}).value("sessions").toInt(), 0);

    // The host reconnects, as its client does, and HAProxy sends it to the process left.
    ASSERT_TRUE(group.waitForProxy());
    WireClient back(group.url(), host.id, host.key);
    const QJsonObject w = back.welcome();
    EXPECT_EQ(w.value("code").toString(), host.code);
    EXPECT_EQ(w.value("ack").toString(), "op-1");
    EXPECT_EQ(w.value("state").toObject().value("points").toInteger(), 25);
    EXPECT_EQ(w.value("state").toObject().value("hat"), QJsonValue(true));
    EXPECT_EQ(group.slotOf(host.code), 0);
    EXPECT_EQ(guest.wire->next("presence").value("online"), QJsonValue(true));
    // Nothing of the dead process is left in Redis for a process that starts later to believe.
    EXPECT_EQ(RelayGroup::redis("HLEN pemmet:conns"), ":2");
}

TEST(RelayCluster, AProcessThatStartsJoinsTheOthersWithoutARestart) {
    RelayGroup group(1);
    Install first = joinAt(group, 0, "Pip");

    group.start(1);
    ASSERT_TRUE(group.waitForProxy());
    Install newcomer = joinAt(group, 1, "Gerald");
    // Each knows the other's installs: presence, names and a knock in both directions.
    newcomer.wire->send({{"t", "friends"}, {"codes", QJsonArray{first.code}}});
    const QJsonObject entry = newcomer.wire->next("friends").value("list").toArray().first().toObject();
    EXPECT_EQ(entry.value("online"), QJsonValue(true));
    EXPECT_EQ(entry.value("pet").toString(), "Pip");
    for (auto [from, to] : {std::pair{&first, &newcomer}, std::pair{&newcomer, &first}}) {
        const QString session = "from-" + from->code;
        from->wire->send({{"t", "knock"}, {"to", to->code}, {"session", session}, {"msg", knockRecord()}});
        EXPECT_EQ(from->wire->next("ringing").value("session").toString(), session);
        EXPECT_EQ(to->wire->next("knock").value("from").toString(), from->code);
        to->wire->send({{"t", "msg"},
                        {"session", session},
                        {"msg", QJsonObject{{"kind", "answer"}, {"accepted", false}}}});
        EXPECT_EQ(from->wire->next("msg").value("msg").toObject().value("accepted"), QJsonValue(false));
    }
    EXPECT_EQ(group.member(0).control({{"cmd", "dump"}}).value("sessions").toInt(), 0);
    EXPECT_EQ(group.member(1).control({{"cmd", "dump"}}).value("sessions").toInt(), 0);

    // A clean stop says goodbye: its installs are offline for the others at once.
    first.wire->send({{"t", "friends"}, {"codes", QJsonArray{newcomer.code}}});
    first.wire->next("friends");
    EXPECT_EQ(group.stop(1), 0);
    EXPECT_TRUE(newcomer.wire->waitClosed());
    EXPECT_EQ(first.wire->next("presence").value("online"), QJsonValue(false));
}

TEST(RelayCluster, TheNewestConnectionOfAnInstallWinsAcrossProcesses) {
    RelayGroup group(2);
    Install older = joinAt(group, 0, "Pip");
    Install watcher = joinAt(group, 0, "Gerald");
    watcher.wire->send({{"t", "friends"}, {"codes", QJsonArray{older.code}}});
    watcher.wire->next("friends");

    // The same identity (a copied settings file) connects to the other process.
    auto newer = std::make_unique<WireClient>(group.url(1), older.id, older.key);
    EXPECT_EQ(newer->welcome().value("code").toString(), older.code);
    ASSERT_EQ(group.member(1).control({{"cmd", "dump"}}).value("connections").toInt(), 1)
        << "the second connection did not land on the other process";
    EXPECT_TRUE(older.wire->waitClosed());
    EXPECT_EQ(older.wire->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_EQ(older.wire->closeReason(), "replaced");
    EXPECT_FALSE(newer->closed());
    EXPECT_EQ(group.slotOf(older.code), 1);
    EXPECT_EQ(group.member(0).control({{"cmd", "dump"}}).value("connections").toInt(), 1)
        << "the watcher only";
    // Presence never said offline: one connection took over from the other.
    while (true) {
        const QJsonObject p = watcher.wire->next("presence", 500);
        if (p.isEmpty()) break;
        EXPECT_EQ(p.value("online"), QJsonValue(true));
    }
}

TEST(RelayCluster, AnAccountsLimitsAndLinkCodesAreSharedByItsInstallsOnEveryProcess) {
    RelayGroup group(2);
    Install a = joinAt(group, 0, "Pip");
    Install b = joinAt(group, 1, "Pip");
    link(a, b); // a link code made on one process, used on the other

    // Knocks are limited per account: six at once, whichever process they come through.
    int answered = 0;
    QString why;
    for (int i = 0; i < 12 && why != "too-many"; ++i) {
        Install& from = i % 2 ? b : a;
        from.wire->send({{"t", "knock"},
                         {"to", "NOPE-9ZZZ"},
                         {"session", QString("burst-%1").arg(i)},
                         {"msg", knockRecord()}});
        why = from.wire->next("closed").value("why").toString();
        if (why == "nobody") ++answered;
    }
    EXPECT_EQ(why, "too-many");
    EXPECT_EQ(answered, 6);
}

TEST(RelayCluster, ChangeSetsFromTwoProcessesAtOnceAllCount) {
    RelayGroup group(2);
    Install a = joinAt(group, 0, "Pip");
    Install b = joinAt(group, 1, "Pip");
    link(a, b);

    // Both push their change sets without waiting: each process adds to the same totals meanwhile.
    constexpr int each = 25;
    for (int i = 0; i < each; ++i) {
        a.wire->send({{"t", "sync"}, {"d", QJsonObject{{"points", 1}}}, {"op", QString("a-%1").arg(i)}});
        b.wire->send({{"t", "sync"}, {"d", QJsonObject{{"points", 2}}}, {"op", QString("b-%1").arg(i)}});
    }
    // Totals only grow here: the largest one heard is the final one.
    qint64 points = 0;
    EXPECT_TRUE(relaytest::spinUntil(
        [&] {
            for (Install* i : {&a, &b}) {
                const QJsonObject s = i->wire->next("state", 0);
                points = std::max(points, s.value("points").toInteger());
            }
            return points == 3 * each;
        },
        15000))
        << "points " << points;
}

TEST(RelayCluster, AProcessThatLosesRedisSendsItsInstallsAwayAndExitsForItsServiceManagerToRestart) {
    RelayGroup group(1);
    Install pip = joinAt(group, 0, "Pip");
    pip.wire->send({{"t", "sync"}, {"d", QJsonObject{{"points", 7}}}, {"op", "op-1"}});
    ASSERT_EQ(pip.wire->next("state").value("ack").toString(), "op-1");

    // Every connection to Redis dropped, as when Redis restarts.
    EXPECT_TRUE(RelayGroup::redis("CLIENT KILL TYPE pubsub").startsWith(":"));
    EXPECT_TRUE(RelayGroup::redis("CLIENT KILL TYPE normal").startsWith(":"));
    ASSERT_TRUE(pip.wire->waitClosed());
    EXPECT_EQ(pip.wire->closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    QProcess& process = group.member(0).process();
    ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(5000));
    const QByteArray said = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 3) << said.toStdString();
    EXPECT_TRUE(said.contains("lost the Redis server")) << said.toStdString();

    // Started again, it serves the install with what was stored.
    group.start(0);
    ASSERT_TRUE(group.waitForProxy());
    WireClient back(group.url(), pip.id, pip.key);
    const QJsonObject w = back.welcome();
    EXPECT_EQ(w.value("code").toString(), pip.code);
    EXPECT_EQ(w.value("state").toObject().value("points").toInteger(), 7);
}
