#include "app/AppDelegate.h"

#include "scene/ZibScene.h"
#include "services/DataPaths.h"
#include "support/EventLoop.h"
#include "unit/scene/SceneFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

TEST(AppDelegate, StagesOfFurtherScreens) {
    // The first screen at (0, 0) of 1440x900, the second at (1440, 200) of 1920x1080 (global, y up).
    const QRectF first(0, 0, 1440, 900), second(1440, 200, 1920, 1080);
    const QRectF area = first.united(second);
    EXPECT_EQ(area, QRectF(0, 0, 3360, 1280));
    const auto place = AppDelegate::stagePlace(area, second);
    EXPECT_EQ(place.rootPosition, QPointF(-1440, -200));
    EXPECT_EQ(place.frame, QRectF(1440, 200, 1920, 1080));

    // A screen to the left of the main one: the desktop origin is negative and frames count from it.
    const QRectF left(-1280, 100, 1280, 1024);
    const QRectF wide = first.united(left);
    EXPECT_EQ(wide.topLeft(), QPointF(-1280, 0));
    const auto leftPlace = AppDelegate::stagePlace(wide, left);
    EXPECT_EQ(leftPlace.frame, QRectF(0, 100, 1280, 1024));
    EXPECT_EQ(leftPlace.rootPosition, QPointF(0, -100));
}

TEST(AppDelegate, AFrameLoopThatNeverRunsIsAStall) {
    AppDelegate app;
    app.scene = std::make_shared<ZibScene>(QSizeF(800, 600));
    EXPECT_FALSE(app.frameLoopStalled()) << "nothing built yet";
    app.rebuildView(); // no overlay, so no frame ever comes
    EXPECT_FALSE(app.frameLoopStalled());
    QThread::msleep(3100);
    EXPECT_TRUE(app.frameLoopStalled());
}

TEST(AppDelegate, OverlayAreaCoversTheScreens) {
    const auto screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty()) << "the offscreen platform has one screen";
    const auto area = AppDelegate::overlayArea();
    ASSERT_TRUE(area);
    // Global points, y up from the primary's bottom.
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(area->topLeft(), QPointF(0, 0));
    QRectF expected;
    for (QScreen* s : screens) {
        const QRect g = s->geometry();
        expected =
            expected.united(QRectF(g.left(), primary.height() - g.top() - g.height(), g.width(), g.height()));
    }
    EXPECT_EQ(*area, expected);
}

// The real watchdog on the real event loop: while frames come (30 a second) its rounds ride on them and
// its timer never fires; once they stop the timer takes over every 2 s, and the first round more than
// 3 s after the last frame logs the stall and builds the view again. While he is hidden nothing is
// rebuilt, stall or not.
class Watchdog : public SceneFixture {};

TEST_F(Watchdog, RidesOnFramesThenCatchesAStallButNotWhileHidden) {
    make();
    scene->start();
    AppDelegate app;
    app.scene = scene;
    const auto stallLines = [] {
        QFile log(DataPaths::logFile());
        if (!log.open(QIODevice::ReadOnly)) return 0;
        return int(log.readAll().count("(frame loop stalled with the screen on; rebuilding the view)"));
    };
    const int before = stallLines();
    int timerRounds = 0;
    QObject::connect(&app.watchdog, &QTimer::timeout, [&] { ++timerRounds; });
    QElapsedTimer wall;
    wall.start();
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] { app.frameShown(1000 + wall.elapsed() / 1000.0); });
    frames.start(1000 / 30);
    app.startWatchdog();
    // The first round is due at the moment the timer was started for, so either may take it; from then
    // on the timer is put off past the frame that is due.
    testloop::spin(AppDelegate::watchdogMs + 300);
    const int firstRounds = timerRounds;
    testloop::spin(4300);
    EXPECT_EQ(timerRounds, firstRounds) << "two rounds were due, both on frames";
    EXPECT_EQ(app.watchdog.interval(), AppDelegate::watchdogMs + AppDelegate::watchdogGraceMs);

    // The frames stop: the timer's rounds find the stall once it is over 3 s old.
    frames.stop();
    wall.restart();
    ASSERT_TRUE(testloop::waitUntil([&] { return stallLines() > before; }, 8000));
    EXPECT_GE(wall.elapsed(), 3000);
    EXPECT_LE(wall.elapsed(), 3000 + AppDelegate::watchdogMs + AppDelegate::watchdogGraceMs + 300);
    EXPECT_EQ(stallLines(), before + 1);
    EXPECT_GT(timerRounds, firstRounds) << "the timer took the rounds once frames stopped";
    EXPECT_FALSE(app.frameLoopStalled()) << "the view was built again";

    // Hidden: rounds go on, but a stall is left alone.
    app.toggleHide();
    const int roundsHidden = timerRounds;
    testloop::spin(3000 + AppDelegate::watchdogMs + 300);
    EXPECT_GE(timerRounds, roundsHidden + 2);
    EXPECT_TRUE(app.frameLoopStalled());
    EXPECT_EQ(stallLines(), before + 1);
    app.toggleHide();
    EXPECT_FALSE(app.frameLoopStalled()) << "shown again: the view is built anew";
}
