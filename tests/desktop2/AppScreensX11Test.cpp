#include "desk/OverlayWindow.h"
#include "desktop/DesktopTools.h"
#include "desktop/RunningApp.h"
#include "services/Defaults.h"
#include "world/ThingWorld.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The running application on two monitors: DUMMY0 1920x1080 at the origin (primary, no panel) and
// DUMMY1 1440x900 at (1920, 180), bottoms aligned, with a 30 pixel panel along DUMMY1's bottom. In scene
// points (y up from the bottom of the union) DUMMY0 is (0, 0, 1920, 1080) with its floor at 0 and DUMMY1
// (1920, 0, 1440, 900) with its floor at 30.
namespace {

using desktop::pump;
using desktop::Target;
using desktop::waitFor;
using desktop::windowRect;
using desktop::xdotool;

bool xrandr(const QStringList& arguments) {
    return desktop::run("xrandr", arguments);
}

// The monitors as Qt sees them, primary first.
std::vector<QRect> monitors() {
    std::vector<QRect> list;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) list.push_back(primary->geometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary) list.push_back(s->geometry());
    return list;
}

const std::vector<QRect> sideBySide{{0, 0, 1920, 1080}, {1920, 180, 1440, 900}};

// Pixels of his body colour (the sheet's "b", 0xF08A3C) in a box around his feet at a global point,
// in a shot of the monitor that holds the pixel row above his feet (they may stand on its bottom edge).
int bodyPixelsAt(QPoint feet) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (!s->geometry().contains(feet - QPoint(0, 1))) continue;
        const QImage shot = s->grabWindow(0).toImage();
        const QPoint at = feet - s->geometry().topLeft();
        int count = 0;
        for (int y = at.y() - 130; y <= at.y(); ++y)
            for (int x = at.x() - 60; x <= at.x() + 60; ++x) {
                if (!shot.rect().contains(x, y)) continue;
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - 0xF0) < 10 && std::abs(c.green() - 0x8A) < 10 &&
                    std::abs(c.blue() - 0x3C) < 10)
                    ++count;
            }
        return count;
    }
    return -1; // on no monitor
}

class AppScreens : public desktop::RunningApp {
protected:
    void SetUp() override {
        ASSERT_EQ(monitors(), sideBySide) << "run inside scripts/desktop-session --two-monitors";
        RunningApp::SetUp();
    }
    void TearDown() override {
        RunningApp::TearDown();
        // Back to the session's own arrangement for the next test.
        if (monitors() != sideBySide) {
            xrandr({"--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary", "--output",
                    "DUMMY1", "--mode", "1440x900", "--pos", "1920x180"});
            EXPECT_TRUE(waitFor([] { return monitors() == sideBySide; })) << "the arrangement stayed changed";
            pump(300); // the panel follows its monitor
        }
    }

    // The stage whose frame holds a scene point; -1 for none.
    int stageAt(QPointF p) const {
        for (size_t i = 0; i < scene->locomotion.stages.size(); ++i) {
            const QRectF f = scene->locomotion.stages[i].frame;
            if (p.x() >= f.left() && p.x() < f.right() && p.y() >= f.top() && p.y() < f.bottom())
                return int(i);
        }
        return -1;
    }
    int stageOf(const kit::Node* root) const {
        for (size_t i = 0; i < scene->locomotion.stages.size(); ++i)
            if (scene->locomotion.stages[i].root.get() == root) return int(i);
        return -1;
    }
    // He stands still on the floor of the display under him, his body drawn by that display's overlay.
    void expectStandingAndShown() {
        const QPointF feet = scene->me->pos;
        const auto display = scene->world.screen(feet);
        ASSERT_TRUE(display);
        EXPECT_TRUE(display->frame.left() <= feet.x() && feet.x() <= display->frame.right()) << feet.x();
        EXPECT_DOUBLE_EQ(feet.y(), display->floor);
        const int stage = stageAt(feet);
        ASSERT_GE(stage, 0) << "his feet are on no display";
        // A burst of screen signals may rebuild the stages once more: the end of a frame puts him right.
        EXPECT_TRUE(waitFor(
            [&] { return scene->me->rig->parent() == scene->locomotion.stages[stage].root.get(); }, 2000))
            << "drawn on the display of stage " << stageOf(scene->me->rig->parent()) << ", standing on "
            << stage;
        EXPECT_TRUE(waitFor([&] { return bodyPixelsAt(global(feet)) > 200; }, 3000))
            << bodyPixelsAt(global(feet)) << " body pixels at " << feet.x() << ", " << feet.y();
    }
    // Waits until he stands still on the floor of a display, a few frames on from now, then keeps him
    // there.
    bool landed(const std::function<bool()>& where = [] { return true; }) {
        const double from = scene->now;
        const bool ok = waitFor([&] {
            if (scene->mode != ZibScene::Mode::idle || scene->now < from + 0.1) return false;
            const auto display = scene->world.screen(scene->me->pos);
            return display && scene->me->pos.y() == display->floor && where();
        });
        holdStill();
        return ok;
    }
};

} // namespace

TEST_F(AppScreens, AnOverlayOnEachMonitorAndOneFrameLoop) {
    ASSERT_EQ(app->panels.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const quint32 id = quint32(app->panels[i]->winId());
        EXPECT_TRUE(waitFor([&] { return desktop::windowInfo(id, "Map State") == "IsViewable"; }));
        EXPECT_EQ(windowRect(id), sideBySide[i]);
    }
    EXPECT_EQ(app->panels[1]->targetScreen()->name(), "DUMMY1");

    // The scene spans both; the second monitor's stage root sits at minus its corner.
    EXPECT_EQ(scene->world.size, QSizeF(3360, 1080));
    EXPECT_EQ(scene->locomotion.screenOrigin, QPointF(0, 0));
    ASSERT_EQ(scene->locomotion.stages.size(), 2u);
    EXPECT_EQ(scene->locomotion.stages[0].frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(scene->locomotion.stages[1].frame, QRectF(1920, 0, 1440, 900));
    ASSERT_EQ(app->stageScenes.size(), 1u);
    EXPECT_EQ(app->stageScenes[0]->root->position, QPointF(-1920, 0));
    EXPECT_EQ(scene->locomotion.stages[1].root, app->stageScenes[0]->root);

    // Each monitor's floor comes from the panels on it.
    ASSERT_EQ(scene->world.screens.size(), 2u);
    EXPECT_EQ(scene->world.screens[0].floor, 0);
    EXPECT_EQ(scene->world.screens[1].floor, 30);

    // He fell in on the primary and stands on its bottom edge (no panel there), drawn by its overlay.
    EXPECT_LT(scene->me->pos.x(), 1920);
    expectStandingAndShown();

    // The second overlay draws but does not drive the scene: one scene frame per display frame.
    EXPECT_FALSE(app->panels[1]->onFrame);
    int sceneFrames = 0, secondFrames = 0;
    auto drive = app->panels[0]->onFrame;
    app->panels[0]->onFrame = [&](double seconds) {
        ++sceneFrames;
        drive(seconds);
    };
    app->panels[1]->onFrame = [&](double) { ++secondFrames; };
    pump(2000);
    EXPECT_GT(sceneFrames, 20);
    EXPECT_LE(std::abs(sceneFrames - secondFrames), 3) << sceneFrames << " scene frames, " << secondFrames;
}

TEST_F(AppScreens, DraggedAndThrownAcrossTheSeamHeLandsOnTheOtherFloor) {
    standAt(1700);
    pump(300);
    const QPoint before = global(scene->me->pos);
    ASSERT_GT(bodyPixelsAt(before), 200);

    // Carried slowly over the seam and let go on the second monitor: he drops onto its panel.
    std::vector<QPoint> path;
    for (int step = 1; step <= 10; ++step)
        path.push_back({1700 + step * 80, 900 - step * 30});
    dragHim(path, 40, 400);
    ASSERT_TRUE(landed()) << "he never landed";
    EXPECT_GT(scene->me->pos.x(), 1920);
    EXPECT_EQ(scene->me->pos.y(), 30);
    expectStandingAndShown();
    EXPECT_EQ(bodyPixelsAt(before), 0) << "he still shows where he was picked up";

    // Thrown to the left near the seam (about 1700 points a second, level, 100 points up): he flies over
    // it and lands on the primary's bottom edge, well short of its far side.
    standAt(2100, 30);
    pump(300);
    const QPoint second = global(scene->me->pos);
    path.clear();
    for (int step = 1; step <= 6; ++step)
        path.push_back({second.x() - step * 25, second.y() - 128});
    dragHim(path, 15);
    ASSERT_TRUE(waitFor([&] { return scene->mode == ZibScene::Mode::air; }, 2000));
    EXPECT_LT(scene->me->vel.x(), -700);
    ASSERT_TRUE(landed()) << "he never landed";
    EXPECT_LT(scene->me->pos.x(), 1920);
    EXPECT_EQ(scene->me->pos.y(), 0);
    expectStandingAndShown();
    EXPECT_TRUE(waitFor([&] { return bodyPixelsAt(second) == 0; }, 2000));
}

TEST_F(AppScreens, WalksUpOntoThePanelOverTheSeamAndDownAgain) {
    standAt(1800);
    scene->walk(2400, 200);
    // The second monitor's floor is 30 points higher: at the seam he hops up onto it.
    ASSERT_TRUE(landed([&] { return scene->me->pos.x() > 1920; })) << scene->me->pos.x();
    EXPECT_EQ(scene->me->pos.y(), 30);
    expectStandingAndShown();

    scene->walk(1500, 200);
    ASSERT_TRUE(landed([&] { return scene->me->pos.x() < 1920; })) << scene->me->pos.x();
    EXPECT_EQ(scene->me->pos.y(), 0);
    expectStandingAndShown();
}

TEST_F(AppScreens, ClicksAndSightPassThroughOnBothMonitorsExceptOnHim) {
    Target left, right;
    QPalette green;
    green.setColor(QPalette::Window, QColor(40, 200, 60));
    for (Target* t : {&left, &right}) {
        t->setAutoFillBackground(true);
        t->setPalette(green);
    }
    left.setGeometry(200, 200, 400, 300);
    right.setGeometry(2200, 400, 400, 300);
    left.show();
    right.show();
    ASSERT_TRUE(waitFor([&] { return left.isVisible() && right.isVisible(); }));
    pump(300);
    for (auto [target, at] : {std::pair{&left, QPoint(400, 350)}, std::pair{&right, QPoint(2400, 550)}}) {
        SCOPED_TRACE(at.x());
        // The window below shows through the clear overlay (no black box), and takes the click.
        QScreen* screen = QGuiApplication::screenAt(at);
        ASSERT_TRUE(screen);
        const QPoint inShot = at - screen->geometry().topLeft();
        EXPECT_TRUE(waitFor([&] {
            return screen->grabWindow(0).toImage().pixelColor(inShot) == QColor(40, 200, 60);
        })) << screen->grabWindow(0).toImage().pixelColor(inShot).name().toStdString();
        ASSERT_TRUE(moveMouse(at));
        pump(200);
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(waitFor([&] { return target->presses == 1; }));
    }

    // On him, on the second monitor, the overlay takes the press.
    standAt(2800, 30);
    pump(300);
    pressHim();
    EXPECT_EQ(left.presses + right.presses, 2);
}

TEST_F(AppScreens, AMonitorGoingAwayUnderHimLeavesHimOnTheOtherOne) {
    standAt(2800, 30);
    auto bed = scene->things->spawn("bed", {3100, 30});
    ASSERT_TRUE(waitFor([&] { return bed->resting; }));
    pump(300);
    ASSERT_EQ(scene->me->rig->parent(), scene->locomotion.stages[1].root.get());
    const qint64 points = scene->typing.points;

    ASSERT_TRUE(xrandr({"--output", "DUMMY1", "--off"}));
    ASSERT_TRUE(waitFor([&] { return monitors().size() == 1 && app->panels.size() == 1; }));
    EXPECT_EQ(scene->locomotion.stages.size(), 1u);
    EXPECT_EQ(scene->world.size, QSizeF(1920, 1080));
    // The panel moves to the primary: its floor rises to 30.
    ASSERT_TRUE(landed([&] { return scene->world.screens[0].floor == 30; }));
    EXPECT_EQ(scene->me->pos.y(), 30);
    expectStandingAndShown();

    // The bed comes along; nothing saved is lost.
    EXPECT_TRUE(waitFor([&] { return bed->resting; }));
    EXPECT_FALSE(bed->gone);
    EXPECT_LE(bed->node->position.x() + bed->width / 2, 1920);
    EXPECT_EQ(bed->bottom(), 30);
    EXPECT_EQ(scene->typing.points, points);
    scene->things->save();
    const QJsonArray saved = Defaults::shared().array("things").value_or(QJsonArray());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject()["key"].toString(), "bed");
    EXPECT_EQ(saved[0].toObject()["x"].toDouble(), bed->node->position.x());

    // The monitor comes back with its overlay and stage, and takes the panel back: he and the bed
    // drop to the primary's bare bottom edge where they are.
    const QPointF feet = scene->me->pos, bedAt = bed->node->position;
    ASSERT_TRUE(xrandr({"--output", "DUMMY1", "--mode", "1440x900", "--pos", "1920x180"}));
    ASSERT_TRUE(waitFor([&] { return monitors() == sideBySide && app->panels.size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return windowRect(quint32(app->panels[1]->winId())) == sideBySide[1]; }));
    ASSERT_EQ(scene->locomotion.stages.size(), 2u);
    EXPECT_EQ(scene->locomotion.stages[1].frame, QRectF(1920, 0, 1440, 900));
    ASSERT_TRUE(landed([&] { return scene->me->pos.y() == 0; }));
    EXPECT_NEAR(scene->me->pos.x(), feet.x(), 40);
    EXPECT_TRUE(waitFor([&] { return bed->resting && bed->bottom() == 0; }))
        << "the bed hangs at " << bed->bottom();
    EXPECT_EQ(bed->node->position.x(), bedAt.x());
    scene->things->remove(bed, false);
}

TEST_F(AppScreens, APanelAddedOnOneMonitorRaisesOnlyThatFloor) {
    standAt(900);
    auto bed = scene->things->spawn("bed", {600, 0});
    ASSERT_TRUE(waitFor([&] { return bed->resting; }));

    // A second panel, along the primary's bottom. The window manager's one work area does not change:
    // the panel on the other monitor already took 30 pixels off its bottom.
    QTemporaryDir dir;
    QFile rc(dir.filePath("tint2rc"));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("panel_monitor = 1\npanel_items = T\npanel_size = 100% 30\npanel_position = bottom center "
             "horizontal\npanel_layer = top\nstrut_policy = follow_size\nautohide = 0\n");
    rc.close();
    const QString workArea = desktop::output("xprop", {"-root", "_NET_WORKAREA"});
    QProcess panel;
    panel.start("tint2", {"-c", rc.fileName()});
    ASSERT_TRUE(panel.waitForStarted());
    EXPECT_TRUE(waitFor([&] { return scene->world.screens[0].floor == 30; })) << "the primary's floor stayed";
    EXPECT_EQ(desktop::output("xprop", {"-root", "_NET_WORKAREA"}), workArea);
    EXPECT_EQ(scene->world.screens[1].floor, 30);
    EXPECT_EQ(scene->world.floorY, 30);
    ASSERT_TRUE(landed([&] { return scene->me->pos.y() == 30; })) << "he stays behind the panel";
    expectStandingAndShown();
    EXPECT_TRUE(waitFor([&] { return bed->resting && bed->bottom() == 30; }))
        << "the bed stays behind the panel";

    panel.terminate();
    panel.waitForFinished(5000);
    EXPECT_TRUE(waitFor([&] { return scene->world.screens[0].floor == 0; }));
    ASSERT_TRUE(landed([&] { return scene->me->pos.y() == 0; }));
    EXPECT_TRUE(waitFor([&] { return bed->resting && bed->bottom() == 0; }));
    scene->things->remove(bed, false);
}

TEST_F(AppScreens, ThePrimaryChangingItsModeMovesNothingElse) {
    // Global points count y up from the primary's bottom edge, so its height is in every one of them;
    // the X screen keeps its pixels where they are.
    standAt(2800, 30);
    auto marker = kit::Node::make();
    marker->position = {2500, 500};
    scene->addChild(marker);
    pump(300);
    ASSERT_TRUE(xrandr({"--output", "DUMMY0", "--mode", "1680x1050"}));
    ASSERT_TRUE(waitFor([&] { return scene->world.primaryHeight == 1050; })) << "no layout change";
    EXPECT_EQ(scene->world.screens[0].frame, QRectF(0, 30, 1680, 1050));
    EXPECT_EQ(scene->world.screens[1].frame, QRectF(1920, 0, 1440, 900));
    EXPECT_EQ(marker->position, QPointF(2500, 500));
    EXPECT_EQ(scene->me->pos, QPointF(2800, 30));
    // The panel redoes its window on every change of the monitors: he may drop a moment while it is gone.
    ASSERT_TRUE(landed([&] { return scene->me->pos.y() == 30; }));
    EXPECT_NEAR(scene->me->pos.x(), 2800, 10);
    EXPECT_EQ(marker->position, QPointF(2500, 500));
    marker->removeFromParent();
}

// A rearrangement: the xrandr arguments, the monitors Qt then reports, the stage frames and root
// positions (scene points) and the desktop origin that follow.
struct Arrangement {
    const char* name;
    QStringList arguments;
    std::vector<QRect> monitors;
    std::vector<QRectF> stageFrames;
    QPointF secondRoot;
    QPointF origin;
};

class AppRearranged : public AppScreens, public ::testing::WithParamInterface<Arrangement> {};

TEST_P(AppRearranged, StagesFollowAndHeStaysOnAFloor) {
    const Arrangement& a = GetParam();
    ASSERT_TRUE(xrandr(a.arguments));
    ASSERT_TRUE(waitFor([&] { return monitors() == a.monitors; })) << "xrandr did not rearrange";
    ASSERT_TRUE(waitFor([&] {
        return app->panels.size() == 2 && scene->locomotion.stages.size() == 2 &&
               windowRect(quint32(app->panels[0]->winId())) == a.monitors[0] &&
               windowRect(quint32(app->panels[1]->winId())) == a.monitors[1];
    })) << "the overlays did not follow";
    EXPECT_EQ(scene->locomotion.screenOrigin, a.origin);
    EXPECT_EQ(scene->locomotion.stages[0].frame, a.stageFrames[0]);
    EXPECT_EQ(scene->locomotion.stages[1].frame, a.stageFrames[1]);
    EXPECT_EQ(app->stageScenes[0]->root->position, a.secondRoot);
    EXPECT_EQ(scene->locomotion.ownRoot->position, -a.stageFrames[0].topLeft());
    ASSERT_TRUE(landed()) << "he never settled";
    expectStandingAndShown();

    // The pointer in the middle of the second monitor is, for the scene, in the middle of its stage.
    const QPointF middle = QRectF(a.monitors[1]).center();
    ASSERT_TRUE(moveMouse(middle.toPoint()));
    EXPECT_TRUE(waitFor([&] { return scene->cursor == a.stageFrames[1].center(); }))
        << scene->cursor.x() << ", " << scene->cursor.y();
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, AppRearranged,
    ::testing::Values(
        // To the left: the X screen starts at the second monitor, so the primary moves right.
        Arrangement{"left",
                    {"--output", "DUMMY1", "--mode", "1440x900", "--left-of", "DUMMY0"},
                    {{1440, 0, 1920, 1080}, {0, 0, 1440, 900}},
                    {{1440, 0, 1920, 1080}, {0, 180, 1440, 900}},
                    {0, -180},
                    {0, 0}},
        // Tops aligned: the second monitor sits 180 points up, as in the two-screen example.
        Arrangement{"raised",
                    {"--output", "DUMMY1", "--pos", "1920x0"},
                    {{0, 0, 1920, 1080}, {1920, 0, 1440, 900}},
                    {{0, 0, 1920, 1080}, {1920, 180, 1440, 900}},
                    {-1920, -180},
                    {0, 0}},
        // Reaching below the primary: the union starts 220 points below it.
        Arrangement{"lowered",
                    {"--output", "DUMMY1", "--pos", "1920x400"},
                    {{0, 0, 1920, 1080}, {1920, 400, 1440, 900}},
                    {{0, 220, 1920, 1080}, {1920, 0, 1440, 900}},
                    {-1920, 0},
                    {0, -220}},
        // The smaller monitor becomes the primary: its overlay shows the scene, nothing moves.
        Arrangement{"primarySecond",
                    {"--output", "DUMMY1", "--primary"},
                    {{1920, 180, 1440, 900}, {0, 0, 1920, 1080}},
                    {{1920, 0, 1440, 900}, {0, 0, 1920, 1080}},
                    {0, 0},
                    {0, -180}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppScreens, ThingsRidingAWindowOnTheSecondMonitorKeepTheirLedgeWhenTheLayoutChanges) {
    QProcess xterm;
    xterm.start("xterm", {"-geometry", "100x20+2100+600"});
    ASSERT_TRUE(xterm.waitForStarted());
    auto ledgeOf = [&](int id) -> std::optional<Surface> {
        for (const Surface& s : scene->world.platforms)
            if (s.id == id) return s;
        return std::nullopt;
    };
    // The window's top edge on the X screen (y down), as the desktop reports it.
    auto windowTop = [&](int id) -> double {
        const auto entries = scene->world.windowList();
        if (entries)
            for (const auto& e : *entries)
                if (e.number == id && e.bounds) return e.bounds->top();
        return -1;
    };
    ASSERT_TRUE(waitFor([&] { return !scene->world.platforms.empty(); })) << "no ledge";
    const int id = *scene->world.platforms.front().id;
    Surface ledge = *ledgeOf(id);
    const double topBefore = windowTop(id);
    ASSERT_GT(ledge.minX, 1920);
    auto bed = scene->things->spawn("bed", {ledge.minX + 150, ledge.y + 40});
    ASSERT_TRUE(waitFor([&] { return bed->resting && bed->riding; }))
        << "the bed never settled on the window";
    const double offset = bed->node->position.x() - ledge.originX;

    // The second monitor moves down below the primary's bottom edge: the desktop origin moves, every
    // scene point shifts, the window stays where it is on the X screen.
    ASSERT_TRUE(xrandr({"--output", "DUMMY1", "--pos", "1920x400"}));
    ASSERT_TRUE(waitFor([&] { return scene->locomotion.screenOrigin == QPointF(0, -220); }))
        << "no layout change";
    pump(1000); // several ledge refreshes
    const auto moved = ledgeOf(id);
    ASSERT_TRUE(moved) << "the window lost its ledge";
    // The window manager may also move the window to keep it where it was on its monitor; its ledge
    // follows the window wherever it went on the X screen, counted from the new origin.
    const double topAfter = windowTop(id);
    ASSERT_GE(topAfter, 0) << "the window is gone from the list";
    EXPECT_DOUBLE_EQ(moved->y, ledge.y + 220 - (topAfter - topBefore));
    EXPECT_TRUE(bed->resting);
    ASSERT_TRUE(bed->riding);
    EXPECT_EQ(bed->riding->id, id);
    EXPECT_DOUBLE_EQ(bed->bottom(), moved->y);
    EXPECT_DOUBLE_EQ(bed->node->position.x() - moved->originX, offset);
    EXPECT_EQ(stageAt(bed->node->position), 1);
    EXPECT_EQ(bed->node->parent(), scene->locomotion.stages[1].root.get());

    scene->things->remove(bed, false);
    xterm.kill();
    xterm.waitForFinished();
}
