#include "DesktopTools.h"
#include "scene/ZibScene.h"
#include "services/Defaults.h"
#include "services/Settings.h"
#include "tools/Lab.h"
#include "tools/LabWindow.h"
#include "ui/MenuPanelView.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

// The lab window on a real X session: his menu comes up beside it as a window of its own, real clicks
// in it buy for the lab's pet, the real pointer over the scene is the lab pointer, and the user's
// settings file never changes.
namespace {

using desktop::waitFor;
using desktop::windowInfo;
using desktop::windowRect;
using desktop::xdotool;

bool viewable(const QWidget& window) {
    return windowInfo(quint32(window.winId()), "Map State") == "IsViewable";
}

bool clickAt(QPoint p) {
    if (!xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())})) return false;
    desktop::pump(150);
    return xdotool({"click", "1"});
}

} // namespace

TEST(LabX11, HisMenuBesideTheLabBuysForTheLabPet) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run inside scripts/desktop-session";
    QTemporaryDir user;
    const QString userFile = user.path() + "/defaults.json";
    const QString before = Defaults::shared().path();
    Defaults::redirect(userFile);
    Settings::menuTab.set(0);
    QFile file(userFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray userBytes = file.readAll();
    file.close();

    {
        LabWindow lab(QStringLiteral("1.2.3 (4)"));
        lab.present();
        QWidget* menu = lab.menuWindow();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitFor([&] { return viewable(lab) && viewable(*menu); })) << "both windows mapped";
        desktop::pump(300);
        const QRect labRect = windowRect(quint32(lab.winId()));
        const QRect menuRect = windowRect(quint32(menu->winId()));
        EXPECT_EQ(menuRect.size(), QSize(392, 600));
        EXPECT_NEAR(menuRect.top(), labRect.top(), 2) << "tops level";
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Beside the lab, or pulled in to end 10 points short of the screen's edge (the window
        // manager's border may add a pixel).
        const int besideLab = labRect.right() + 1 + 12, shortOfEdge = area.right() + 1 - 10 - 392;
        EXPECT_TRUE(menuRect.left() >= besideLab - 2 || std::abs(menuRect.left() - shortOfEdge) <= 2)
            << menuRect.left() << ", lab's right edge " << labRect.right();
        EXPECT_LE(menuRect.right(), area.right() - 8);

        // Real clicks: the SHOP tab, then DINNER (200).
        ZibScene& scene = *lab.scene();
        scene.typing.points = 1000;
        scene.needs.wish.reset();
        scene.needs.nextWish = 1e9;
        const double tabWidth = (364.0 - 18) / 4, cellWidth = (364.0 - 20) / 5;
        ASSERT_TRUE(clickAt(menu->mapToGlobal(QPoint(int(14 + tabWidth + 6 + 4), 120))));
        ASSERT_TRUE(waitFor([&] { return lab.menuView()->tab == MenuPanelView::Tab::shop; }));
        desktop::pump(200);
        ASSERT_TRUE(clickAt(menu->mapToGlobal(QPoint(int(14 + cellWidth + 5 + cellWidth / 2), 158 + 20))));
        EXPECT_TRUE(waitFor([&] { return scene.typing.points == 800; })) << scene.typing.points;
        EXPECT_TRUE(scene.things->first(QStringLiteral("dinner")));
        EXPECT_TRUE(viewable(*menu)) << "his menu stays open";

        // The real pointer over the scene view is the lab pointer, in scene points (y up).
        const QPoint over = lab.view()->mapToGlobal(QPoint(100, 20));
        ASSERT_TRUE(xdotool({"mousemove", QString::number(over.x()), QString::number(over.y())}));
        EXPECT_TRUE(waitFor([&] { return Lab::pointer == QPointF(100, 700); }))
            << Lab::pointer.x() << "," << Lab::pointer.y();
        xdotool({"mousemove", "5", "5"});
    }
    Lab::end();
    Lab::pointer = {-4000, -4000};
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), userBytes) << "the user's settings are untouched";
    Defaults::redirect(before);
}
