#include "visits/VisitNet.h"

#include "support/EventLoop.h"
#include "visits/PretendDiscovery.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testloop::spin;
using testloop::waitUntil;

class VisitNetTest : public ::testing::Test {
protected:
    std::shared_ptr<PretendDiscovery::Network> network = PretendDiscovery::makeNetwork();

    std::unique_ptr<VisitNet> makeNet(const QString& id, const QString& owner, const QString& pet) {
        auto net = std::make_unique<VisitNet>(id, VisitNet::defaultServiceType,
                                              std::make_unique<PretendDiscovery>(network));
        net->identity = [owner, pet] { return std::make_pair(owner, pet); };
        return net;
    }

    static QStringList labels(const VisitNet& net) {
        QStringList out;
        for (const auto& p : net.peers)
            out << p.label();
        return out;
    }
};

TEST_F(VisitNetTest, PeersAreTheOthersSortedByLabelWithTidyNames) {
    auto a = makeNet("id-a", "Zed", "Pip!");
    auto b = makeNet("id-b", "", "Gerald");
    a->start();
    b->start();
    PretendDiscovery::publishForeign(network, "id-c", VisitNet::defaultServiceType, 1,
                                     ServiceDiscovery::Txt{{"owner", "Al"}});
    PretendDiscovery::publishForeign(network, "id-d", VisitNet::defaultServiceType, 1, std::nullopt);
    PretendDiscovery::publishForeign(network, "id-e", "_other._tcp", 1, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return a->peers.size() == 3 && b->peers.size() == 3; }));
    EXPECT_EQ(labels(*a), QStringList({"Al's Pemmet", "Gerald", "Pemmet"}));
    EXPECT_EQ(labels(*b), QStringList({"Al's Pemmet", "Pemmet", "Zed's Pip"}));
    EXPECT_EQ(b->peers.back().id, "id-a");
    ASSERT_TRUE(b->peers.back().endpoint);
    EXPECT_EQ(b->peers.back().endpoint->name, "id-a");
    EXPECT_TRUE(b->peers.back().online);
    EXPECT_FALSE(b->peers.back().code);

    a->stop();
    EXPECT_TRUE(a->peers.empty());
    EXPECT_FALSE(a->running());
    ASSERT_TRUE(waitUntil([&] { return b->peers.size() == 2; }));
}

TEST_F(VisitNetTest, ACrowdedNetworkKeepsFiftyPeers) {
    auto a = makeNet("me", "", "Pip");
    a->start();
    for (int i = 0; i < 100; ++i)
        PretendDiscovery::publishForeign(
            network, QStringLiteral("peer-%1").arg(i, 3, 10, QLatin1Char('0')), VisitNet::defaultServiceType,
            1, ServiceDiscovery::Txt{{"pet", QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))}});
    ASSERT_TRUE(waitUntil([&] { return a->peers.size() == 50; }));
    spin(50);
    EXPECT_EQ(a->peers.size(), 50u);
    EXPECT_EQ(a->peers.front().pet, "P000");
    EXPECT_EQ(a->peers.back().pet, "P049");
}

// A browse holds a hundred services; the rest wait and are taken as room frees, so a pet that comes
// during a flood is listed once it ends.
TEST_F(VisitNetTest, APetThatComesDuringAFloodIsListedOnceItEnds) {
    auto me = makeNet("me", "", "Pip");
    me->start();
    std::vector<std::unique_ptr<PretendDiscovery>> crowd;
    for (int i = 0; i < 120; ++i) {
        crowd.push_back(std::make_unique<PretendDiscovery>(network));
        crowd.back()->publish(QStringLiteral("crowd-%1").arg(i, 3, 10, QLatin1Char('0')),
                              VisitNet::defaultServiceType, 1,
                              {{"pet", QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))}});
    }
    ASSERT_TRUE(waitUntil([&] { return me->peers.size() == 50; }));
    auto late = makeNet("late", "", "Aardvark");
    late->start();
    spin(50);
    EXPECT_EQ(me->peers.front().pet, "P000") << "the late pet waits for room";

    // One of the crowd leaves: the first that waited takes its place, not the late pet.
    crowd.erase(crowd.begin());
    ASSERT_TRUE(waitUntil([&] { return me->peers.front().pet == "P001"; }));
    spin(50);
    EXPECT_NE(labels(*me).front(), "Aardvark");

    crowd.clear();
    EXPECT_TRUE(waitUntil([&] { return labels(*me) == QStringList{"Aardvark"}; }))
        << labels(*me).join(", ").toStdString();
}

TEST(VisitPeer, Labels) {
    using Peer = VisitNet::Peer;
    EXPECT_EQ((Peer{"x", "Sam", "Pip", std::nullopt, "CODE", true, true}).label(), "a stranger");
    EXPECT_EQ((Peer{"x", "Sam", "Pip", std::nullopt, std::nullopt, true, false}).label(), "Sam's Pip");
    EXPECT_EQ((Peer{"x", "", "Pip", std::nullopt, std::nullopt, true, false}).label(), "Pip");
    EXPECT_EQ((Peer{"x", "Sam", "", std::nullopt, "ZIB-1234ABCD", true, false}).label(), "ZIB-1234ABCD");
    EXPECT_EQ((Peer{"x", "", "", std::nullopt, std::nullopt, true, false}).label(), "a friend");
}

class KnockTest : public VisitNetTest {
protected:
    std::unique_ptr<VisitNet> host = makeNet("host-id", "Sam", "Gerald");
    std::unique_ptr<VisitNet> guest = makeNet("guest-id", "Al", "Pip");
    std::vector<std::pair<VisitLink::Ptr, VisitMessage>> knocks;

    void SetUp() override {
        host->onKnock = [this](VisitLink::Ptr link, const VisitMessage& m) { knocks.emplace_back(link, m); };
        host->start();
        guest->start();
        ASSERT_TRUE(waitUntil([&] { return guest->peers.size() == 1; }));
    }

    VisitNet::Endpoint hostEndpoint() const { return *guest->peers.front().endpoint; }

    // A raw connection to the host, as from a program that is not a pet.
    std::unique_ptr<QTcpSocket> connectRaw() {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, host->port());
        EXPECT_TRUE(waitUntil([&] { return s->state() == QAbstractSocket::ConnectedState; }));
        return s;
    }
};

TEST_F(KnockTest, AKnockCarriesTheSendersIdAndLosesTheDeveloperFields) {
    VisitMessage card;
    card.kind = "home";
    card.id = "forged";
    card.pet = "Pip";
    card.entrance = "blackhole";
    card.dev = true;
    card.shower = true;
    card.gift = "pint";
    VisitLink::Ptr out = guest->knock(hostEndpoint(), card);
    std::vector<VisitMessage> answers;
    out->onMessage = [&](const VisitMessage& m) { answers.push_back(m); };

    ASSERT_TRUE(waitUntil([&] { return knocks.size() == 1; }));
    const VisitMessage& got = knocks[0].second;
    EXPECT_EQ(got.kind, "knock");
    EXPECT_EQ(got.id, "guest-id");
    EXPECT_EQ(got.gift, "pint");
    EXPECT_FALSE(got.entrance);
    EXPECT_FALSE(got.dev);
    EXPECT_FALSE(got.shower);

    VisitMessage answer;
    answer.kind = "answer";
    answer.accepted = true;
    answer.pet = "Gerald";
    knocks[0].first->send(answer);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].accepted, true);
    EXPECT_EQ(answers[0].pet, "Gerald");
}

TEST_F(KnockTest, OnlyTheFirstKnockOfALinkReachesTheOwner) {
    auto raw = connectRaw();
    raw->write(R"({"kind":"answer","pet":"Early"})"
               "\n"
               R"({"kind":"knock","pet":"One"})"
               "\n"
               R"({"kind":"knock","pet":"Two"})"
               "\n");
    ASSERT_TRUE(waitUntil([&] { return knocks.size() == 1; }));
    spin(100);
    ASSERT_EQ(knocks.size(), 1u);
    EXPECT_EQ(knocks[0].second.pet, "One");

    // The owner takes over the link and hears what follows.
    std::vector<QString> later;
    knocks[0].first->onMessage = [&](const VisitMessage& m) { later.push_back(m.pet); };
    raw->write(R"({"kind":"knock","pet":"Three"})"
               "\n");
    ASSERT_TRUE(waitUntil([&] { return later.size() == 1; }));
    EXPECT_EQ(later[0], "Three");
}

TEST_F(KnockTest, FourSilentConnectionsAtMostAndTheyDoNotWaitForEver) {
    host->knockWaitMs = 1500;
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 4; ++i)
        silent.push_back(connectRaw());
    ASSERT_TRUE(waitUntil([&] { return host->inbound.size() == 4; }));

    VisitMessage card;
    card.pet = "Pip";
    VisitLink::Ptr refused = guest->knock(hostEndpoint(), card);
    ASSERT_TRUE(waitUntil([&] { return refused->closed(); }));
    EXPECT_TRUE(knocks.empty());

    silent[0]->write(R"({"kind":"knock","pet":"Quick"})"
                     "\n");
    ASSERT_TRUE(waitUntil([&] { return knocks.size() == 1; }));
    knocks[0].first->onMessage = [](const VisitMessage&) {}; // the host listens on: not a silent link
    VisitLink::Ptr accepted = guest->knock(hostEndpoint(), card);
    ASSERT_TRUE(waitUntil([&] { return knocks.size() == 2; }));
    EXPECT_FALSE(accepted->closed());

    // The three that never knock are closed after the wait; the knocked links stay open.
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 1; i < 4; ++i)
            if (silent[i]->state() != QAbstractSocket::UnconnectedState) return false;
        return true;
    }));
    EXPECT_FALSE(knocks[0].first->closed());
    EXPECT_FALSE(accepted->closed());
}

TEST_F(KnockTest, KnockingAtAVanishedPetClosesTheLink) {
    const VisitNet::Endpoint endpoint = hostEndpoint();
    host->stop();
    int closed = 0;
    VisitLink::Ptr out = guest->knock(endpoint, VisitMessage{});
    out->onClosed = [&] { ++closed; };
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
}

TEST_F(KnockTest, StoppingLeavesOpenLinksAlone) {
    VisitLink::Ptr out = guest->knock(hostEndpoint(), VisitMessage{});
    ASSERT_TRUE(waitUntil([&] { return knocks.size() == 1; }));
    host->stop();
    guest->stop();
    VisitMessage answer;
    answer.kind = "answer";
    std::vector<VisitMessage> got;
    out->onMessage = [&](const VisitMessage& m) { got.push_back(m); };
    knocks[0].first->send(answer);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_FALSE(out->closed());
}

} // namespace
