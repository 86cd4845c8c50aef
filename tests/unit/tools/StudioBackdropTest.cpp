#include "tools/Studio.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

namespace {

// The backdrop at four pixels a point; points counted from its bottom-left corner, as the scene does.
QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(int(x * 4), int((960 - y) * 4));
}

// Pixels of `area` (points, y up) that `is` accepts, at every fourth pixel.
template <typename Test> int count(const QImage& image, const QRectF& area, Test is) {
    int n = 0;
    for (double y = area.top(); y < area.bottom(); y += 0.25)
        for (double x = area.left(); x < area.right(); x += 0.25)
            n += is(at(image, x, y));
    return n;
}

bool ink(QColor c) {
    return c.lightness() < 110;
}
bool white(QColor c) {
    return c.red() > 225 && c.green() > 225 && c.blue() > 225;
}
// The panel is a near-grey dark; the wallpaper under it a clear teal.
bool panelGrey(QColor c) {
    return c.lightness() < 60 && std::abs(c.green() - c.red()) < 15 && std::abs(c.blue() - c.green()) < 15;
}

} // namespace

// The pretend desktop behind a short is a Linux one: window buttons at the right end of the title bar,
// a panel along the whole bottom with the clock and tray at its right, no floating dock.
TEST(StudioBackdrop, ALinuxDesktopWithAPanelAlongTheBottom) {
    const QRectF window(44, 150, 452, 330); // the ledge's window: its top at 480
    const QImage image = Studio::backdrop(window);
    ASSERT_EQ(image.size(), QSize(2160, 3840));
    const double maxX = window.right(), maxY = window.bottom();
    const QColor titleBar = QColor::fromRgbF(0.93f, 0.93f, 0.93f);

    // Left of the title: only the bar, where other desktops put three coloured buttons.
    for (double x : {18.0, 37.0, 56.0})
        EXPECT_EQ(at(image, window.left() + x, maxY - 15).name(), titleBar.name()) << "at " << x;
    // Right of it: minimise, maximise and close, dark on the bar.
    for (double x : {70.0, 44.0, 18.0})
        EXPECT_GT(count(image, QRectF(maxX - x - 5, maxY - 20, 10, 10), ink), 20) << "button " << x;

    // The panel spans the bottom, edge to edge, 100 points tall: he walks on its top.
    for (double x : {2.0, 270.0, 538.0}) {
        EXPECT_TRUE(panelGrey(at(image, x, 4))) << "panel at " << x;
        EXPECT_TRUE(panelGrey(at(image, x, 96))) << "panel top at " << x;
        EXPECT_FALSE(panelGrey(at(image, x, 104))) << "wallpaper above the panel at " << x;
    }
    // Its right end holds the clock and the tray, white on the panel.
    EXPECT_GT(count(image, QRectF(466, 30, 56, 35), white), 150) << "the clock";
    EXPECT_GT(count(image, QRectF(372, 42, 62, 16), white), 60) << "the tray";
    // Above the pinned icons: plain panel, no lighter floating dock.
    for (double x : {100.0, 200.0, 300.0, 400.0})
        EXPECT_TRUE(panelGrey(at(image, x, 88))) << "above the icons at " << x;
}
