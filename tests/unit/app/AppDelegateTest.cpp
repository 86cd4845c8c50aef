#include "app/AppDelegate.h"

#include "scene/ZibScene.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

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

// The watchdog's rounds against its timer and the frames, on a made-up clock: frames 33, 100 or 250 ms
// apart for 20 s, then none. While frames come a round rides on the first frame due for it and the timer
// takes at most the first; once they stop the timer keeps the rounds every two seconds.
TEST(AppDelegate, WatchdogRoundsRideOnFramesWhileTheyCome) {
    constexpr qint64 framesStopMs = 20000, endMs = 30000;
    for (const qint64 gapMs : {33, 100, 250}) {
        SCOPED_TRACE(gapMs);
        struct Round {
            qint64 atMs;
            bool onFrame;
        };
        std::vector<Round> rounds;
        qint64 lastRoundMs = 0, lastFrameMs = -1, nextFrameMs = 0;
        qint64 timerDueMs = AppDelegate::watchdogMs; // started at launch
        while (std::min(timerDueMs, nextFrameMs) < endMs) {
            if (timerDueMs <= nextFrameMs) { // due together: the timer comes first
                const qint64 now = timerDueMs;
                rounds.push_back({now, false});
                lastRoundMs = now;
                timerDueMs =
                    now + AppDelegate::watchdogWaitMs(false, lastFrameMs < 0 ? -1 : now - lastFrameMs);
                continue;
            }
            const qint64 now = nextFrameMs;
            lastFrameMs = now;
            nextFrameMs = now + gapMs < framesStopMs ? now + gapMs : std::numeric_limits<qint64>::max();
            if (now - lastRoundMs < AppDelegate::watchdogMs) continue;
            rounds.push_back({now, true});
            lastRoundMs = now;
            timerDueMs = now + AppDelegate::watchdogWaitMs(true, 0);
        }
        int byTimerWhileFrames = 0;
        for (size_t i = 0; i < rounds.size(); ++i) {
            const Round& r = rounds[i];
            const qint64 gap = r.atMs - (i > 0 ? rounds[i - 1].atMs : 0);
            if (r.atMs < framesStopMs) {
                byTimerWhileFrames += !r.onFrame;
                EXPECT_GE(gap, AppDelegate::watchdogMs) << r.atMs;
                EXPECT_LT(gap, AppDelegate::watchdogMs + gapMs) << r.atMs;
            } else if (rounds[i - 1].atMs >= framesStopMs) {
                EXPECT_FALSE(r.onFrame);
                EXPECT_EQ(gap, AppDelegate::watchdogMs) << r.atMs;
            }
        }
        EXPECT_LE(byTimerWhileFrames, 1);
        EXPECT_GE(rounds.size(), 13u) << "about one round in two seconds over thirty";
        EXPECT_GE(rounds.back().atMs, endMs - AppDelegate::watchdogMs) << "the timer keeps them going";
    }
}
