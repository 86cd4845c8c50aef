#include "support/RelayProcess.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>

using relaytest::RelayProcess;
using relaytest::WireClient;

namespace {

QJsonObject knockRecord() {
    return {{"kind", "knock"}, {"id", ""},           {"owner", "Sam"},
            {"pet", "Gerald"}, {"note", "hi there"}, {"preset", 3},
            {"dev", true},     {"shower", true},     {"entrance", "blackhole"}};
}

struct Install {
    std::unique_ptr<WireClient> wire;
    QString code;
};

// Connects an install, says hello and answers it with its friend code.
Install join(RelayProcess& relay, const QString& pet, bool open = true, const QString& id = {}) {
    Install i;
    i.wire = id.isEmpty() ? std::make_unique<WireClient>(relay.url())
                          : std::make_unique<WireClient>(relay.url(), id);
    i.code = i.wire->welcome().value("code").toString();
    i.wire->send(
        {{"t", "hello"}, {"owner", "O"}, {"pet", pet}, {"open", open}, {"linkedProgressOnly", true}});
    EXPECT_TRUE(i.wire->settle());
    return i;
}

QJsonObject knock(Install& from, const QString& to, const QString& session,
                  QJsonObject record = knockRecord()) {
    from.wire->send({{"t", "knock"}, {"to", to}, {"session", session}, {"msg", record}});
    return from.wire->next("ringing", 1500);
}

} // namespace

TEST(RelayServer, WelcomesAnInstallUnderOneCodeAndRefusesAWrongKey) {
    RelayProcess relay;
    const QString id = "install-one";
    QString code;
    {
        WireClient first(relay.url(), id, QString(72, u'a'));
        const QJsonObject w = first.welcome();
        code = w.value("code").toString();
        EXPECT_EQ(RelayWire::tidyCode(code), code) << "a code every client accepts when typed";
        EXPECT_EQ(w.value("syncProtocol").toInt(), 2);
        EXPECT_EQ(w.value("dev"), QJsonValue(false));
        EXPECT_EQ(w.value("linked"), QJsonValue(false));
        EXPECT_EQ(w.value("ack").toString(), "");
        EXPECT_TRUE(w.value("state").isObject());
        first.sendRaw("ping");
        EXPECT_TRUE(relaytest::spinUntil([&] { return first.hasRaw("pong"); }));
    }
    WireClient again(relay.url(), id, QString(72, u'a'));
    EXPECT_EQ(again.welcome().value("code").toString(), code);

    // The id is bound to its key: another key is turned away, and does not take the place of the first.
    WireClient thief(relay.url(), id, QString(72, u'b'));
    EXPECT_TRUE(thief.welcome().isEmpty());
    EXPECT_TRUE(thief.waitClosed());
    EXPECT_EQ(thief.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_FALSE(again.closed());

    // Without the headers, or with a short key, nobody is let in.
    WireClient shortKey(relay.url(), "install-two", QString(31, u'a'));
    EXPECT_TRUE(shortKey.waitClosed());

    // A second connection with the right key replaces the first.
    WireClient replacement(relay.url(), id, QString(72, u'a'));
    EXPECT_EQ(replacement.welcome().value("code").toString(), code);
    EXPECT_TRUE(again.waitClosed());
}

TEST(RelayServer, AnswersFriendsAndReportsTheirPresence) {
    RelayProcess relay;
    Install a = join(relay, "Pip");
    Install b = join(relay, "Gerald");
    ASSERT_FALSE(b.code.isEmpty());

    const QString typed = b.code.toLower().replace('-', ' ');
    const QString bId = b.wire->id();
    a.wire->send({{"t", "friends"}, {"codes", QJsonArray{typed, "NOPE-9ZZZ", "not a code"}}});
    const QJsonArray list = a.wire->next("friends").value("list").toArray();
    ASSERT_EQ(list.size(), 2);
    // The id is the one the install goes by on a local network too: a friend also nearby is one pet.
    EXPECT_EQ(
        list[0].toObject(),
        (QJsonObject{{"code", b.code}, {"id", bId}, {"owner", "O"}, {"pet", "Gerald"}, {"online", true}}));
    EXPECT_EQ(list[1].toObject(), (QJsonObject{{"code", "NOPE-9ZZZ"}, {"unknown", true}}));

    // Presence follows a hello (here without an owner's name), a disconnect and a reconnect.
    b.wire->send({{"t", "hello"}, {"pet", "Gerald\u0007 II"}, {"open", true}});
    QJsonObject p = a.wire->next("presence");
    EXPECT_EQ(p.value("pet").toString(), "Gerald II");
    EXPECT_EQ(p.value("online"), QJsonValue(true));
    b.wire.reset();
    p = a.wire->next("presence");
    EXPECT_EQ(p.value("code").toString(), b.code);
    EXPECT_EQ(p.value("online"), QJsonValue(false));
    EXPECT_EQ(p.value("id").toString(), bId);
    EXPECT_EQ(p.value("pet").toString(), "Gerald II") << "the names last announced are stored, owner or not";
    EXPECT_EQ(p.value("owner").toString(), "");
    WireClient back(relay.url(), bId);
    back.welcome();
    EXPECT_EQ(a.wire->next("presence").value("online"), QJsonValue(true));
}

TEST(RelayServer, CarriesAVisitBetweenTheTwoMembersOfItsSession) {
    RelayProcess relay;
    Install guest = join(relay, "Pip");
    Install host = join(relay, "Gerald");
    Install other = join(relay, "Nosy");
    const QString session = "11111111-2222-3333-4444-555555555555";

    const QJsonObject ringing = knock(guest, host.code, session);
    EXPECT_EQ(ringing.value("session").toString(), session);
    EXPECT_EQ(ringing.value("stranger"), QJsonValue(true));
    EXPECT_EQ(ringing.value("random"), QJsonValue(false));
    const QJsonObject k = host.wire->next("knock");
    EXPECT_EQ(k.value("from").toString(), guest.code);
    EXPECT_EQ(k.value("session").toString(), session);
    EXPECT_EQ(k.value("stranger"), QJsonValue(true));

    // Someone outside the session cannot speak in it.
    other.wire->send({{"t", "msg"}, {"session", session}, {"msg", QJsonObject{{"kind", "home"}}}});
    host.wire->send({{"t", "msg"},
                     {"session", session},
                     {"msg", QJsonObject{{"kind", "answer"}, {"accepted", true}, {"pet", "Gerald"}}}});
    const QJsonObject answer = guest.wire->next("msg");
    EXPECT_EQ(answer.value("msg").toObject().value("kind").toString(), "answer");
    EXPECT_EQ(answer.value("msg").toObject().value("accepted"), QJsonValue(true));

    // A "home" ends the session: later records of it go nowhere.
    host.wire->send(
        {{"t", "msg"}, {"session", session}, {"msg", QJsonObject{{"kind", "home"}, {"gift", "biscuit"}}}});
    EXPECT_EQ(guest.wire->next("msg").value("msg").toObject().value("gift").toString(), "biscuit");
    host.wire->send({{"t", "msg"}, {"session", session}, {"msg", QJsonObject{{"kind", "home"}}}});
    EXPECT_FALSE(guest.wire->gets("msg", 300));

    // "bye" and a disconnect both close the session for the other member.
    knock(guest, host.code, "session-two");
    host.wire->next("knock");
    guest.wire->send({{"t", "bye"}, {"session", "session-two"}});
    EXPECT_EQ(host.wire->next("closed").value("session").toString(), "session-two");
    knock(guest, host.code, "session-three");
    host.wire->next("knock");
    guest.wire.reset();
    EXPECT_EQ(host.wire->next("closed").value("session").toString(), "session-three");
    EXPECT_EQ(relay.control({{"cmd", "dump"}}).value("sessions").toInt(), 0);
}

TEST(RelayServer, StripsAStrangersNoteAndEveryoneButTheDevelopersExtras) {
    RelayProcess relay;
    Install guest = join(relay, "Pip");
    Install host = join(relay, "Gerald");

    knock(guest, host.code, "s1");
    QJsonObject record = host.wire->next("knock").value("msg").toObject();
    EXPECT_FALSE(record.contains("note"));
    EXPECT_EQ(record.value("preset").toInt(), 3) << "the canned card stays";
    for (const char* key : {"dev", "shower", "entrance"})
        EXPECT_FALSE(record.contains(key)) << key;
    guest.wire->send({{"t", "bye"}, {"session", "s1"}});
    host.wire->next("closed");

    // A friend's note arrives; the developer's extras only from the developer.
    host.wire->send({{"t", "friends"}, {"codes", QJsonArray{guest.code}}});
    host.wire->next("friends");
    EXPECT_EQ(knock(guest, host.code, "s2").value("stranger"), QJsonValue(false));
    const QJsonObject k = host.wire->next("knock");
    EXPECT_EQ(k.value("stranger"), QJsonValue(false));
    EXPECT_EQ(k.value("msg").toObject().value("note").toString(), "hi there");
    EXPECT_FALSE(k.value("msg").toObject().contains("dev"));
    guest.wire->send({{"t", "bye"}, {"session", "s2"}});
    host.wire->next("closed");

    EXPECT_EQ(relay.control({{"cmd", "dev"}, {"to", guest.code}, {"on", true}}).value("ok"),
              QJsonValue(true));
    EXPECT_EQ(guest.wire->next("dev").value("on"), QJsonValue(true));
    knock(guest, host.code, "s3");
    record = host.wire->next("knock").value("msg").toObject();
    EXPECT_EQ(record.value("dev"), QJsonValue(true));
    EXPECT_EQ(record.value("entrance").toString(), "blackhole");
}

TEST(RelayServer, RefusesKnocksWithTheReason) {
    RelayProcess relay;
    Install guest = join(relay, "Pip");
    Install shut = join(relay, "Shut", /*open=*/false);
    Install blocker = join(relay, "Grumpy");
    Install host = join(relay, "Gerald");
    blocker.wire->send({{"t", "block"}, {"code", guest.code.toLower()}});
    blocker.wire->settle();

    struct Case {
        QString to;
        QString why;
    };
    const QList<Case> cases{{shut.code, "closed-to-strangers"},
                            {blocker.code, "declined"},
                            {"NOPE-9ZZZ", "nobody"},
                            {guest.code, "nobody"}};
    int n = 0;
    for (const Case& c : cases) {
        const QString session = QStringLiteral("refused-%1").arg(++n);
        guest.wire->send({{"t", "knock"}, {"to", c.to}, {"session", session}, {"msg", knockRecord()}});
        const QJsonObject closed = guest.wire->next("closed");
        EXPECT_EQ(closed.value("session").toString(), session);
        EXPECT_EQ(closed.value("why").toString(), c.why) << c.to.toStdString();
    }
    EXPECT_FALSE(shut.wire->gets("knock", 100));
    EXPECT_FALSE(blocker.wire->gets("knock", 100));

    // A host in a visit is busy.
    Install other = join(relay, "Other");
    knock(other, host.code, "first");
    guest.wire->send({{"t", "knock"}, {"to", host.code}, {"session", "second"}, {"msg", knockRecord()}});
    EXPECT_EQ(guest.wire->next("closed").value("why").toString(), "busy");

    // Knocks are limited per account: after a burst, the next is refused as too many.
    QString why;
    for (int i = 0; i < 10 && why != "too-many"; ++i) {
        guest.wire->send({{"t", "knock"},
                          {"to", "NOPE-9ZZZ"},
                          {"session", QString("burst-%1").arg(i)},
                          {"msg", knockRecord()}});
        why = guest.wire->next("closed").value("why").toString();
    }
    EXPECT_EQ(why, "too-many");
}

TEST(RelayServer, KnocksAtRandomOnlyAtAnOpenFreeInstallThatDoesNotBlock) {
    RelayProcess relay;
    Install guest = join(relay, "Pip");
    guest.wire->send({{"t", "knock"}, {"to", "random"}, {"session", "alone"}, {"msg", knockRecord()}});
    EXPECT_EQ(guest.wire->next("closed").value("why").toString(), "nobody");

    Install shut = join(relay, "Shut", /*open=*/false);
    Install blocker = join(relay, "Grumpy");
    blocker.wire->send({{"t", "block"}, {"code", guest.code}});
    blocker.wire->settle();
    Install open = join(relay, "Gerald");
    for (int i = 0; i < 3; ++i) {
        const QString session = QStringLiteral("random-%1").arg(i);
        const QJsonObject ringing = knock(guest, "random", session);
        EXPECT_EQ(ringing.value("random"), QJsonValue(true));
        EXPECT_EQ(ringing.value("host").toObject().value("pet").toString(), "Gerald");
        const QJsonObject k = open.wire->next("knock");
        EXPECT_EQ(k.value("random"), QJsonValue(true));
        EXPECT_EQ(k.value("stranger"), QJsonValue(true));
        EXPECT_FALSE(k.value("msg").toObject().contains("note"));
        guest.wire->send({{"t", "bye"}, {"session", session}});
        open.wire->next("closed");
    }
    EXPECT_FALSE(shut.wire->gets("knock", 50));
    EXPECT_FALSE(blocker.wire->gets("knock", 50));
}

TEST(RelayServer, LinksTwoInstallsAndAppliesEachChangeSetOnce) {
    RelayProcess relay;
    const QString joinerId = "joiner";
    Install issuer = join(relay, "Pip");
    Install joiner = join(relay, "Gerald", true, joinerId);

    joiner.wire->send({{"t", "link"}, {"code", "ABCDEFGH"}});
    EXPECT_TRUE(joiner.wire->gets("link-failed", 3000));
    issuer.wire->send({{"t", "link-code"}});
    const QString linkCode = issuer.wire->next("link-code").value("code").toString();
    ASSERT_EQ(linkCode.size(), 8);
    for (const QChar c : linkCode)
        EXPECT_FALSE(QStringLiteral("ZSBOI01").contains(c)) << "no look-alikes: " << linkCode.toStdString();
    // Typed as read off another screen, look-alikes and all.
    QString typed = linkCode.toLower();
    typed.replace(u'2', u'z').replace(u'5', u's').replace(u'8', u'b');
    joiner.wire->send({{"t", "link"}, {"code", typed}});
    const QJsonObject linked = joiner.wire->next("linked");
    EXPECT_EQ(linked.value("code").toString(), issuer.code);
    EXPECT_EQ(linked.value("linked"), QJsonValue(true));
    EXPECT_EQ(issuer.wire->next("state").value("linked"), QJsonValue(true));
    // One time only.
    Install third = join(relay, "Third");
    third.wire->send({{"t", "link"}, {"code", linkCode}});
    EXPECT_TRUE(third.wire->gets("link-failed", 3000));

    // The joiner comes back under the issuer's code; its old code is retired into it.
    const QString oldCode = joiner.code;
    joiner.wire.reset();
    WireClient again(relay.url(), joinerId);
    const QJsonObject w = again.welcome();
    EXPECT_EQ(w.value("code").toString(), issuer.code);
    EXPECT_EQ(w.value("linked"), QJsonValue(true));
    third.wire->send({{"t", "friends"}, {"codes", QJsonArray{oldCode}}});
    const QJsonObject entry = third.wire->next("friends").value("list").toArray().first().toObject();
    EXPECT_EQ(entry.value("retired"), QJsonValue(true));

    const QJsonObject changes{{"points", -30},
                              {"earned", 99'000'000},
                              {"counts", QJsonObject{{"trips", 2}, {"bad key", 5}}},
                              {"stickers", QJsonArray{"firstTrip"}},
                              {"hat", true},
                              {"friendsAdd", QJsonArray{"otter 4k7q"}}};
    again.send({{"t", "sync"}, {"d", changes}, {"op", "op-1"}});
    QJsonObject state = again.next("state");
    EXPECT_EQ(state.value("ack").toString(), "op-1");
    EXPECT_EQ(state.value("points").toInteger(), 0) << "the shared total never goes below zero";
    EXPECT_EQ(state.value("earned").toInteger(), 10'000'000) << "one change set earns at most ten million";
    EXPECT_EQ(state.value("counts").toObject(), (QJsonObject{{"trips", 2}}));
    EXPECT_EQ(state.value("stickers").toArray(), (QJsonArray{"firstTrip"}));
    EXPECT_EQ(state.value("hat"), QJsonValue(true));
    EXPECT_EQ(state.value("friends").toArray(), (QJsonArray{"OTTER-4K7Q"}));
    const qint64 rev = state.value("rev").toInteger();
    const QJsonObject toIssuer = issuer.wire->next("state");
    EXPECT_EQ(toIssuer.value("earned").toInteger(), 10'000'000);
    EXPECT_NE(toIssuer.value("ack").toString(), "op-1") << "each install hears its own last op";

    // The acknowledgement was lost: the same op comes again and counts once.
    again.send({{"t", "sync"},
                {"d", QJsonObject{{"points", 50}, {"counts", QJsonObject{{"trips", 2}}}}},
                {"op", "op-2"}});
    again.next("state");
    again.send({{"t", "sync"},
                {"d", QJsonObject{{"points", 50}, {"counts", QJsonObject{{"trips", 2}}}}},
                {"op", "op-2"}});
    state = again.next("state");
    EXPECT_EQ(state.value("ack").toString(), "op-2");
    EXPECT_EQ(state.value("points").toInteger(), 50);
    EXPECT_EQ(state.value("counts").toObject().value("trips").toInteger(), 4);
    EXPECT_EQ(state.value("rev").toInteger(), rev + 1);

    // A clean stop loses nothing: the totals and the last op are there after a restart.
    EXPECT_EQ(relay.stop(), 0);
    relay.start();
    WireClient restarted(relay.url(), joinerId);
    const QJsonObject w2 = restarted.welcome();
    EXPECT_EQ(w2.value("ack").toString(), "op-2");
    EXPECT_EQ(w2.value("state").toObject().value("points").toInteger(), 50);
}

TEST(RelayServer, SkipsOversizedAndMalformedFramesAndStaysUp) {
    RelayProcess relay;
    Install a = join(relay, "Pip");
    a.wire->sendRaw(QString(40000, u'x'));
    a.wire->sendRaw("{\"t\":\"knock\",\"to\":\"random\"}");
    a.wire->sendRaw("[1,2,3]");
    a.wire->sendRaw("{\"t\":\"friends\",\"codes\":\"" + QString(32760, u'a') + "\"}");
    EXPECT_TRUE(a.wire->settle());
    EXPECT_FALSE(a.wire->closed());
}

TEST(RelayServer, ControlPortDeliversDropsAndGoRequests) {
    RelayProcess relay;
    Install a = join(relay, "Pip");
    const QJsonObject msg{{"kind", "knock"}, {"pet", "Dev"}};
    EXPECT_EQ(relay.control({{"cmd", "drop"}, {"to", a.code}, {"msg", msg}, {"first", true}}).value("ok"),
              QJsonValue(true));
    const QJsonObject drop = a.wire->next("drop");
    EXPECT_EQ(drop.value("msg").toObject(), msg);
    EXPECT_EQ(drop.value("first"), QJsonValue(true));
    relay.control(
        {{"cmd", "go"}, {"to", a.code}, {"code", "OTTER-4K7Q"}, {"owner", "Sam"}, {"pet", "Gerald"}});
    EXPECT_EQ(a.wire->next("go").value("code").toString(), "OTTER-4K7Q");
    EXPECT_EQ(relay.control({{"cmd", "drop"}, {"to", "NOPE-9ZZZ"}}).value("ok"), QJsonValue(false));
    EXPECT_EQ(relay.control({{"cmd", "dump"}}).value("connections").toInt(), 1);
}

TEST(RelayServer, SpeaksTlsWithACertificateAndPlainWsOnlyOnLoopback) {
    QTemporaryDir dir;
    const QString cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    const int made =
        QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                      "/CN=127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_EQ(made, 0) << "openssl is needed to make a test certificate";
    RelayProcess relay({"--cert", cert, "--key", key});
    WireClient secure(relay.url("wss"));
    EXPECT_FALSE(secure.welcome().value("code").toString().isEmpty());
    WireClient plain(relay.url("ws"));
    EXPECT_TRUE(plain.welcome().isEmpty()) << "a wss server does not speak plain ws";

    QProcess open;
    open.start(PEMMET_RELAY_BINARY, {"--listen", "0.0.0.0:0", "--db", dir.path() + "/db.sqlite"});
    ASSERT_TRUE(open.waitForFinished(5000));
    EXPECT_EQ(open.exitCode(), 2);
    EXPECT_TRUE(open.readAllStandardError().contains("loopback"));
}

namespace {

std::unique_ptr<WireClient> from(RelayProcess& relay, const QByteArray& address, const QString& id = {}) {
    const QString name = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    return std::make_unique<WireClient>(relay.url(), name, QString(40, u'k'), address);
}

QJsonArray unknownCodes(int first, int count) {
    QJsonArray codes;
    for (int i = first; i < first + count; ++i)
        codes.append(QStringLiteral("NOPE-%1").arg(2000 + i));
    return codes;
}

// The answer to one friends request, or an empty list when the server let it go unanswered.
QJsonArray ask(WireClient& wire, const QJsonArray& codes) {
    wire.send({{"t", "friends"}, {"codes", codes}});
    EXPECT_TRUE(wire.settle());
    return wire.next("friends", 0).value("list").toArray();
}

} // namespace

TEST(RelayServer, LimitsGuessingByAddressButAnswersFriendListsAndAnOfficeWhole) {
    RelayProcess relay;
    // An office: fifty new installs behind one address all come in; the next is told to come back
    // later, while one made before still comes in from there.
    const QByteArray office = "198.51.100.7";
    std::vector<std::unique_ptr<WireClient>> staff;
    for (int i = 0; i < 50; ++i)
        staff.push_back(from(relay, office, QStringLiteral("staff-%1").arg(i)));
    QJsonArray codes;
    for (auto& member : staff)
        codes.append(member->welcome().value("code").toString());
    const auto late = from(relay, office);
    EXPECT_TRUE(late->waitClosed());
    EXPECT_EQ(late->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(late->closeReason(), "too many new installs from this address");
    staff[0] = from(relay, office, "staff-0");
    ASSERT_FALSE(staff[0]->welcome().isEmpty());

    // Every one of them syncs a friend list of the others at once: codes that exist cost nothing.
    for (auto& member : staff)
        EXPECT_EQ(ask(*member, codes).size(), 50);

    // A guesser: one answer of sixty codes that belong to nobody, then silence for that address and
    // its other installs, whatever they ask (a refusal must not tell known codes from unknown ones).
    const auto guesser = from(relay, "203.0.113.5");
    ASSERT_FALSE(guesser->welcome().isEmpty());
    EXPECT_EQ(ask(*guesser, unknownCodes(0, 60)).size(), 60);
    EXPECT_TRUE(ask(*guesser, unknownCodes(60, 60)).isEmpty());
    const auto accomplice = from(relay, "203.0.113.5");
    ASSERT_FALSE(accomplice->welcome().isEmpty());
    EXPECT_TRUE(ask(*accomplice, QJsonArray{codes[1]}).isEmpty());
    accomplice->send({{"t", "knock"}, {"to", codes[2]}, {"session", "guess"}, {"msg", knockRecord()}});
    EXPECT_EQ(accomplice->next("closed").value("why").toString(), "too-many");

    // An IPv6 /64 is one address; the next /64 is another.
    const auto six = from(relay, "2001:db8:7:7::1");
    ASSERT_FALSE(six->welcome().isEmpty());
    EXPECT_EQ(ask(*six, unknownCodes(0, 60)).size(), 60);
    const auto sameNet = from(relay, "2001:db8:7:7:ffff::2");
    ASSERT_FALSE(sameNet->welcome().isEmpty());
    EXPECT_TRUE(ask(*sameNet, QJsonArray{codes[3]}).isEmpty());
    const auto nextNet = from(relay, "2001:db8:7:8::1");
    ASSERT_FALSE(nextNet->welcome().isEmpty());
    EXPECT_EQ(ask(*nextNet, QJsonArray{codes[3]}).size(), 1);

    // A user elsewhere is answered whole: fifty friends and a code that went away.
    const auto user = from(relay, "192.0.2.44");
    ASSERT_FALSE(user->welcome().isEmpty());
    QJsonArray list = codes;
    list.append("NOPE-9999");
    const QJsonArray answer = ask(*user, list);
    ASSERT_EQ(answer.size(), 51);
    EXPECT_EQ(answer[50].toObject().value("unknown"), QJsonValue(true));
    EXPECT_EQ(answer[0].toObject().value("online"), QJsonValue(true));
}
