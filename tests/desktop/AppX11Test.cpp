#include "DesktopTools.h"
#include "RunningApp.h"
#include "app/AppDelegate.h"
#include "desk/OverlayWindow.h"
#include "kit/LabelNode.h"
#include "scene/ZibScene.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// The running application on a real X session: the overlay, the pet standing on the panel, clicks
// that go through to the windows below, and windows he rides.
namespace {

using desktop::pump;
using desktop::waitFor;
using desktop::xdotool;

using desktop::Target;

class AppX11 : public desktop::RunningApp {};

} // namespace

TEST_F(AppX11, OverlayOnEveryScreenAndHeStandsOnThePanel) {
    EXPECT_EQ(app->panels.size(), size_t(QGuiApplication::screens().size()));
    EXPECT_TRUE(app->panels.front()->isVisible());
    EXPECT_EQ(scene->locomotion.stages.size(), app->panels.size());
    // The panel (tint2, 30 pixels at the bottom) is his floor.
    EXPECT_EQ(scene->me->pos.y(), scene->world.floorY);
    EXPECT_EQ(scene->world.floorY, 30);
}

TEST_F(AppX11, ClicksReachTheWindowBelowExceptOnHim) {
    Target below;
    below.setGeometry(100, 200, 400, 300);
    below.show();
    ASSERT_TRUE(waitFor([&] { return below.isVisible(); }));
    pump(300);
    ASSERT_TRUE(moveMouse({300, 350}));
    pump(200); // a frame or two to decide the overlay lets clicks through here
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return below.presses == 1; }));

    // On him the overlay takes the press.
    standAt(1200);
    pump(200);
    pressHim();
    EXPECT_EQ(below.presses, 1);
}

TEST_F(AppX11, NoClickIsSwallowedWhileHeWalksPast) {
    Target below;
    below.setGeometry(600, 700, 600, 300);
    below.show();
    ASSERT_TRUE(waitFor([&] { return below.isVisible(); }));
    pump(300);
    // Clicks just above his head (his body reaches 104 points above the floor) while he walks under.
    standAt(700);
    // The overlay decides once a frame where it takes clicks: start from a point it already lets go.
    ASSERT_TRUE(moveMouse(global({700, 30 + 125})));
    pump(100);
    scene->walk(1100, 300);
    int clicks = 0;
    while (scene->mode == ZibScene::Mode::walk && clicks < 20) {
        ASSERT_TRUE(moveMouse(global({scene->me->pos.x(), 30 + 125})));
        ASSERT_TRUE(xdotool({"click", "1"}));
        ++clicks;
        pump(30);
    }
    ASSERT_GT(clicks, 3);
    EXPECT_TRUE(waitFor([&] { return below.presses == clicks; }, 2000)) << below.presses << " of " << clicks;
    EXPECT_FALSE(scene->pointer.held);
}

TEST_F(AppX11, RidesAWindowAndFallsWhenItCloses) {
    // Another program's window: our own windows never make ledges.
    QProcess xterm;
    xterm.start("xterm", {"-geometry", "100x30+600+300"});
    ASSERT_TRUE(xterm.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return !scene->world.platforms.empty(); })) << "no ledge";
    const Surface ledge = scene->world.platforms.front();
    standAt(ledge.minX + 100);
    scene->leap({ledge.minX + 100, ledge.y});
    ASSERT_TRUE(
        waitFor([&] { return scene->locomotion.riding.has_value() && scene->mode == ZibScene::Mode::idle; }));
    holdStill();
    const double x = scene->me->pos.x();

    // The user drags the window 100 points to the right: he goes with it.
    const QString id = QString::number(*ledge.id);
    ASSERT_TRUE(xdotool({"windowmove", id, "700", "300"}));
    EXPECT_TRUE(waitFor([&] { return std::abs(scene->me->pos.x() - (x + 100)) < 2; }))
        << scene->me->pos.x() << " after " << x;

    xterm.kill();
    xterm.waitForFinished();
    EXPECT_TRUE(waitFor([&] { return scene->mode == ZibScene::Mode::idle && !scene->locomotion.riding; }));
    EXPECT_EQ(scene->me->pos.y(), 30);
    ASSERT_TRUE(scene->me->bubble);
    auto label = std::dynamic_pointer_cast<kit::LabelNode>(scene->me->bubble->children().back());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "WHO MOVED MY WINDOW?");
}

TEST_F(AppX11, DraggedAndThrownWithTheMouse) {
    standAt(800);
    pump(200);
    std::vector<QPoint> path;
    for (int step = 1; step <= 6; ++step)
        path.push_back(global({800.0 + step * 60, 300.0 + step * 40}));
    dragHim(path, 15);
    ASSERT_TRUE(waitFor([&] { return scene->mode == ZibScene::Mode::air; }, 2000));
    EXPECT_GT(scene->me->vel.x(), 700);
    EXPECT_TRUE(waitFor([&] { return scene->mode == ZibScene::Mode::idle; }));
    EXPECT_EQ(scene->me->pos.y(), 30);
}

TEST_F(AppX11, TypingIntoAnotherWindowEarnsAPointAKey) {
    QProcess xterm;
    ASSERT_FALSE(desktop::focusedXterm(xterm).isEmpty());
    pump(500); // the typing tick has taken the counters once
    const qint64 before = scene->typing.points;
    ASSERT_TRUE(xdotool({"type", "--delay", "5", QString(100, 'k')}));
    EXPECT_TRUE(waitFor([&] { return scene->typing.points == before + 100; }, 4000))
        << scene->typing.points - before;
    xterm.kill();
    xterm.waitForFinished();
}

// A cat asleep at x on the floor, going nowhere until the pointer takes it.
static Visitor::Ptr sleepingCat(ZibScene& scene, double x) {
    auto cat = std::make_shared<Visitor>(Visitor::Kind::cat);
    cat->pos = {x, scene.world.floorY};
    cat->state = Visitor::State::busy;
    cat->timer = 1e6;
    cat->node->position = cat->pos;
    scene.addChild(cat->node);
    scene.extras.visitors.push_back(cat);
    return cat;
}

TEST_F(AppX11, AVisitorIsDraggedWithTheMouseAndClicksBesideItGoThrough) {
    Target below;
    below.setGeometry(400, 500, 800, 600);
    below.show();
    ASSERT_TRUE(waitFor([&] { return below.isVisible(); }));
    standAt(1500);
    const auto cat = sleepingCat(*scene, 700);
    pump(300);

    // 50 points right of the cat's middle is not the cat: the window below gets the click.
    ASSERT_TRUE(moveMouse(global(cat->pos + QPointF(50, 20))));
    pump(200);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return below.presses == 1; }, 3000));
    EXPECT_FALSE(scene->extras.heldVisitor);

    ASSERT_TRUE(moveMouse(global(cat->pos + QPointF(0, 20))));
    pump(200);
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    ASSERT_TRUE(waitFor([&] { return scene->extras.heldVisitor == cat; }, 3000));
    for (int step = 1; step <= 5; ++step) {
        ASSERT_TRUE(moveMouse(global({700.0 + step * 40, 300.0})));
        pump(30);
    }
    EXPECT_TRUE(
        waitFor([&] { return std::abs(cat->pos.x() - 900) < 2 && std::abs(cat->pos.y() - 300) < 2; }, 2000))
        << cat->pos.x() << "," << cat->pos.y();
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(waitFor([&] { return !scene->extras.heldVisitor; }, 2000));
    EXPECT_EQ(cat->state, Visitor::State::leaving);
    EXPECT_EQ(below.presses, 1) << "the drag never reached the window";
}

TEST_F(AppX11, ClicksOnAToastReachTheWindowBelow) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Target below;
    below.setGeometry(screen.center().x() - 300, 40, 600, 300);
    below.show();
    ASSERT_TRUE(waitFor([&] { return below.isVisible(); }));
    standAt(200);
    scene->toast({"STICKER EARNED", "TEST", "+1 PTS"});
    pump(600);                                                   // at rest
    const QRectF first = scene->locomotion.stages.front().frame; // scene points, y up
    const QPointF top(first.center().x(), first.bottom() - 80);  // the toast's middle
    ASSERT_TRUE(moveMouse(global(top)));
    pump(200);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return below.presses == 1; }, 3000));
    EXPECT_EQ(scene->extras.toasts, 1);
}

TEST(AppX11Process, TerminationSavesTheMemory) {
    const QString data =
        QDir::tempPath() + "/pemmet-sigterm-" + QString::number(QCoreApplication::applicationPid());
    QDir(data).removeRecursively();
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PEMMET_DATA_DIR", data);
    app.setProcessEnvironment(env);
    app.start(PEMMET_BINARY, {});
    ASSERT_TRUE(app.waitForStarted());
    // Terminated once it is up (its overlay mapped), however slowly this build starts.
    const QString pid = QString::number(app.processId());
    QDeadlineTimer up(60000);
    while (!up.hasExpired() &&
           desktop::output("xdotool", {"search", "--onlyvisible", "--pid", pid}).trimmed().isEmpty())
        QThread::msleep(200);
    ASSERT_FALSE(up.hasExpired()) << "the app showed no window within 60 s";
    QThread::msleep(1000);
    QFile::remove(data + "/memory.json");
    app.terminate(); // SIGTERM
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    QFile file(data + "/memory.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "memory.json was not written at quit";
    EXPECT_TRUE(QJsonDocument::fromJson(file.readAll()).isObject());
    QDir(data).removeRecursively();
}
