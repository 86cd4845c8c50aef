#include "desk/PretendDesktop.h"
#include "desk/Coordinates.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(DeskPretend, SaysWhatItIsTold) {
    desk::PretendDesktop d;
    EXPECT_FALSE(d.isReal());
    EXPECT_TRUE(d.screens().empty());
    ASSERT_TRUE(d.windows());
    EXPECT_TRUE(d.windows()->empty());
    EXPECT_EQ(d.ownPid(), QCoreApplication::applicationPid());

    d.setScreens({{"main", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 800), 825}});
    desk::WindowInfo w;
    w.number = 42;
    w.owner = "Notes";
    d.setWindows({w});
    d.setPointer({10, 20});
    d.setActiveWindow(42);
    d.setOwnPid(7);
    EXPECT_EQ(d.screens().at(0).floorY, 825);
    EXPECT_EQ(d.windows()->at(0).owner, "Notes");
    EXPECT_EQ(d.pointer(), QPointF(10, 20));
    EXPECT_EQ(d.activeWindow(), 42u);
    EXPECT_EQ(d.ownPid(), 7);

    // A window server that answers nothing differs from one with no windows.
    d.setWindowListMissing();
    EXPECT_FALSE(d.windows());
    d.setWindows({});
    ASSERT_TRUE(d.windows());
}

TEST(DeskPretend, SharedDesktopCanBeReplaced) {
    auto pretend = std::make_unique<desk::PretendDesktop>();
    pretend->setActiveWindow(99);
    desk::Desktop::install(std::move(pretend));
    EXPECT_EQ(desk::Desktop::shared().activeWindow(), 99u);
    desk::Desktop::install(nullptr);
    // Headless: no window server, so the choice falls back to a pretend desktop.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        EXPECT_FALSE(desk::Desktop::shared().isReal());
    }
    desk::Desktop::install(nullptr);
}

TEST(DeskCoordinates, FlipBetweenWindowServerAndScene) {
    const std::vector<desk::Screen> screens = {{"main", QRectF(0, 0, 1920, 1080), {}, 1050},
                                               {"side", QRectF(1920, 0, 1280, 1024), {}, 1024}};
    const double h = desk::primaryHeight(screens);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(desk::primaryHeight({}), 0);
    EXPECT_EQ(desk::flipY(1050, h), 30);
    EXPECT_EQ(desk::flipPoint({5, 0}, h), QPointF(5, 1080));
    // A window whose top is 100 below the top: its bottom edge sits 1080 - 500 above the bottom.
    EXPECT_EQ(desk::flipRect(QRectF(10, 100, 600, 400), h), QRectF(10, 580, 600, 400));
    EXPECT_EQ(desk::flipRect(desk::flipRect(QRectF(1, 2, 3, 4), h), h), QRectF(1, 2, 3, 4));
}

} // namespace
