#include "unit/ui/VisitViewFixture.h"

#include "services/Settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

namespace {

const QRectF internet(590, 30, 82, 30), door(250, 380, 70, 30), closeButton(572, 378, 100, 34);
const QRectF add(470, 180, 82, 34), prev(48, 352, 80, 24), next(275, 352, 80, 24);
const QRectF getCode(48, 154, 190, 34), linkButton(470, 290, 82, 34);

QRectF removeButton(int row) {
    return QRectF(584, 236 + 30 * row - 4, 90, 24);
}

class VisitViewFriendsTest : public VisitViewFixture {
protected:
    void connect(const QString& code = "OWN-1234") {
        relay->handle({{"t", "welcome"}, {"code", code}, {"syncProtocol", 1}});
    }
    void store(const QStringList& codes) { Settings::friendCodes.set(QJsonArray::fromStringList(codes)); }
    static QStringList codes(int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QStringLiteral("FOX-%1").arg(1000 + i);
        return out;
    }
};

} // namespace

TEST_F(VisitViewFriendsTest, OfflineShowsTheExplanationOnlyAndTheSwitchTurnsVisitsOn) {
    auto view = open(VisitView::Mode::friends());
    EXPECT_TRUE(shows("FRIENDS", 48, 36, 4, PixelDraw::gold()));
    EXPECT_TRUE(shows("VISITS OVER THE INTERNET", 578 - PixelFont::width("VISITS OVER THE INTERNET", 2), 40,
                      2, PixelDraw::muted()));
    EXPECT_EQ(face(internet), dark.rgb());
    EXPECT_TRUE(
        shows("OFF", 590 + std::round((82 - PixelFont::width("OFF", 2)) / 2), 40, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("SWITCH THIS ON TO VISIT FRIENDS WHO AREN'T NEARBY.", 48, 96, 2, PixelDraw::cream()));
    EXPECT_TRUE(
        shows("WHAT LEAVES THIS COMPUTER: HIS NAME, YOURS, HIS COLOUR AND", 48, 156, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("OUTFIT, POSTCARDS AND GIFTS SENT ON VISITS.", 48, 176, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("YOUR TYPING AND APP ACTIVITY STAY ON THIS COMPUTER.", 48, 216, 2, PixelDraw::cream()));
    EXPECT_TRUE(view->field->isHidden());
    ASSERT_EQ(view->hits().size(), 2u) << "the switch and CLOSE";
    EXPECT_TRUE(hasHit(*view, closeButton));

    press(*view, internet);
    EXPECT_EQ(switched, std::vector<bool>{true});
    EXPECT_FALSE(view->field->isHidden());
    EXPECT_EQ(view->field->placeholderText(), "a friend's code, like OTTER-4821");
    EXPECT_EQ(view->field->geometry(), QRect(48, 186, 400, 24));
    EXPECT_EQ(face(internet), green.rgb());
    EXPECT_TRUE(shows("YOUR CODE", 48, 84, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("CONNECTING", 48, 106, 5, PixelDraw::cream()));
    EXPECT_TRUE(shows("NO FRIENDS ADDED YET.", 48, 236, 2, PixelDraw::muted()));
    press(*view, internet);
    EXPECT_EQ(switched, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view->field->isHidden());
}

TEST_F(VisitViewFriendsTest, SaysThatNoRelayServerIsSetInsteadOfConnectingForEver) {
    Settings::onlineVisits.set(true);
    Settings::relayHost.set(QString());
    relay->start(); // stays off without a server
    auto view = open(VisitView::Mode::friends());
    EXPECT_TRUE(shows("NO RELAY SERVER SET", 48, 106, 5, PixelDraw::cream()));
    EXPECT_TRUE(shows("SET THE RELAY SERVER IN HIS SETTINGS FIRST.", 48, 144, 2, PixelDraw::muted()));
    EXPECT_FALSE(shows("CONNECTING", 48, 106, 5, PixelDraw::cream()));

    // Once a server is set, it is on its way.
    Settings::relayHost.set(QStringLiteral("relay.example.org"));
    render(*view);
    EXPECT_TRUE(shows("CONNECTING", 48, 106, 5, PixelDraw::cream()));
    EXPECT_TRUE(shows("GIVE IT TO A FRIEND. ASK FOR THEIRS.", 48, 144, 2, PixelDraw::muted()));
}

TEST_F(VisitViewFriendsTest, OwnCodeCopiesToTheClipboardUntilTheNextEdit) {
    Settings::onlineVisits.set(true);
    connect("OTTER-4821");
    auto view = open(VisitView::Mode::friends());
    EXPECT_TRUE(shows("OTTER-4821", 48, 106, 5, PixelDraw::cream()));
    const QRectF copy(PixelFont::width("OTTER-4821", 5) + 64, 102, 76, 30);
    EXPECT_EQ(face(copy), PixelDraw::gold().rgb());
    press(*view, copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "OTTER-4821");
    EXPECT_EQ(face(copy), dark.rgb());
    EXPECT_TRUE(shows("COPIED", copy.left() + std::round((76 - PixelFont::width("COPIED", 2)) / 2), 112, 2,
                      PixelDraw::muted()));
    view->field->insert("f");
    render(*view);
    EXPECT_EQ(view->status, "");
    EXPECT_EQ(face(copy), PixelDraw::gold().rgb());

    relay->handle({{"t", "linked"}, {"code", "OTTER-4821"}}); // leaves the relay unconnected
    render(*view);
    EXPECT_TRUE(shows("RECONNECTING", 470, 108, 2, PixelDraw::gold()));
}

TEST_F(VisitViewFriendsTest, AddShowsEachResult) {
    Settings::onlineVisits.set(true);
    const struct {
        QString typed;
        bool connected;
        QStringList stored;
        QString status;
        QString fieldAfter;
        int page;
    } cases[] = {
        {"hare 2000", true, codes(5), "SAVED", "", 1},
        {"hare-2000", false, {}, "SAVED OFFLINE. WILL CHECK WHEN CONNECTED.", "", 0},
        {"not a code", true, {}, "USE A CODE LIKE OTTER-4821", "not a code", 0},
        {"own 1234", true, {}, "THAT'S YOUR OWN CODE", "own 1234", 0},
        {"fox 1005", true, codes(9), "ALREADY IN YOUR FRIENDS", "fox 1005", 1},
        {"hare-2000", true, codes(60), "FRIENDS LIST FULL", "hare-2000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        relay = std::make_unique<Relay>("id", Defaults::shared(), clock);
        if (c.connected) connect();
        store(c.stored);
        auto view = open(VisitView::Mode::friends());
        view->field->insert(c.typed);
        press(*view, add);
        EXPECT_EQ(view->status, c.status);
        EXPECT_TRUE(shows(c.status, 48, 215, 1.5, PixelDraw::gold()));
        EXPECT_EQ(view->field->text(), c.fieldAfter);
        EXPECT_EQ(view->friendPage, c.page);
    }
}

TEST_F(VisitViewFriendsTest, ListShowsPagesDescriptionsAndPresence) {
    Settings::onlineVisits.set(true);
    connect();
    store({"FOX-1000", "OLD-1000", "GONE-1000", "NEW-1000", "SHY-1000", "ZED-1000", "ART-1000", "BOB-1000",
           "CAT-1000"});
    relay->handle(
        {{"t", "friends"},
         {"list",
          QJsonArray{QJsonObject{{"code", "FOX-1000"}, {"owner", "Sam"}, {"pet", "Rex"}, {"online", true}},
                     QJsonObject{{"code", "OLD-1000"}, {"retired", true}, {"pet", "Old"}},
                     QJsonObject{{"code", "GONE-1000"}, {"unknown", true}},
                     QJsonObject{{"code", "SHY-1000"}, {"online", false}}}}});
    auto view = open(VisitView::Mode::friends());
    EXPECT_TRUE(shows("PAGE 1 OF 3", 144, 360, 1.5, PixelDraw::muted()));
    EXPECT_FALSE(hasHit(*view, prev));
    EXPECT_EQ(face(next), PixelDraw::gold().rgb());
    const struct {
        QString code, about;
        QColor colour;
        QString presence;
    } rows[] = {
        {"FOX-1000", "SAM'S REX", PixelDraw::cream(), "IN"},
        {"OLD-1000", "ASK FOR THEIR NEW CODE", PixelDraw::cream(), ""},
        {"GONE-1000", "NOBODY HAS THIS CODE", PixelDraw::muted(), ""},
        {"NEW-1000", "CHECKING CODE", PixelDraw::cream(), ""},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].code.toStdString());
        const double y = 236 + 30 * i;
        EXPECT_EQ(face(QRectF(40, y - 6, 640, 28)), PixelDraw::panel().rgb());
        EXPECT_TRUE(shows(rows[i].code, 52, y + 3, 1.5, PixelDraw::gold()));
        EXPECT_TRUE(shows(rows[i].about, 233, y + 3, 1.5, rows[i].colour));
        if (!rows[i].presence.isEmpty()) {
            EXPECT_TRUE(shows(rows[i].presence, 520, y + 3, 2, green));
        }
        EXPECT_TRUE(hasHit(*view, removeButton(i)));
    }
    press(*view, next);
    EXPECT_TRUE(shows("PAGE 2 OF 3", 144, 360, 1.5, PixelDraw::muted()));
    EXPECT_TRUE(shows("OFFLINE", 233, 239, 1.5, PixelDraw::cream())) << "a friend held without a pet name";
    EXPECT_TRUE(shows("OUT", 520, 239, 2, PixelDraw::muted()));
    press(*view, next);
    EXPECT_TRUE(shows("CAT-1000", 52, 239, 1.5, PixelDraw::gold()));
    EXPECT_FALSE(hasHit(*view, removeButton(1))) << "one row on the third page";
    EXPECT_FALSE(hasHit(*view, next));
    press(*view, removeButton(0));
    EXPECT_EQ(relay->friendList().codes().size(), 8);
    EXPECT_EQ(view->friendPage, 1) << "the emptied third page gives way to the second";
    EXPECT_TRUE(shows("PAGE 2 OF 2", 144, 360, 1.5, PixelDraw::muted()));

    relay->handle({{"t", "linked"}}); // unconnected now
    render(*view);
    EXPECT_TRUE(shows("WAITING TO CONNECT", 233, 239 + 30 * 3, 1.5, PixelDraw::cream()));
}

TEST_F(VisitViewFriendsTest, OpenDoorSwitchStoresTheOppositeAndCloseCloses) {
    Settings::onlineVisits.set(true);
    connect();
    auto view = open(VisitView::Mode::friends());
    EXPECT_TRUE(shows("LET STRANGERS KNOCK", 48, 390, 2, PixelDraw::cream()));
    EXPECT_TRUE(shows("THEY CAN ONLY SEND READY-MADE CARDS", 48, 416, 1.5, PixelDraw::muted()));
    EXPECT_EQ(face(door), dark.rgb());
    press(*view, door);
    EXPECT_TRUE(Settings::openDoor.value());
    EXPECT_EQ(face(door), green.rgb());
    press(*view, door);
    EXPECT_FALSE(Settings::openDoor.value());
    press(*view, closeButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(VisitViewFriendsTest, LinkWaitsForTheRelayThenAsksAndLinks) {
    auto view = open(VisitView::Mode::link());
    EXPECT_TRUE(shows("YOUR OTHER COMPUTERS", 48, 36, 4, PixelDraw::gold()));
    EXPECT_TRUE(shows("FURNITURE AND TYPING STATS STAY ON EACH COMPUTER.", 48, 92, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("ON THIS COMPUTER", 48, 132, 2, PixelDraw::cream()));
    EXPECT_TRUE(shows("OR, IF THE OTHER COMPUTER GAVE YOU A CODE", 48, 256, 2, PixelDraw::cream()));
    EXPECT_EQ(view->field->geometry(), QRect(48, 296, 400, 24));
    EXPECT_EQ(view->field->placeholderText(), "the code from your other computer");
    EXPECT_EQ(face(getCode), dark.rgb());
    EXPECT_EQ(face(linkButton), dark.rgb());
    bool linkedCalled = false;
    relay->onLinked = [&](bool) { linkedCalled = true; };
    view->field->insert("ABCD2345");
    press(*view, getCode);
    press(*view, linkButton);
    EXPECT_EQ(view->status, "") << "not connected: nothing happens";
    EXPECT_EQ(view->field->text(), "ABCD2345");
    EXPECT_FALSE(linkedCalled);

    connect();
    render(*view);
    EXPECT_EQ(face(getCode), PixelDraw::gold().rgb());
    EXPECT_EQ(face(linkButton), PixelDraw::gold().rgb());
    press(*view, linkButton);
    EXPECT_EQ(view->status, "LINKING...");
    EXPECT_TRUE(shows("LINKING...", 48, 346, 2, PixelDraw::gold()));
    EXPECT_EQ(view->field->text(), "");
    EXPECT_FALSE(linkedCalled) << "the relay answers later";

    view->linkCode = "QWER7890";
    render(*view);
    EXPECT_TRUE(shows("QWER7890", 48, 156, 6, PixelDraw::gold()));
    EXPECT_TRUE(
        shows("TYPE THIS ON YOUR OTHER COMPUTER. IT LASTS TEN MINUTES.", 48, 200, 2, PixelDraw::muted()));
    EXPECT_FALSE(hasHit(*view, getCode));
}

TEST_F(VisitViewFriendsTest, TypedCodesAreCappedBeforeTheRelay) {
    for (auto mode : {VisitView::Mode::friends(), VisitView::Mode::link()}) {
        auto view = open(mode);
        QGuiApplication::clipboard()->setText(QString(5000, 'A'));
        view->field->paste();
        EXPECT_EQ(view->field->text().size(), FriendList::maxTyped);
    }
    EXPECT_EQ(relay->friendList().add(QString(FriendList::maxTyped, ' ') + "fox 1000", ""),
              FriendList::Add::invalid);
    EXPECT_EQ(relay->friendList().add("  fox 1000  ", ""), FriendList::Add::added);

    connect();
    std::vector<bool> linked;
    relay->onLinked = [&](bool ok) { linked.push_back(ok); };
    relay->link(QString(Relay::maxLinkCodeCharacters + 1, 'A'));
    EXPECT_EQ(linked, std::vector<bool>{false}) << "an overlong code fails at once";
    relay->link("  " + QString(Relay::maxLinkCodeCharacters, 'A') + "  ");
    EXPECT_EQ(linked, std::vector<bool>{false}) << "a code of the longest length goes to the relay";
}
