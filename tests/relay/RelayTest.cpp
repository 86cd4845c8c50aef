#include "support/LogCapture.h"
#include "support/RelayProcess.h"

#include "services/Defaults.h"
#include "visits/PretendRelayClock.h"
#include "visits/Relay.h"
#include "visits/SharedProgress.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using relaytest::RelayProcess;
using relaytest::spinUntil;
using relaytest::WireClient;

namespace {

// One install's relay client with its own settings file, pointed at the test's server.
struct Client {
    explicit Client(const QString& url,
                    const QString& id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                    const QString& pet = "Pip", const QString& key = {})
        : store(dir.path() + "/defaults.json") {
        qputenv("PEMMET_RELAY", url.toUtf8());
        if (!key.isEmpty()) store.set("visitKey", key);
        relay = std::make_unique<Relay>(id, store, clock);
        relay->identity = [pet] { return std::make_pair(QStringLiteral("Sam"), pet); };
        relay->openDoor = [] { return true; };
        relay->onChange = [this] { ++changes; };
    }
    bool up(int ms = 5000) {
        relay->start();
        return spinUntil([this] { return relay->connected(); }, ms);
    }

    QTemporaryDir dir;
    Defaults store;
    PretendRelayClock clock;
    std::unique_ptr<Relay> relay;
    int changes = 0;
};

VisitMessage knockCard() {
    VisitMessage m;
    m.kind = "knock";
    m.owner = "Sam";
    m.pet = "Gerald";
    m.note = "hello";
    return m;
}

} // namespace

TEST(Relay, KeepsAKeyOfThirtyTwoCharactersAndReplacesAShorterOne) {
    QTemporaryDir dir;
    Defaults store(dir.path() + "/defaults.json");
    store.set("visitKey", QString(31, u'k'));
    Relay fresh("id", store);
    const QString made = store.string("visitKey").value_or(QString());
    EXPECT_EQ(made.size(), 72);
    EXPECT_EQ(made, made.toUpper());
    store.set("visitKey", QString(32, u'k'));
    Relay kept("id", store);
    EXPECT_EQ(store.string("visitKey"), QString(32, u'k'));
}

TEST(Relay, TakesPlainWsOnlyToThisMachine) {
    QTemporaryDir dir;
    Defaults store(dir.path() + "/defaults.json");
    qunsetenv("PEMMET_RELAY");
    EXPECT_FALSE(Relay::address(store)) << "no relay host: online visits stay idle";
    store.set("relayHost", "relay.example.org");
    EXPECT_EQ(Relay::address(store), QUrl("wss://relay.example.org/ws"));
    const QList<std::pair<QString, bool>> cases{
        {"ws://127.0.0.1:9000/ws", true},     {"ws://[::1]:9000/ws", true},
        {"ws://localhost:9000/ws", true},     {"wss://relay.example.org/ws", true},
        {"ws://relay.example.org/ws", false}, {"ws://192.168.1.4:9000/ws", false},
        {"http://127.0.0.1/ws", false}};
    for (const auto& [url, ok] : cases) {
        qputenv("PEMMET_RELAY", url.toUtf8());
        EXPECT_EQ(Relay::address(store).has_value(), ok) << url.toStdString();
    }
    qunsetenv("PEMMET_RELAY");
    // The setting takes a host (for wss) or a whole address, held to the same rule.
    const QList<std::pair<QString, std::optional<QUrl>>> settings{
        {"relay.example.org:8443", QUrl("wss://relay.example.org:8443/ws")},
        {" wss://relay.example.org ", QUrl("wss://relay.example.org/ws")},
        {"wss://relay.example.org/pets", QUrl("wss://relay.example.org/pets")},
        {"ws://127.0.0.1:9000", QUrl("ws://127.0.0.1:9000/ws")},
        {"ws://relay.example.org", std::nullopt},
        {"http://relay.example.org", std::nullopt},
        {"wss://", std::nullopt},
        {"   ", std::nullopt}};
    for (const auto& [typed, url] : settings)
        EXPECT_EQ(Relay::addressOf(typed), url) << typed.toStdString();

    Relay idle("id", store);
    store.set("relayHost", QJsonValue(QJsonValue::Undefined));
    idle.start();
    EXPECT_FALSE(idle.running());
    EXPECT_EQ(idle.status(), Relay::Status::noServer) << "said as it is, not as connecting";
    store.set("relayHost", "relay.example.org");
    EXPECT_EQ(idle.status(), Relay::Status::off);
}

TEST(Relay, SaysHelloAndBlocksBeforeTheWelcomeAndLearnsItsCode) {
    RelayProcess relay;
    WireClient pest(relay.url());
    const QString pestCode = pest.welcome().value("code").toString();
    pest.send({{"t", "hello"}, {"pet", "Pest"}, {"open", true}});

    Client c(relay.url());
    c.relay->look = [] { return QJsonObject{{"owner", "Impostor"}, {"shades", true}}; };
    c.store.set("blockedCodes", QJsonArray{pestCode});
    ASSERT_TRUE(c.up());
    ASSERT_TRUE(c.relay->code().has_value());
    // The hello and the block were queued before the handshake and still arrived.
    // The hello may be handled just after the welcome went out: ask until it shows.
    bool found = false;
    spinUntil([&] {
        for (const QJsonValue& v : relay.control({{"cmd", "dump"}}).value("online").toArray())
            found = found || v.toObject().value("pet").toString() == "Pip";
        return found;
    });
    EXPECT_TRUE(found);
    pest.send({{"t", "knock"}, {"to", *c.relay->code()}, {"session", "s1"}, {"msg", knockCard().toJson()}});
    EXPECT_EQ(pest.next("closed").value("why").toString(), "declined");
}

TEST(Relay, RefusedKeyLeavesItDisconnectedAndWaitingToRetry) {
    RelayProcess relay;
    WireClient owner(relay.url(), "shared-id");
    ASSERT_FALSE(owner.welcome().isEmpty());
    Client c(relay.url(), "shared-id");
    EXPECT_FALSE(c.up(1500));
    EXPECT_TRUE(c.relay->running());
    EXPECT_EQ(c.clock.pending(), (std::vector<double>{5}));
}

// Two computers with one identity (a copied settings file): the newer takes the connection once, and
// the older stays away instead of taking it back every few seconds.
TEST(Relay, ACopyWithTheSameIdentityTakesOverOnceAndTheOtherStaysAway) {
    RelayProcess relay;
    testlog::LogCapture log;
    Client first(relay.url(), "one-identity");
    ASSERT_TRUE(first.up());
    Client second(relay.url(), "one-identity", "Pip", first.store.string("visitKey").value_or(QString()));
    int welcomes = 0; // connections taken by either, after both were up once
    bool firstUp = true, secondUp = false;
    auto watch = [&](Client& c, bool& up) {
        c.relay->onChange = [&] {
            if (c.relay->connected() && !up) ++welcomes;
            up = c.relay->connected();
        };
    };
    watch(first, firstUp);
    watch(second, secondUp);
    ASSERT_TRUE(second.up());
    ASSERT_TRUE(spinUntil([&] { return !first.relay->connected(); }));
    EXPECT_EQ(welcomes, 1);
    EXPECT_TRUE(first.relay->replaced());
    EXPECT_EQ(first.relay->status(), Relay::Status::replaced);
    EXPECT_FALSE(first.relay->running());
    EXPECT_EQ(log.count({"another computer connected to the relay as this pet"}), 1);

    // A minute of both clocks, a second at a time, with the sockets given time to act.
    for (int second_ = 0; second_ < 60; ++second_) {
        first.clock.advance(1);
        second.clock.advance(1);
        relaytest::spinFor(20);
    }
    EXPECT_EQ(welcomes, 1) << "nobody took the connection back";
    EXPECT_TRUE(second.relay->connected());
    EXPECT_TRUE(first.clock.pending().empty()) << "no reconnection is waiting";

    // The user says to connect here: this one takes over, once, and the other stays away in turn.
    first.relay->start();
    EXPECT_FALSE(first.relay->replaced());
    ASSERT_TRUE(spinUntil([&] { return first.relay->connected() && second.relay->replaced(); }));
    EXPECT_EQ(welcomes, 2);
}

TEST(Relay, CarriesAVisitBetweenTwoInstallsAsVisitLinks) {
    RelayProcess relay;
    Client host(relay.url(), "host-id", "Gerald");
    Client guest(relay.url(), "guest-id", "Pip");
    ASSERT_TRUE(host.up());
    ASSERT_TRUE(guest.up());

    VisitLink::Ptr hosted;
    QString from;
    bool stranger = false;
    host.relay->onKnock = [&](VisitLink::Ptr link, const VisitMessage& m, const QString& code, bool s) {
        hosted = link;
        from = code;
        stranger = s;
        EXPECT_FALSE(m.note.has_value()) << "a stranger's note never arrives";
    };
    QString ringingPet = "-";
    guest.relay->onRinging = [&](const QString& pet) { ringingPet = pet; };
    VisitLink::Ptr trip = guest.relay->knock(*host.relay->code(), knockCard());
    std::vector<VisitMessage> got;
    bool tripClosed = false;
    trip->onMessage = [&](const VisitMessage& m) { got.push_back(m); };
    trip->onClosed = [&] { tripClosed = true; };
    ASSERT_TRUE(spinUntil([&] { return hosted != nullptr; }));
    EXPECT_EQ(from, *guest.relay->code());
    EXPECT_TRUE(stranger);
    EXPECT_EQ(ringingPet, "-") << "the host of a knock by code is no secret: no ringing name";

    VisitMessage answer;
    answer.kind = "answer";
    answer.pet = "Gerald";
    answer.accepted = true;
    hosted->send(answer);
    ASSERT_TRUE(spinUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].accepted, std::optional<bool>(true));
    VisitMessage home;
    home.kind = "home";
    home.gift = "biscuit";
    hosted->send(home, true);
    ASSERT_TRUE(spinUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1].gift, std::optional<QString>("biscuit"));
    EXPECT_EQ(guest.relay->openSessions(), 0) << "a home ends the session";
    EXPECT_EQ(host.relay->openSessions(), 0);
    EXPECT_FALSE(tripClosed) << "the trip code closes its own link after the home";

    // A knock while disconnected gives a link that closes on the next turn, without a reason.
    guest.relay->stop();
    VisitLink::Ptr offline = guest.relay->knock(std::nullopt, knockCard());
    bool closed = false;
    offline->onClosed = [&] { closed = true; };
    EXPECT_FALSE(closed);
    guest.clock.advance(0);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(offline->closeReason.has_value());
}

TEST(Relay, APongTimeoutDropsEverythingAndBacksOffUntilAWelcome) {
    RelayProcess relay;
    Client host(relay.url(), "host-id", "Gerald");
    Client c(relay.url(), "client-id");
    ASSERT_TRUE(host.up());
    ASSERT_TRUE(c.up());
    c.relay->addFriend(*host.relay->code());
    ASSERT_TRUE(spinUntil([&] { return c.relay->friends().size() == 1 && c.relay->friends()[0].online; }));
    VisitLink::Ptr trip = c.relay->knock(*host.relay->code(), knockCard());
    bool tripClosed = false;
    trip->onClosed = [&] { tripClosed = true; };
    ASSERT_TRUE(spinUntil([&] { return host.relay->openSessions() == 1; }));

    // The ping goes out at 25 s; the pong cannot arrive while the event loop is held, and 12 s pass.
    c.clock.advance(25);
    EXPECT_TRUE(c.relay->awaitingPong());
    c.clock.advance(12);
    EXPECT_FALSE(c.relay->connected());
    EXPECT_TRUE(tripClosed);
    EXPECT_FALSE(c.relay->friends()[0].online);
    EXPECT_EQ(c.clock.pending().back(), 5);

    // With the server gone, each attempt fails and the wait doubles up to a minute.
    const quint16 port = relay.port();
    relay.stop();
    std::vector<double> waits;
    double wait = 5;
    for (int i = 0; i < 6; ++i) {
        const int generation = c.relay->generation();
        c.clock.advance(wait);
        // One generation for the attempt, one for its failure.
        ASSERT_TRUE(spinUntil([&] { return c.relay->generation() == generation + 2; })) << "attempt " << i;
        wait = c.clock.pending().back();
        waits.push_back(wait);
    }
    EXPECT_EQ(waits, (std::vector<double>{10, 20, 40, 60, 60, 60}));

    relay.start(port);
    c.clock.advance(60);
    ASSERT_TRUE(spinUntil([&] { return c.relay->connected(); }));
    EXPECT_EQ(c.relay->retry(), 5);
}

TEST(Relay, IgnoresOversizedFramesAndKeepsReading) {
    RelayProcess relay;
    Client c(relay.url());
    ASSERT_TRUE(c.up());
    int drops = 0;
    c.relay->onDrop = [&](VisitLink::Ptr, const VisitMessage&, bool) { ++drops; };
    QJsonObject big = knockCard().toJson();
    big.insert("padding", QString(40000, u'x'));
    relay.control({{"cmd", "drop"}, {"to", *c.relay->code()}, {"msg", big}});
    relay.control({{"cmd", "drop"}, {"to", *c.relay->code()}, {"msg", knockCard().toJson()}});
    ASSERT_TRUE(spinUntil([&] { return drops == 1; }));
    relaytest::spinFor(200);
    EXPECT_EQ(drops, 1);
    EXPECT_TRUE(c.relay->connected());
}

TEST(Relay, LinkedInstallsShareProgressAndAResentChangeSetCountsOnce) {
    RelayProcess relay;
    Client a(relay.url(), "mac-a");
    Client b(relay.url(), "mac-b");
    struct Values {
        qint64 points = 0;
        qint64 earned = 0;
    };
    Values va, vb{100, 100};
    auto local = [](Values& v) {
        SharedProgress::Local l;
        l.points = [&v] { return v.points; };
        l.setPoints = [&v](qint64 p) { v.points = p; };
        l.earned = [&v] { return v.earned; };
        l.setEarned = [&v](qint64 e) { v.earned = e; };
        return l;
    };
    SharedProgress pa(a.store, local(va)), pb(b.store, local(vb));
    bool loseNextState = false;
    a.relay->onState = [&](const QJsonObject& s) { pa.apply(s); };
    b.relay->onState = [&](const QJsonObject& s) {
        if (!std::exchange(loseNextState, false)) pb.apply(s);
    };
    ASSERT_TRUE(a.up());
    ASSERT_TRUE(b.up());
    EXPECT_FALSE(a.relay->sharesProgress()) << "alone, nothing is shared";

    QString linkCode;
    a.relay->onLinkCode = [&](const QString& code) { linkCode = code; };
    a.relay->askLinkCode();
    ASSERT_TRUE(spinUntil([&] { return !linkCode.isEmpty(); }));
    std::optional<bool> linked;
    b.relay->onLinked = [&](bool ok) { linked = ok; };
    b.relay->link(linkCode);
    ASSERT_TRUE(spinUntil([&] { return linked.has_value(); }));
    EXPECT_TRUE(*linked);
    ASSERT_TRUE(spinUntil(
        [&] { return b.relay->connected() && b.relay->sharesProgress() && a.relay->sharesProgress(); }));
    EXPECT_EQ(b.relay->code(), a.relay->code());

    // B's first change set: its 100 points and the (empty) friend list; the acknowledgement is lost.
    loseNextState = true;
    auto push = [](Client& c, SharedProgress& p) {
        if (const auto set = p.push()) c.relay->sync(set->first, set->second);
    };
    push(b, pb);
    ASSERT_TRUE(spinUntil([&] { return va.points == 100; })) << "A hears the new total";
    const QJsonObject pending = b.store.object("syncPending").value_or(QJsonObject());
    ASSERT_FALSE(pending.isEmpty());
    EXPECT_EQ(pending.value("changes").toObject().value("points").toInteger(), 100);

    // Sent again, the same op: applied once, acknowledged now.
    push(b, pb);
    ASSERT_TRUE(spinUntil([&] { return !b.store.contains("syncPending"); }));
    EXPECT_EQ(vb.points, 100);
    EXPECT_EQ(b.store.intOr("syncPoints", -1), 100);
    EXPECT_TRUE(b.store.boolOr("syncSeeded", false));
    relaytest::spinFor(200);
    EXPECT_EQ(va.points, 100) << "the repeat did not count twice";

    // A spends 30: both end at 70.
    va.points = 70;
    b.clock.advance(0);
    push(a, pa);
    ASSERT_TRUE(spinUntil([&] { return vb.points == 70 && !a.store.contains("syncPending"); }));
    EXPECT_EQ(va.points, 70);
}
