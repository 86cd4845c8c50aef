// The practice friend as its own process (its own home and settings) on a private network with a real
// avahi-daemon (run by scripts/lan-session), met by a visit network in the test process.

#include "visits/VisitNet.h"

#include "support/EventLoop.h"
#include "support/PracticeProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testloop::spin;
using testloop::waitUntil;

class PracticeFriendLan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            << "run inside scripts/lan-session: it starts the private bus and avahi-daemon";
    }
};

TEST_F(PracticeFriendLan, HostsAVisitorAndSendsHimHome) {
    PracticeProcess gerald({});
    ASSERT_TRUE(waitUntil([&] { return gerald.saw("practice friend running as Sam's Gerald"); }, 10000))
        << gerald.lines().join("\n").toStdString();

    VisitNet me("lan-visitor");
    me.identity = [] { return std::make_pair(QString("Al"), QString("Pip")); };
    me.start();
    ASSERT_TRUE(waitUntil([&] { return me.peers.size() == 1; }, 20000));
    EXPECT_EQ(me.peers[0].label(), "Sam's Gerald");
    EXPECT_TRUE(me.peers[0].id.startsWith("practice-"));

    VisitMessage card;
    card.owner = "Al";
    card.pet = "Pip";
    card.note = "Hi\tthere \u202Eevil";
    card.gift = "biscuit";
    card.mischief = "nick";
    VisitLink::Ptr link = me.knock(*me.peers[0].endpoint, card);
    std::vector<std::pair<qint64, VisitMessage>> got;
    bool closed = false;
    QElapsedTimer clock;
    clock.start();
    link->onMessage = [&](const VisitMessage& m) { got.emplace_back(clock.elapsed(), m); };
    link->onClosed = [&] { closed = true; };

    // Terminal text loses the tab and the right-to-left override.
    ASSERT_TRUE(waitUntil([&] {
        return gerald.saw("knock from Al's Pip: note=Hithere evil preset=- gift=biscuit prank=nick");
    })) << gerald.lines().join("\n").toStdString();
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }, 6000));
    EXPECT_GE(got[0].first, 2500);
    VisitMessage answer;
    answer.kind = "answer";
    answer.owner = "Sam";
    answer.pet = "Gerald";
    answer.accepted = true;
    EXPECT_EQ(got[0].second, answer);
    EXPECT_TRUE(gerald.saw("let him in"));

    ASSERT_TRUE(waitUntil([&] { return closed; }, 26000)) << gerald.lines().join("\n").toStdString();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_GE(got[1].first, 23000);
    VisitMessage home;
    home.kind = "home";
    home.pet = "Pemmet"; // the empty pet, cleaned on the way out
    home.gift = "biscuit";
    home.events = QStringList{"fed", "pint"};
    home.note = "He was no trouble. Ate everything. Come again.";
    EXPECT_EQ(got[1].second, home);
    EXPECT_EQ(gerald.lines(),
              QStringList({"practice friend running as Sam's Gerald",
                           "knock from Al's Pip: note=Hithere evil preset=- gift=biscuit prank=nick",
                           "let him in", "sent him home"}));
}

TEST_F(PracticeFriendLan, KnocksOnceAtThePetThatIsNotAPracticeFriend) {
    PracticeProcess quiet({});
    PracticeProcess knocker({"--knock"});
    ASSERT_TRUE(waitUntil([&] { return quiet.saw("practice friend running as Sam's Gerald"); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return knocker.saw("practice friend running as Sam's Gerald"); }, 10000));
    // Long enough for the knocker to see the other practice friend and look twice.
    spin(5000);
    EXPECT_EQ(knocker.lines().size(), 1);
    EXPECT_EQ(quiet.lines().size(), 1);

    VisitNet me("lan-host");
    me.identity = [] { return std::make_pair(QString("Al"), QString("Pip")); };
    std::vector<std::pair<VisitLink::Ptr, VisitMessage>> knocks;
    me.onKnock = [&](VisitLink::Ptr link, const VisitMessage& m) { knocks.emplace_back(link, m); };
    me.start();
    ASSERT_TRUE(waitUntil([&] { return knocks.size() == 1; }, 20000))
        << knocker.lines().join("\n").toStdString();
    EXPECT_TRUE(knocker.saw("knocking at Al's Pip"));

    VisitMessage card = knocks[0].second;
    EXPECT_TRUE(card.id.startsWith("practice-"));
    card.id.clear();
    VisitMessage expected;
    expected.kind = "knock";
    expected.owner = "Sam";
    expected.pet = "Gerald";
    expected.colour = 0x6FD08A;
    expected.hat = "party";
    expected.note = "Gerald wanted to see your screen. Feed him if he asks.";
    expected.gift = "pint";
    expected.mischief = "snowball";
    EXPECT_EQ(card, expected);

    VisitLink::Ptr link = knocks[0].first;
    VisitMessage answer;
    answer.kind = "answer";
    answer.accepted = true;
    answer.owner = "Al";
    answer.pet = "Pip";
    link->send(answer);
    VisitMessage home;
    home.kind = "home";
    home.events = QStringList{"fed"};
    home.note = "Bye";
    home.gift = "dinner";
    link->send(home, true);
    ASSERT_TRUE(waitUntil([&] { return knocker.saw("line closed"); }, 5000))
        << knocker.lines().join("\n").toStdString();
    EXPECT_EQ(knocker.lines(),
              QStringList({"practice friend running as Sam's Gerald", "knocking at Al's Pip",
                           "answer: accepted=true events=[] note=- preset=- gift=- from=Al's Pip",
                           R"(home: accepted=- events=["fed"] note=Bye preset=- gift=dinner from=Pemmet)",
                           "line closed"}));
    spin(2500); // no second knock
    EXPECT_EQ(knocks.size(), 1u);
    EXPECT_EQ(quiet.lines().size(), 1);
}

} // namespace
