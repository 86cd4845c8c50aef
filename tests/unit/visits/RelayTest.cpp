#include "visits/Relay.h"
#include "visits/PretendRelayClock.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The dispatcher on its own: messages handed in as the server would send them.

namespace {

struct Fixture {
    Fixture() { relay.handle({{"t", "welcome"}, {"code", "OWN-1234"}, {"syncProtocol", 1}}); }

    QTemporaryDir dir;
    Defaults store{dir.path() + "/defaults.json"};
    PretendRelayClock clock;
    Relay relay{"id", store, clock};
};

QJsonObject knockRecord(const QString& kind = "knock") {
    return {{"kind", kind}, {"pet", "Gerald"}, {"note", "hi"}};
}

} // namespace

TEST(RelayDispatch, DecidesWhetherAKnockComesFromAStranger) {
    Fixture f;
    f.store.set("friendCodes", QJsonArray{"FOX-1000"});
    std::vector<std::pair<QString, bool>> knocks;
    f.relay.onKnock = [&](VisitLink::Ptr, const VisitMessage&, const QString& from, bool stranger) {
        knocks.emplace_back(from, stranger);
    };
    f.relay.handle({{"t", "knock"}, {"from", "fox 1000"}, {"session", "a"}, {"msg", knockRecord()}});
    f.relay.handle({{"t", "knock"}, {"from", "HARE-2000"}, {"session", "b"}, {"msg", knockRecord()}});
    f.relay.handle(
        {{"t", "knock"}, {"from", "FOX-1000"}, {"session", "c"}, {"msg", knockRecord()}, {"random", true}});
    f.relay.handle({{"t", "knock"},
                    {"from", "FOX-1000"},
                    {"session", "d"},
                    {"msg", knockRecord()},
                    {"stranger", false},
                    {"random", true}});
    // Ignored: a record of another kind, no caller, a caller that is no code.
    f.relay.handle({{"t", "knock"}, {"from", "FOX-1000"}, {"session", "e"}, {"msg", knockRecord("home")}});
    f.relay.handle({{"t", "knock"}, {"session", "f"}, {"msg", knockRecord()}});
    f.relay.handle({{"t", "knock"}, {"from", "\u001b[2J"}, {"session", "g"}, {"msg", knockRecord()}});
    const std::vector<std::pair<QString, bool>> want{
        {"FOX-1000", false}, {"HARE-2000", true}, {"FOX-1000", true}, {"FOX-1000", false}};
    EXPECT_EQ(knocks, want);
    EXPECT_EQ(f.relay.openSessions(), 4);
}

TEST(RelayDispatch, EndsASessionOnARefusalAndIgnoresALaterClose) {
    Fixture f;
    VisitLink::Ptr link;
    f.relay.onKnock = [&](VisitLink::Ptr l, const VisitMessage&, const QString&, bool) { link = l; };
    f.relay.handle({{"t", "knock"}, {"from", "FOX-1000"}, {"session", "s"}, {"msg", knockRecord()}});
    ASSERT_TRUE(link);
    std::vector<VisitMessage> got;
    int closed = 0;
    link->onMessage = [&](const VisitMessage& m) { got.push_back(m); };
    link->onClosed = [&] { ++closed; };
    f.relay.handle(
        {{"t", "msg"}, {"session", "s"}, {"msg", QJsonObject{{"kind", "answer"}, {"accepted", false}}}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].accepted, std::optional<bool>(false));
    EXPECT_EQ(f.relay.openSessions(), 0);
    f.relay.handle({{"t", "closed"}, {"session", "s"}, {"why", "declined"}});
    EXPECT_EQ(closed, 0) << "the session was already over";
    f.relay.handle({{"t", "msg"}, {"session", "unknown"}, {"msg", QJsonObject{{"kind", "home"}}}});
    EXPECT_EQ(got.size(), 1u);
}

TEST(RelayDispatch, KeepsFriendsAndPresenceFromTheServer) {
    Fixture f;
    f.store.set("friendCodes", QJsonArray{"FOX-1000", "HARE-2000", "MOLE-3000"});
    f.relay.handle(
        {{"t", "friends"},
         {"list",
          QJsonArray{QJsonObject{{"code", "FOX-1000"}, {"owner", "Sam!"}, {"pet", "Pip"}, {"online", true}},
                     QJsonObject{{"code", "HARE-2000"}, {"unknown", true}},
                     QJsonObject{{"code", "MOLE-3000"}, {"retired", true}}}}});
    ASSERT_EQ(f.relay.friends().size(), 2);
    EXPECT_EQ(f.relay.friends()[0].label(), "Sam's Pip");
    EXPECT_EQ(f.relay.unknownCodes(), QSet<QString>{"HARE-2000"});
    EXPECT_EQ(f.relay.retiredCodes(), QSet<QString>{"MOLE-3000"});

    f.relay.handle({{"t", "presence"}, {"code", "FOX-1000"}, {"online", false}});
    EXPECT_FALSE(f.relay.friends()[0].online);
    EXPECT_EQ(f.relay.friends()[0].pet, "Pip") << "an offline friend keeps his names";
    f.relay.handle({{"t", "presence"}, {"code", "OTTER-4K7Q"}, {"online", true}});
    EXPECT_EQ(f.relay.friends().size(), 2) << "presence of someone not added is dropped";
    f.relay.handle({{"t", "presence"}, {"code", "HARE-2000"}, {"pet", "Hop"}, {"online", true}});
    ASSERT_EQ(f.relay.friends().size(), 3);
    EXPECT_TRUE(f.relay.unknownCodes().isEmpty());

    // Sharing needs sync protocol 2: this server spoke 1.
    int states = 0;
    f.relay.onState = [&](const QJsonObject&) { ++states; };
    f.relay.handle({{"t", "state"}, {"code", "OWN-1234"}, {"linked", true}});
    EXPECT_FALSE(f.relay.sharesProgress());
    EXPECT_EQ(states, 0);
    f.relay.handle({{"t", "welcome"}, {"code", "OWN-1234"}, {"syncProtocol", 2}, {"linked", true}});
    EXPECT_TRUE(f.relay.sharesProgress());
    EXPECT_EQ(states, 1);
}
