#include "app/AppDelegate.h"

#include "scene/ZibScene.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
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
