#include "visits/FriendList.h"
#include "visits/RelayWire.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Store {
    QTemporaryDir dir;
    Defaults defaults{dir.path() + "/defaults.json"};
    FriendList list{defaults};
};

} // namespace

TEST(FriendList, TidiesTypedCodesIntoOneShape) {
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {"  zib 1a2b3c4d ", "ZIB-1A2B3C4D"},
        {"zib-a1b2c3d4", "ZIB-A1B2C3D4"},
        {"otter \u2013 4k7q", "OTTER-4K7Q"},
        {"otter_4k7q", "OTTER-4K7Q"},
        {"OTTER4K7QABCD", "OTTER-4K7QABCD"},
        {"OTTER4K7QABCDE", std::nullopt}, // the part after the word is 4 to 8 characters
        {"o-1234", std::nullopt},         // the word needs two letters
        {"ox-1234", "OX-1234"},
        {"abcdefghijkl 1234", "ABCDEFGHIJKL-1234"}, // and holds twelve at most
        {"abcdefghijklm 1234", std::nullopt},
        {"otter 4k7", std::nullopt},  // and the part after it four at least
        {"otter-k4k7", std::nullopt}, // the part must start with a digit
        {"zib g1234567", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [typed, want] : cases)
        EXPECT_EQ(RelayWire::tidyCode(typed), want) << typed.toStdString();
}

TEST(FriendList, AddsWithTheRightResultAndKeepsTheWaitingListsInStep) {
    Store s;
    EXPECT_EQ(s.list.add("nonsense", "OWN-1234"), FriendList::Add::invalid);
    EXPECT_EQ(s.list.add("own 1234", "OWN-1234"), FriendList::Add::ownCode);
    s.list.remove("OTTER-4K7Q");
    EXPECT_EQ(s.list.add("otter 4k7q", "OWN-1234"), FriendList::Add::added);
    EXPECT_EQ(s.list.codes(), QStringList{"OTTER-4K7Q"});
    EXPECT_EQ(s.list.toAdd(), QStringList{"OTTER-4K7Q"});
    EXPECT_TRUE(s.list.toRemove().isEmpty()) << "adding takes the code out of the removals";
    EXPECT_EQ(s.list.add("OTTER-4K7Q", "OWN-1234"), FriendList::Add::alreadyFriend);

    for (int i = s.list.codes().size(); i < 60; ++i)
        s.list.add(QStringLiteral("FOX-%1").arg(1000 + i), "OWN-1234");
    EXPECT_EQ(s.list.codes().size(), 60);
    EXPECT_EQ(s.list.add("FOX-9999", "OWN-1234"), FriendList::Add::listFull);
    EXPECT_EQ(s.list.add("OWN-1234", "OWN-1234"), FriendList::Add::ownCode) << "even with the list full";

    s.list.remove("OTTER-4K7Q");
    s.list.remove("OTTER-4K7Q");
    EXPECT_EQ(s.list.toRemove(), (QStringList{"OTTER-4K7Q", "OTTER-4K7Q"}));
    EXPECT_FALSE(s.list.toAdd().contains("OTTER-4K7Q"));
}

TEST(FriendList, AdoptsAnotherInstallsListKeepingLocalChanges) {
    Store s;
    s.list.add("HARE-2000", "OWN-1234");
    s.list.remove("MOLE-3000");
    const bool changed =
        s.list.adopt({"OWN-1234", "MOLE-3000", "FOX-1000", "fox 1000", "garbage"}, "OWN-1234");
    EXPECT_TRUE(changed);
    EXPECT_EQ(s.list.codes(), (QStringList{"FOX-1000", "HARE-2000"}));
    EXPECT_FALSE(s.list.adopt({"FOX-1000"}, "OWN-1234")) << "equal to the stored list: nothing to do";
    s.list.confirm({"HARE-2000"}, {"MOLE-3000"});
    EXPECT_TRUE(s.list.toAdd().isEmpty());
    EXPECT_TRUE(s.list.toRemove().isEmpty());
}

TEST(FriendList, ReadsLookAlikesTypedAsTheCodesOwnCharacters) {
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {"otter-4z7q", "OTTER-427Q"},     // codes hold 2, 5 and 8, never Z, S or B after the word
        {"OTTER4Z7S", "OTTER-4275"},      // without a separator too
        {"otter s4k7", "OTTER-54K7"},     // the part after the word starts with a digit
        {"8adger-2k7b", "BADGER-2K78"},   // the word holds letters only
        {"0tter 1ssq", "OTTER-155Q"},     // O and I in the word
        {"zib 1a2b3c4d", "ZIB-1A2B3C4D"}, // hexadecimal digits stand as typed
        {"otter-k4k7", std::nullopt},     {"", std::nullopt},
    };
    for (const auto& [typed, want] : cases)
        EXPECT_EQ(RelayWire::typedCode(typed), want) << typed.toStdString();

    // A code kept from before, with look-alikes in it, is the same friend typed either way; so is one's
    // own code.
    Store s;
    s.defaults.set("friendCodes", QJsonArray{"MOLE-3000", "HARE-2ZZZ"});
    EXPECT_EQ(s.list.add("hare 2zzz", "OWN-5BBB"), FriendList::Add::alreadyFriend);
    EXPECT_EQ(s.list.indexOf("HARE-2222"), 1);
    EXPECT_EQ(s.list.indexOf("HARE-2223"), -1);
    EXPECT_EQ(s.list.add("own-5bbb", "OWN-5BBB"), FriendList::Add::ownCode);
    EXPECT_EQ(s.list.add("own 5888", "OWN-5BBB"), FriendList::Add::ownCode);
    EXPECT_EQ(s.list.add("otter-4z7q", "OWN-5BBB"), FriendList::Add::added);
    EXPECT_EQ(s.list.codes().last(), "OTTER-427Q");
}
