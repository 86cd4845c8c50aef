#pragma once

// The running application on a real X session, as the desktop tests drive it: launched in this
// process, landed, and held still until a test moves him.

#include "DesktopTools.h"
#include "app/AppDelegate.h"
#include "desk/Desktop.h"
#include "scene/ZibScene.h"
#include "services/Settings.h"

#include <QGuiApplication>
#include <QPoint>
#include <QPointF>
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace desktop {

class RunningApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run inside scripts/desktop-session";
        desk::Desktop::install(nullptr);
        // A user who has been through the welcome, unless the test is about it: no window in the way.
        if (seenWelcome) Settings::welcomed.set(true);
        app = std::make_unique<AppDelegate>();
        ASSERT_TRUE(app->launch());
        scene = app->scene.get();
        scene->brain->enabled = false; // no language model here: his lines are the fallbacks, at once
        ASSERT_TRUE(waitFor([&] { return scene->mode == ZibScene::Mode::idle; })) << "he never landed";
        holdStill();
    }
    void TearDown() override {
        app.reset();
        xdotool({"mouseup", "1"});
    }
    // Keeps him standing where he is until a test moves him: his own choices wait, the typing nap too.
    void holdStill() {
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 1e6;
        scene->typing.lastTyped = scene->now + 1e6;
    }
    // Puts him on the floor at x (of the first screen unless given), standing still.
    void standAt(double x, std::optional<double> floor = std::nullopt) {
        holdStill();
        scene->me->pos = {x, floor.value_or(scene->world.floorY)};
    }
    // The global (y down) point of a scene point.
    QPoint global(QPointF p) const {
        return QPoint(int(std::lround(p.x() + scene->world.origin.x())),
                      int(std::lround(scene->world.primaryHeight - (p.y() + scene->world.origin.y()))));
    }
    bool moveMouse(QPoint p) {
        return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
    // Where a press lands on him: 28 points above his feet.
    QPoint onHim() const { return global({scene->me->pos.x(), scene->me->pos.y() + 28}); }
    // Presses on him, drags the pointer through the global points given, `pauseMs` apart, holds still
    // for `stillMs` and lets go. The drag is one xdotool run, so the pointer moves on time however busy
    // the machine is, while the event loop runs.
    void dragHim(const std::vector<QPoint>& path, int pauseMs, int stillMs = 0) {
        ASSERT_TRUE(moveMouse(onHim()));
        pump(200);
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        ASSERT_TRUE(waitFor([&] { return scene->pointer.held == ZibScene::Held::me; }));
        QStringList steps;
        for (QPoint p : path)
            steps << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep"
                  << QString::number(pauseMs / 1000.0);
        steps << "sleep" << QString::number(stillMs / 1000.0) << "mouseup"
              << "1";
        QProcess drag;
        drag.start(QStringLiteral("xdotool"), steps);
        ASSERT_TRUE(waitFor([&] { return drag.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(drag.exitCode(), 0);
    }
    // Presses on him and lets go: the overlay takes the press and he is held until the release.
    void pressHim() {
        ASSERT_TRUE(moveMouse(onHim()));
        pump(200);
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        EXPECT_TRUE(waitFor([&] { return scene->pointer.held == ZibScene::Held::me; }));
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        EXPECT_TRUE(waitFor([&] { return !scene->pointer.held; }));
    }

    std::unique_ptr<AppDelegate> app;
    ZibScene* scene = nullptr;
    bool seenWelcome = true; // set before SetUp()
};

} // namespace desktop
