// Two local visit networks on a private network with a real avahi-daemon (run by scripts/lan-session).

#include "visits/AvahiDiscovery.h"
#include "visits/VisitNet.h"

#include "support/EventLoop.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using testloop::waitUntil;

class VisitNetLan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            << "run inside scripts/lan-session: it starts the private bus and avahi-daemon";
    }

    static std::unique_ptr<VisitNet> makeNet(const QString& id, const QString& owner, const QString& pet) {
        auto net = std::make_unique<VisitNet>(id);
        net->identity = [owner, pet] { return std::make_pair(owner, pet); };
        return net;
    }

    static QStringList labels(const VisitNet& net) {
        QStringList out;
        for (const auto& p : net.peers)
            out << p.id + QLatin1Char('=') + p.label();
        return out;
    }
};

TEST_F(VisitNetLan, TwoPetsFindEachOtherButNotThemselvesAndKnock) {
    auto host = makeNet("lan-host", "Sam", "Gerald");
    auto guest = makeNet("lan-guest", "", "Pip");
    // A service of our type whose TXT record names no pet.
    AvahiDiscovery bare;
    bare.publish("lan-bare", VisitNet::defaultServiceType, 9, {{"owner", "Al"}});

    std::vector<std::pair<VisitLink::Ptr, VisitMessage>> knocks;
    host->onKnock = [&](VisitLink::Ptr link, const VisitMessage& m) { knocks.emplace_back(link, m); };
    host->start();
    guest->start();
    ASSERT_TRUE(waitUntil([&] { return host->peers.size() == 2 && guest->peers.size() == 2; }, 20000))
        << labels(*host).join(", ").toStdString() << " / " << labels(*guest).join(", ").toStdString();
    EXPECT_EQ(labels(*host), QStringList({"lan-bare=Al's Pemmet", "lan-guest=Pip"}));
    EXPECT_EQ(labels(*guest), QStringList({"lan-bare=Al's Pemmet", "lan-host=Sam's Gerald"}));

    VisitMessage card;
    card.kind = "knock";
    card.pet = "Pip";
    card.note = "Hello!";
    card.dev = true;
    VisitLink::Ptr out = guest->knock(*guest->peers.back().endpoint, card);
    std::vector<VisitMessage> answers;
    out->onMessage = [&](const VisitMessage& m) { answers.push_back(m); };
    ASSERT_TRUE(waitUntil([&] { return knocks.size() == 1; }, 15000));
    EXPECT_EQ(knocks[0].second.id, "lan-guest");
    EXPECT_EQ(knocks[0].second.note, "Hello!");
    EXPECT_FALSE(knocks[0].second.dev);

    VisitMessage answer;
    answer.kind = "answer";
    answer.owner = "Sam";
    answer.pet = "Gerald";
    answer.accepted = false;
    knocks[0].first->send(answer, true);
    int closed = 0;
    out->onClosed = [&] { ++closed; };
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }, 5000));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].accepted, false);
    EXPECT_EQ(answers[0].label(), "Sam's Gerald");

    // Gone from the network: the others forget it.
    host->stop();
    ASSERT_TRUE(waitUntil([&] { return guest->peers.size() == 1; }, 15000));
    EXPECT_EQ(guest->peers[0].id, "lan-bare");
}

} // namespace

namespace {

TEST_F(VisitNetLan, TheDaemonGoingAwayEmptiesThePeersAndHangsNothing) {
    const qint64 daemon = qEnvironmentVariable("PEMMET_LAN_AVAHI_PID").toLongLong();
    ASSERT_GT(daemon, 0) << "scripts/lan-session names its avahi-daemon in PEMMET_LAN_AVAHI_PID";
    auto a = makeNet("lan-a", "", "Pip");
    auto b = makeNet("lan-b", "", "Bob");
    a->start();
    b->start();
    ASSERT_TRUE(waitUntil([&] { return a->peers.size() == 1; }, 20000));
    const VisitNet::Endpoint endpoint = *a->peers[0].endpoint;

    ASSERT_EQ(::kill(pid_t(daemon), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return a->peers.empty(); }, 10000));
    // Knocking now cannot find the peer: the link ends at once instead of waiting.
    bool closed = false;
    VisitLink::Ptr link = a->knock(endpoint, VisitMessage{});
    link->onClosed = [&] { closed = true; };
    EXPECT_TRUE(waitUntil([&] { return closed; }, 3000));
    a->stop();
    a->start();
    EXPECT_TRUE(a->running());
}

} // namespace

namespace {

TEST_F(VisitNetLan, ACrowdOfPetsIsCappedAndSaidOnce) {
    QStringList lines;
    static QStringList* logged = nullptr;
    logged = &lines;
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QLatin1String(context.category) == QLatin1String("pemmet.visits")) *logged << text;
        });
    std::vector<std::unique_ptr<AvahiDiscovery>> crowd;
    for (int i = 0; i < 120; ++i) {
        crowd.push_back(std::make_unique<AvahiDiscovery>());
        crowd.back()->publish(QStringLiteral("crowd-%1").arg(i, 3, 10, QLatin1Char('0')),
                              VisitNet::defaultServiceType, quint16(1000 + i),
                              {{"pet", QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))}});
    }
    auto me = makeNet("lan-me", "", "Pip");
    me->start();
    const bool filled = waitUntil([&] { return me->peers.size() == size_t(VisitNet::maxPeers); }, 30000);
    testloop::spin(2000);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(filled) << me->peers.size();
    EXPECT_EQ(me->peers.size(), size_t(VisitNet::maxPeers));
    EXPECT_TRUE(std::is_sorted(me->peers.begin(), me->peers.end(),
                               [](const auto& a, const auto& b) { return a.label() < b.label(); }));
    EXPECT_EQ(lines.filter("services nearby; the rest wait for room").size(), 1)
        << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter("pets nearby; listing the first").size(), 1) << lines.join("\n").toStdString();

    // A pet that comes while the daemon's browse is full waits, and is listed once the crowd leaves.
    auto late = makeNet("lan-late", "", "Aardvark");
    late->start();
    testloop::spin(2000);
    EXPECT_NE(me->peers.front().pet, "Aardvark") << "the crowd holds every place";
    crowd.clear();
    EXPECT_TRUE(waitUntil([&] { return labels(*me) == QStringList{"lan-late=Aardvark"}; }, 30000))
        << labels(*me).join(", ").toStdString();
}

} // namespace
