// A whole visit on real parts: the running application on its own X session, on a private network with
// a real avahi-daemon, visited by the practice friend as its own process. The friend knocks, the door
// goes up on screen, a click on LET HIM IN lets his pet in, and sending him home from his menu sends the
// home record back to the friend.

#include "desktop/RunningApp.h"
#include "gfx/PixelRig.h"
#include "support/PracticeProcess.h"
#include "support/SpritePixels.h"
#include "visits/VisitTrip.h"
#include "visits/Visits.h"
#include "world/Critter.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

namespace {

using namespace desktop;

class VisitLanDesktop : public RunningApp {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            << "run inside scripts/lan-session: it starts the private bus and avahi-daemon";
        RunningApp::SetUp();
    }
    bool click(QPoint p, int button = 1) {
        return moveMouse(p) && (pump(300), xdotool({"click", QString::number(button)}));
    }
};

bool greenish(QColor c) {
    return c.green() > 150 && c.red() < 140 && c.blue() < 150;
}

TEST_F(VisitLanDesktop, PracticeFriendKnocksIsLetInAndGoesHomeWithTheRecords) {
    ASSERT_TRUE(app->visits);
    auto& state = *app->visits->state;
    ASSERT_TRUE(waitFor([&] { return state.net->running(); }));
    PracticeProcess gerald({"--knock"});
    ASSERT_TRUE(waitFor([&] { return state.caller.has_value(); }, 40000))
        << gerald.lines().join("\n").toStdString();
    EXPECT_TRUE(gerald.sawStart("knocking at "));
    ASSERT_EQ(state.buttons.size(), 3u);

    // The door and its buttons are on the screen.
    const QPoint letIn = global(state.buttons[0].node->position);
    pump(500);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.save(QDir::temp().filePath("pemmet-visit-door.png"));
    const QRectF frame = state.buttons[0].node->frame();
    const QRect onScreen = QRect(global(frame.topLeft()), global(frame.bottomRight())).normalized();
    int green = 0;
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y)
        for (int x = onScreen.left(); x <= onScreen.right(); ++x)
            green += greenish(shot.pixelColor(x, y));
    EXPECT_GT(green, onScreen.width() * onScreen.height() / 3) << "no green LET HIM IN button on the screen";

    ASSERT_TRUE(click(letIn));
    ASSERT_TRUE(waitFor([&] { return state.guest != nullptr; })) << "the click did not let him in";
    ASSERT_TRUE(waitFor([&] { return gerald.sawStart("answer"); }, 10000))
        << gerald.lines().join("\n").toStdString();

    // Right-click on him, then "Send him home" from his menu.
    // He stands still where he landed, so the press finds him.
    ASSERT_TRUE(waitFor([&] {
        return state.guest &&
               (state.guest->mode == Rival::Mode::idle || state.guest->mode == Rival::Mode::walk);
    }));
    state.guest->mode = Rival::Mode::idle;
    state.guest->timer = 1e6;
    pump(300);
    const QPointF g = state.guest->actor.pos;
    ASSERT_TRUE(click(global({g.x(), g.y() + 28}), 3));
    ASSERT_TRUE(waitFor([&] { return scene->shop.open && scene->shop.open->isVisible(); }));
    QMenu* menu = scene->shop.open;
    QAction* home = nullptr;
    for (auto* action : menu->actions())
        if (action->text().startsWith("🚪")) home = action;
    ASSERT_TRUE(home);
    ASSERT_TRUE(click(menu->mapToGlobal(menu->actionGeometry(home).center())));

    // The goodbye dialog asks what to send along; closing it sends the plain reply.
    QWidget* goodbye = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Goodbye") goodbye = w;
        return goodbye != nullptr;
    }));
    goodbye->close();

    ASSERT_TRUE(waitFor([&] { return gerald.sawStart("line closed"); }, 15000))
        << gerald.lines().join("\n").toStdString();
    bool homeRecord = false;
    for (const QString& line : gerald.lines())
        homeRecord = homeRecord || (line.startsWith("home") && line.contains("sentHome"));
    EXPECT_TRUE(homeRecord) << gerald.lines().join("\n").toStdString();
    EXPECT_FALSE(state.guest);
}

// He visits the practice friend, who lets him in and sends him home fed and given a pint; once home and
// landed, his body's pixels are on the screen wherever the scene has him.
TEST_F(VisitLanDesktop, HeVisitsThePracticeFriendAndIsDrawnWholeWhenHome) {
    ASSERT_TRUE(app->visits && app->trip);
    auto& state = *app->visits->state;
    ASSERT_TRUE(waitFor([&] { return state.net->running(); }));
    PracticeProcess gerald({});
    std::optional<VisitNet::Peer> friendPeer;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& peer : state.net->peers)
                if (peer.id.startsWith("practice-") && peer.endpoint) friendPeer = peer;
            return friendPeer.has_value();
        },
        40000))
        << "the practice friend never showed up nearby";
    standAt(700);
    ASSERT_TRUE(app->trip->sendVisiting(*friendPeer, QStringLiteral("hello"), std::nullopt, std::nullopt,
                                        std::nullopt));
    ASSERT_TRUE(waitFor([&] { return scene->mode == ZibScene::Mode::away; }, 15000)) << "he never left";
    ASSERT_TRUE(waitFor([&] { return gerald.sawStart("sent him home"); }, 40000))
        << gerald.lines().join("\n").toStdString();
    ASSERT_TRUE(waitFor([&] { return scene->mode == ZibScene::Mode::idle; }, 20000))
        << "he never landed at home";
    holdStill();

    ASSERT_EQ(scene->world.origin, QPointF(0, 0));
    int checked = 0;
    for (int shot = 0; shot < 6; ++shot) {
        pump(500);
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(screen.height(), int(scene->world.primaryHeight));
        const auto owed = spritepixels::owed(*scene->me->rig->body, screen.size());
        if (!owed) continue;
        ++checked;
        const int shown = spritepixels::shown(screen, *owed);
        if (shown < 0.6 * owed->pixels) screen.save(QDir::temp().filePath("pemmet-home.png"));
        EXPECT_GE(shown, 0.6 * owed->pixels) << "shot " << shot << ": " << shown << " of " << owed->pixels
                                             << " body pixels at " << owed->box.x() << "," << owed->box.y();
    }
    EXPECT_GE(checked, 3) << "he was hardly ever in view";
}

} // namespace
