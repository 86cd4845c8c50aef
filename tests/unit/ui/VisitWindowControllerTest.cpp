#include "ui/VisitWindowController.h"

#include "ui/ViewWindow.h"
#include "unit/ui/VisitViewFixture.h"

#include <QApplication>
#include <QScreen>

namespace {

using Kind = VisitView::Mode::Kind;
const QRectF justWave(420, 378, 120, 34), sendIt(552, 378, 120, 34), sendHim(564, 378, 108, 34);

class VisitWindowControllerTest : public VisitViewFixture {
protected:
    void SetUp() override {
        VisitViewFixture::SetUp();
        dialog = std::make_unique<VisitWindowController>(scene);
        dialog->actions = actions();
    }
    void TearDown() override {
        dialog.reset();
        VisitViewFixture::TearDown();
    }
    VisitView& shown() { return *dialog->view(); }
    void pressShown(const QRectF& r) {
        render(shown());
        press(shown(), r);
    }
    static VisitNet::Peer rex() {
        VisitNet::Peer peer = gerald();
        peer.pet = "Rex";
        return peer;
    }
    std::unique_ptr<VisitWindowController> dialog;
};

} // namespace

TEST_F(VisitWindowControllerTest, OneWindowCentredOnceTitledByTheDialog) {
    dialog->pack(gerald(), "Send him visiting");
    ui::ViewWindow* window = dialog->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(720, 440));
    EXPECT_EQ(window->windowTitle(), "Send him visiting");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window->geometry().center() - area.center()).manhattanLength(), 4);
    EXPECT_EQ(window->focusWidget(), shown().field) << "the note field has the keyboard focus";

    window->move(10, 20);
    dialog->friends();
    EXPECT_EQ(dialog->window(), window);
    EXPECT_EQ(window->pos(), QPoint(10, 20)) << "moved by the user: it stays";
    EXPECT_EQ(window->windowTitle(), "Friends");
    EXPECT_EQ(shown().mode.kind, Kind::friends);
    dialog->link();
    EXPECT_EQ(window->windowTitle(), "Your other computers");
}

TEST_F(VisitWindowControllerTest, EveryWayAReplyDialogEndsSendsExactlyOneReply) {
    const Reply plain{std::nullopt, std::nullopt, std::nullopt};
    const struct {
        const char* how;
        std::function<void()> end;
        std::vector<Reply> sent;
    } paths[] = {
        {"the window's close button", [&] { dialog->window()->close(); }, {plain}},
        {"another dialog replaces it", [&] { dialog->pack(rex(), "Send him visiting"); }, {plain}},
        {"JUST WAVE", [&] { pressShown(justWave); }, {plain}},
        {"SEND IT, then the window closes",
         [&] {
             shown().field->insert("bye");
             pressShown(sendIt);
             dialog->window()->close();
         },
         {{"bye", std::nullopt, std::nullopt}}},
        {"closeReply()", [&] { dialog->closeReply(); }, {}},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.how);
        replies.clear();
        dialog->reply("Sam's Rex", false, "Goodbye");
        EXPECT_EQ(dialog->window()->windowTitle(), "Goodbye");
        path.end();
        // Later dialogs and closes send nothing more for it.
        dialog->cards();
        dialog->window()->close();
        EXPECT_EQ(replies, path.sent);
    }
}

TEST_F(VisitWindowControllerTest, WhileAReplyIsShowingTheAlbumFriendsAndLinkWait) {
    dialog->reply("Sam's Rex", false, "Goodbye");
    dialog->cards();
    dialog->friends();
    dialog->link();
    EXPECT_EQ(shown().mode.kind, Kind::reply);
    EXPECT_TRUE(replies.empty());
    dialog->closeReply();
    EXPECT_FALSE(dialog->window()->isVisible());

    // A closed window: they open again; closeReply leaves other dialogs alone.
    dialog->friends();
    EXPECT_EQ(shown().mode.kind, Kind::friends);
    dialog->closeReply();
    EXPECT_TRUE(dialog->window()->isVisible());
    EXPECT_TRUE(replies.empty());
}

TEST_F(VisitWindowControllerTest, AlbumOpensOnTheNewestCard) {
    for (const auto& [count, index] : {std::pair{0, 0}, {1, 0}, {3, 2}}) {
        cards.assign(size_t(count),
                     Postcard{"Sam", "Gerald", "hi", QDateTime::currentDateTime(), std::nullopt});
        dialog->cards();
        EXPECT_EQ(shown().mode.kind, Kind::cards);
        EXPECT_EQ(shown().mode.index, index) << count;
        EXPECT_EQ(dialog->window()->windowTitle(), "Postcards");
    }
}

TEST_F(VisitWindowControllerTest, RelayNewsReachesOnlyTheDialogOnScreen) {
    relay->handle({{"t", "welcome"}, {"code", "OWN-1234"}});
    dialog->link();
    VisitView* link = &shown();
    ASSERT_TRUE(relay->onLinkCode && relay->onLinked && relay->onChange);
    relay->handle({{"t", "link-code"}, {"code", "ABCD2345"}});
    EXPECT_EQ(link->linkCode, std::optional<QString>("ABCD2345"));
    relay->handle({{"t", "link-failed"}});
    EXPECT_EQ(link->status, "THAT CODE DIDN'T WORK. THEY LAST TEN MINUTES.");
    relay->onLinked(true);
    EXPECT_EQ(link->status, "LINKED. COINS AND STICKERS ARE NOW SHARED.");

    dialog->window()->close();
    EXPECT_FALSE(relay->onLinkCode || relay->onLinked || relay->onChange) << "a late result changes nothing";
    dialog->friends();
    EXPECT_TRUE(relay->onChange);
    EXPECT_FALSE(relay->onLinkCode);
    dialog->pack(gerald(), "Send him visiting");
    EXPECT_FALSE(relay->onChange);
}

TEST_F(VisitWindowControllerTest, SendHimClosesTheWindowOnceHeIsOff) {
    dialog->pack(gerald(), "Send him visiting");
    tripAccepted = false;
    pressShown(sendHim);
    EXPECT_TRUE(dialog->window()->isVisible());
    tripAccepted = true;
    pressShown(sendHim);
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_EQ(trips.size(), 2u);
}
