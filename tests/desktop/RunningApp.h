#pragma once

// The running application on a real X session, as the desktop tests drive it: launched in this
// process, landed, and held still until a test moves him.

#include "DesktopTools.h"
#include "app/AppDelegate.h"
#include "desk/Desktop.h"
#include "scene/ZibScene.h"

#include <QGuiApplication>
#include <QPoint>
#include <QPointF>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace desktop {

class RunningApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run inside scripts/desktop-session";
        desk::Desktop::install(nullptr);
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
        scene->lastTyped = scene->now + 1e6;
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

    std::unique_ptr<AppDelegate> app;
    ZibScene* scene = nullptr;
};

} // namespace desktop
