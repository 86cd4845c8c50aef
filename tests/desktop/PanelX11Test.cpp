#include "DesktopTools.h"
#include "RunningApp.h"
#include "app/AppDelegate.h"
#include "desk/Desktop.h"
#include "desk/StatusItem.h"
#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "ui/MenuPanelController.h"
#include "ui/MenuPanelView.h"

#include <QProcess>
#include <gtest/gtest.h>

// The menu panel from tint2's tray on a real X session: it opens by the icon inside the work area,
// leaves the focus where it was, closes on a press elsewhere or on Escape, and sells.
namespace {

using desktop::output;
using desktop::pump;
using desktop::waitFor;
using desktop::windowInfo;
using desktop::windowRect;
using desktop::xdotool;

class PanelX11 : public desktop::RunningApp {
protected:
    void SetUp() override {
        RunningApp::SetUp();
        if (HasFatalFailure()) return;
        standAt(300);
        scene->baz().visitAfter(1e9);
        ASSERT_TRUE(waitFor([&] { return app->statusItem->iconGeometry().has_value(); }))
            << "the tray never took the icon";
    }
    void TearDown() override {
        panel().close();
        if (xterm.state() != QProcess::NotRunning) {
            xterm.kill();
            xterm.waitForFinished(5000);
        }
        RunningApp::TearDown();
    }
    static MenuPanelController& panel() { return MenuPanelController::shared(); }
    // Clicks the tray icon and waits for the panel to be on screen.
    bool openFromTray() {
        const QRect icon = *app->statusItem->iconGeometry();
        if (!moveMouse(icon.center())) return false;
        pump(150);
        if (!xdotool({"click", "1"})) return false;
        return waitFor([&] {
            return panel().isOpen() &&
                   windowInfo(quint32(panel().window()->winId()), "Map State") == "IsViewable";
        });
    }
    // A focused xterm, the user's application.
    quint32 focusedXterm() {
        xterm.start("xterm", {"-geometry", "60x10+200+200", "-title", "user"});
        if (!xterm.waitForStarted()) return 0;
        quint32 id = 0;
        desk::Desktop& desktop = desk::Desktop::shared();
        waitFor([&] {
            for (const auto& w : desktop.windows().value_or(std::vector<desk::WindowInfo>{}))
                if (w.pid == xterm.processId()) id = w.number;
            return id != 0 && desktop.activeWindow() == id;
        });
        return desktop.activeWindow() == id ? id : 0;
    }
    // A point of the panel view in root pixels.
    QPoint onPanel(QPointF p) const { return panel().window()->mapToGlobal(p.toPoint()); }

    QProcess xterm;
};

} // namespace

TEST_F(PanelX11, TrayClickOpensThePanelByTheIconInsideTheWorkArea) {
    ASSERT_TRUE(openFromTray()) << "no panel";
    const QRect icon = *app->statusItem->iconGeometry();
    const QRect box = windowRect(quint32(panel().window()->winId()));
    EXPECT_EQ(box.size(), QSize(392, 600));
    const QRectF area = desk::Desktop::shared().screens().front().workArea;
    EXPECT_TRUE(area.adjusted(6, 6, -6, -6).contains(QRectF(box))) << box.x() << "," << box.y();
    // tint2 sits at the bottom: the panel opens above the icon, its right edge on the icon's unless the
    // work area's edge holds it in.
    EXPECT_LE(box.bottom(), icon.top());
    EXPECT_GE(box.bottom(), icon.top() - 40);
    const int right = std::min(icon.left() + icon.width(), int(area.right()) - 6);
    EXPECT_LE(std::abs(box.left() + box.width() - right), 1);

    // The icon again closes it.
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return !panel().isOpen(); }));
}

TEST_F(PanelX11, ClickElsewhereOrEscapeCloses) {
    ASSERT_TRUE(openFromTray());
    ASSERT_TRUE(moveMouse({900, 300}));
    pump(150);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return !panel().isOpen(); })) << "a click on the desktop left it open";

    ASSERT_TRUE(openFromTray());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitFor([&] { return !panel().isOpen(); })) << "Escape left it open";
}

TEST_F(PanelX11, FocusStaysWithTheUsersApplicationAndTheFirstClickActs) {
    Settings::menuTab.set(0);
    const quint32 user = focusedXterm();
    ASSERT_NE(user, 0u) << "xterm never took the focus";
    ASSERT_TRUE(openFromTray());
    desk::Desktop& desktop = desk::Desktop::shared();
    EXPECT_EQ(desktop.activeWindow(), user) << "opening took the focus";
    const bool wasMuted = scene->speech.muted;
    ASSERT_TRUE(moveMouse(onPanel({60, 452}))); // MUTE
    pump(150);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return scene->speech.muted != wasMuted; })) << "the first click did nothing";
    EXPECT_TRUE(panel().isOpen()) << "a click on the panel closed it";
    pump(300);
    EXPECT_EQ(desktop.activeWindow(), user) << "a click on the panel took the focus";
}

TEST_F(PanelX11, ShopTileBuysAndTheThingAppears) {
    Settings::menuTab.set(1);
    scene->typing.points = 1000;
    ASSERT_FALSE(scene->things->first("biscuit"));
    ASSERT_TRUE(openFromTray());
    ASSERT_EQ(panel().view()->tab, MenuPanelView::Tab::shop);
    ASSERT_TRUE(moveMouse(onPanel({14 + 30, 158 + 40}))); // the biscuit, the first tile
    pump(150);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return scene->typing.points == 950; })) << scene->typing.points;
    EXPECT_TRUE(scene->things->first("biscuit"));
    EXPECT_TRUE(panel().isOpen());
}
