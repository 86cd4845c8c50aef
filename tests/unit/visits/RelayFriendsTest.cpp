#include "visits/FriendList.h"
#include "visits/PretendRelayClock.h"
#include "visits/Relay.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The friend list and presence as the server reports them, handed in as the server would send them.

namespace {

struct Fixture {
    Fixture() { relay.handle({{"t", "welcome"}, {"code", "OWN-1234"}, {"syncProtocol", 2}}); }

    QTemporaryDir dir;
    Defaults store{dir.path() + "/defaults.json"};
    PretendRelayClock clock;
    Relay relay{"id", store, clock};
};

} // namespace

// One entry as a friend: its id (at most 64 characters, else the code), its tidied names and code, and
// whether it is online (not when the entry does not say).
TEST(RelayFriends, AnEntryBecomesAFriendOnlyWithACode) {
    const QString longId(70, u'x');
    struct Case {
        const char* name;
        QJsonObject entry;
        std::optional<QString> id, code;
        QString owner, pet;
        bool online;
    };
    const Case cases[] = {
        {"whole",
         {{"code", "fox 1000"}, {"id", "abc"}, {"owner", "Sam!"}, {"pet", "Pip"}, {"online", true}},
         "abc",
         "FOX-1000",
         "Sam",
         "Pip",
         true},
        {"a long id", {{"code", "FOX-1000"}, {"id", longId}}, longId.left(64), "FOX-1000", "", "", false},
        {"no id", {{"code", "FOX-1000"}, {"id", 7}}, "FOX-1000", "FOX-1000", "", "", false},
        {"no code", {{"id", "abc"}, {"online", true}}, std::nullopt, std::nullopt, "", "", false},
        {"a code that is a number", {{"code", 1000}}, std::nullopt, std::nullopt, "", "", false},
        {"a code of neither form", {{"code", "F-1000"}}, std::nullopt, std::nullopt, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = Relay::peer(c.entry);
        ASSERT_EQ(p.has_value(), c.code.has_value());
        if (!p) continue;
        EXPECT_EQ(p->id, *c.id);
        EXPECT_EQ(p->code, c.code);
        EXPECT_EQ(p->owner, c.owner);
        EXPECT_EQ(p->pet, c.pet);
        EXPECT_EQ(p->online, c.online);
        EXPECT_FALSE(p->stranger);
    }
}

// The server's list is read up to as many entries as the user can have friends; an entry of this
// install's own account leaves the stored list as well.
TEST(RelayFriends, TheServersListIsReadUpToSixtyAndDropsOwnCodes) {
    Fixture f;
    QJsonArray codes, list;
    for (int i = 0; i < FriendList::maxFriends + 1; ++i) {
        const QString code = QStringLiteral("FOX-%1").arg(1000 + i);
        codes << code;
        list << QJsonObject{{"code", code}, {"online", true}};
    }
    f.store.set("friendCodes", codes);
    int changes = 0;
    f.relay.onChange = [&] { ++changes; };
    f.relay.handle({{"t", "friends"}, {"list", list}});
    EXPECT_EQ(f.relay.friends().size(), 60);
    EXPECT_EQ(f.relay.friends().back().code, "FOX-1059");
    EXPECT_EQ(changes, 1);

    f.relay.handle({{"t", "friends"},
                    {"list", QJsonArray{QJsonObject{{"code", "FOX-1000"}, {"own", true}},
                                        QJsonObject{{"code", "FOX-1001"}, {"own", false}}}}});
    ASSERT_EQ(f.relay.friends().size(), 1);
    EXPECT_EQ(f.relay.friends()[0].code, "FOX-1001");
    EXPECT_FALSE(f.relay.friendList().codes().contains("FOX-1000"));
    EXPECT_TRUE(f.relay.friendList().codes().contains("FOX-1001"));
}

// Presence: an online friend replaces his entry whole and clears his unknown and retired marks; an
// offline one keeps his names; a code not added is ignored.
TEST(RelayFriends, PresenceUpdatesOnlyFriends) {
    Fixture f;
    f.store.set("friendCodes", QJsonArray{"FOX-1000", "HARE-2000"});
    f.relay.handle({{"t", "friends"},
                    {"list", QJsonArray{QJsonObject{{"code", "FOX-1000"}, {"pet", "Pip"}, {"retired", true}},
                                        QJsonObject{{"code", "HARE-2000"}, {"unknown", true}}}}});
    ASSERT_EQ(f.relay.friends().size(), 1);
    int changes = 0;
    f.relay.onChange = [&] { ++changes; };
    f.relay.handle({{"t", "presence"}, {"code", "FOX-1000"}, {"pet", "Bo"}, {"online", true}});
    EXPECT_EQ(f.relay.friends()[0].pet, "Bo");
    EXPECT_TRUE(f.relay.retiredCodes().isEmpty());
    f.relay.handle({{"t", "presence"}, {"code", "HARE-2000"}, {"online", false}});
    EXPECT_EQ(f.relay.friends().size(), 1) << "an offline friend not listed is not added";
    EXPECT_EQ(f.relay.unknownCodes(), QSet<QString>{"HARE-2000"});
    f.relay.handle({{"t", "presence"}, {"code", "MOLE-3000"}, {"online", true}});
    EXPECT_EQ(changes, 2);
}
