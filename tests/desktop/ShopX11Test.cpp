#include "DesktopTools.h"
#include "RunningApp.h"
#include "app/AppDelegate.h"
#include "desk/Desktop.h"
#include "scene/ZibScene.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

// His right-click menu as a real popup on a real X session: it opens at the pointer over the overlay,
// buys what is chosen, closes on Escape or a click elsewhere, and leaves clicks beside him to the
// windows below.
namespace {

using desktop::output;
using desktop::pump;
using desktop::Target;
using desktop::waitFor;
using desktop::xdotool;

class ShopX11 : public desktop::RunningApp {
protected:
    void SetUp() override {
        RunningApp::SetUp();
        if (HasFatalFailure()) return;
        standAt(1200);
        scene->baz().visitAfter(1e9);
        scene->typing.points = 1000;
    }
    void TearDown() override {
        if (scene && scene->shop.open) scene->shop.open->close();
        RunningApp::TearDown();
    }
    // Right-clicks him and answers the menu that opened.
    QMenu* openMenu() {
        EXPECT_TRUE(moveMouse(onHim()));
        pump(200);
        EXPECT_TRUE(xdotool({"click", "3"}));
        if (!waitFor([&] { return scene->shop.open && scene->shop.open->isVisible(); })) return nullptr;
        return scene->shop.open;
    }
    // What xwininfo says of a window's map state.
    static QString mapState(WId id) {
        const QString info = output("xwininfo", {"-id", QString::number(id)});
        for (const QString& line : info.split('\n'))
            if (line.trimmed().startsWith("Map State:")) return line.section(':', 1).trimmed();
        return {};
    }
};

} // namespace

TEST_F(ShopX11, RightClickOnHimOpensTheMenuAndChoosingBuys) {
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu) << "no menu opened";
    const WId id = menu->winId();
    EXPECT_EQ(mapState(id), "IsViewable");
    // At the pointer: its left edge there, opening downwards or (near the bottom) upwards from it.
    const QPoint pointer = QCursor::pos();
    const QRect box = menu->geometry();
    EXPECT_LE(std::abs(box.left() - pointer.x()), 2) << box.left() << " " << pointer.x();
    EXPECT_TRUE(pointer.y() >= box.top() - 2 && pointer.y() <= box.bottom() + 2)
        << box.top() << " " << pointer.y();

    QAction* biscuit = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toString() == "biscuit") biscuit = a;
    ASSERT_TRUE(biscuit);
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(biscuit).center());
    ASSERT_TRUE(moveMouse(at));
    pump(200);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return scene->things->first("biscuit") != nullptr; }));
    EXPECT_EQ(scene->typing.points, 950);
    EXPECT_TRUE(waitFor([&] { return !scene->shop.open; })) << "the menu stayed";
    EXPECT_TRUE(waitFor([&] { return mapState(id) != "IsViewable"; }));
}

TEST_F(ShopX11, EscapeOrAClickElsewhereClosesItAndClicksReachTheWindowBelow) {
    Target below;
    below.setGeometry(200, 200, 400, 300);
    below.show();
    ASSERT_TRUE(waitFor([&] { return below.isVisible(); }));
    pump(300);

    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitFor([&] { return !scene->shop.open; })) << "Escape left the menu open";

    const size_t things = scene->things->all.size();
    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(moveMouse({400, 350}));
    pump(100);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return !scene->shop.open; })) << "a click elsewhere left the menu open";
    EXPECT_EQ(scene->things->all.size(), things); // nothing bought

    // With the menu gone the overlay lets clicks beside him through again.
    pump(300);
    const int before = below.presses;
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return below.presses == before + 1; }));
}
