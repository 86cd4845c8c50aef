#include "desk/Coordinates.h"
#include "desk/X11Desktop.h"
#include "desktop/DesktopTools.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// The displays of a two-monitor X session as the desktop reads them: DUMMY0 1920x1080 at the origin
// (primary) and DUMMY1 1440x900 to its right with the bottoms aligned, and the panel on DUMMY1 only.

TEST(DeskScreensX11, EachMonitorGetsTheFloorOfThePanelsOnIt) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run inside scripts/desktop-session --two-monitors";
    // The window manager's one work area spans both monitors and takes the panel off the whole width:
    // read from it, the primary would get a floor 30 pixels up in mid-air.
    ASSERT_TRUE(desktop::output("xprop", {"-root", "_NET_WORKAREA"}).contains("= 0, 0, 3360, 1050"));

    // Qt's screens, and a connection of our own that asks RandR for the monitors.
    std::vector<std::pair<const char*, std::unique_ptr<desk::X11Desktop>>> readers;
    readers.emplace_back("Qt's connection", desk::X11Desktop::connect());
    readers.emplace_back("own connection", desk::X11Desktop::connectTo(qgetenv("DISPLAY")));
    for (auto& [name, desktop] : readers) {
        SCOPED_TRACE(name);
        ASSERT_NE(desktop, nullptr);
        const auto screens = desktop->screens();
        ASSERT_EQ(screens.size(), 2u);
        EXPECT_EQ(screens[0].frame, QRectF(0, 0, 1920, 1080));
        EXPECT_EQ(screens[0].workArea, QRectF(0, 0, 1920, 1080));
        EXPECT_DOUBLE_EQ(screens[0].floorY, 1080);
        EXPECT_EQ(screens[1].frame, QRectF(1920, 180, 1440, 900));
        EXPECT_EQ(screens[1].workArea, QRectF(1920, 180, 1440, 870));
        EXPECT_DOUBLE_EQ(screens[1].floorY, 1050);
        EXPECT_DOUBLE_EQ(desk::primaryHeight(screens), 1080);
    }
}
