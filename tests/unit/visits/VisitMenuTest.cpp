#include "visits/VisitMenu.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace {

using VisitMenu::Action;
using VisitMenu::Entry;

VisitNet::Peer peer(const char* id, const char* owner, const char* pet, bool online = true) {
    VisitNet::Peer p;
    p.id = QString::fromUtf8(id);
    p.owner = QString::fromUtf8(owner);
    p.pet = QString::fromUtf8(pet);
    p.online = online;
    return p;
}

// "-" for a separator, "[x]" for a disabled line, "x" for an enabled one.
QStringList shape(const std::vector<Entry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << (e.kind == Entry::Kind::separator ? QStringLiteral("-")
                : e.enabled                      ? e.title
                                                 : "[" + e.title + "]");
    return out;
}

TEST(VisitMenuTest, OfflineAndAloneOffersTheInternet) {
    VisitMenu::Input in;
    EXPECT_EQ(shape(VisitMenu::entries(in)),
              (QStringList{"[Nobody nearby right now]", "-", "Visit friends over the internet…"}));
    in.onlineVisits = true; // not yet connected, nobody anywhere: no separator before "Connecting…"
    EXPECT_EQ(shape(VisitMenu::entries(in)),
              (QStringList{"[Connecting…]", "-", "Friends and your code…", "Link your other computers…"}));
}

TEST(VisitMenuTest, NearbyThenFriendsOnceEachWithOfflineFriendsNotIn) {
    VisitMenu::Input in;
    in.onlineVisits = true;
    in.connected = true;
    in.nearby = {peer("a", "Sam", "Gerald")};
    in.friends = {peer("a", "Sam", "Gerald"), peer("b", "Jo", "Pip", false), peer("c", "", "Bo")};
    const auto entries = VisitMenu::entries(in);
    EXPECT_EQ(shape(entries), (QStringList{"[Nearby]", "Sam's Gerald", "-", "[Friends]",
                                           "[Jo's Pip (not in)]", "Bo", "-", "Visit a stranger…", "-",
                                           "Friends and your code…", "Link your other computers…"}));
    EXPECT_EQ(entries[1].peerId, "a");
    EXPECT_EQ(entries[1].action, Action::pickFriend);
    EXPECT_EQ(entries[4].peerId, "b");
    EXPECT_EQ(entries[7].action, Action::pickStranger);

    // Local visits off: the same friend is listed under Friends.
    in.localAllowed = false;
    EXPECT_EQ(shape(VisitMenu::entries(in)).mid(0, 5),
              (QStringList{"[Friends]", "Sam's Gerald", "[Jo's Pip (not in)]", "Bo", "-"}));

    // Reachable: nearby first, then online friends not nearby.
    const auto all = VisitMenu::reachable(in.nearby, in.friends);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "a");
    EXPECT_EQ(all[1].id, "c");
    EXPECT_FALSE(VisitMenu::find(all, "b"));
    EXPECT_EQ(VisitMenu::find(all, "c")->pet, "Bo");
}

TEST(VisitMenuTest, BusyDisablesEveryVisitButNotTheDialogs) {
    VisitMenu::Input in;
    in.free = false;
    in.onlineVisits = true;
    in.connected = true;
    in.nearby = {peer("a", "Sam", "Gerald")};
    in.friends = {peer("c", "", "Bo")};
    EXPECT_EQ(shape(VisitMenu::entries(in)),
              (QStringList{"[Nearby]", "[Sam's Gerald]", "-", "[Friends]", "[Bo]", "-", "[Visit a stranger…]",
                           "-", "Friends and your code…", "Link your other computers…"}));
}

TEST(VisitMenuTest, AwayShowsOnlyWhereHeIs) {
    VisitMenu::Input in;
    in.away = true;
    in.nearby = {peer("a", "Sam", "Gerald")};
    EXPECT_EQ(shape(VisitMenu::entries(in)), QStringList{"[He's out visiting]"});
    in.destination = peer("a", "Sam", "Gerald");
    EXPECT_EQ(shape(VisitMenu::entries(in)), QStringList{"[He's out at Sam's Gerald]"});
}

TEST(VisitMenuTest, BuiltMenuEscapesAmpersandsAndCarriesPeerIds) {
    VisitMenu::Input in;
    in.nearby = {peer("id-1", "Tom & Jerry", "Bo")};
    std::vector<std::pair<Action, QString>> chosen;
    std::unique_ptr<QMenu> menu(VisitMenu::build(
        VisitMenu::entries(in), [&](Action a, const QString& id) { chosen.emplace_back(a, id); }));
    EXPECT_EQ(menu->title(), "🚪 Send him visiting");
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[1]->text(), "Tom && Jerry's Bo");
    EXPECT_EQ(actions[1]->data().toString(), "id-1");
    actions[1]->trigger();
    actions[3]->trigger();
    actions[0]->trigger(); // the disabled header does nothing
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], std::make_pair(Action::pickFriend, QStringLiteral("id-1")));
    EXPECT_EQ(chosen[1].first, Action::showFriends);
}

} // namespace
