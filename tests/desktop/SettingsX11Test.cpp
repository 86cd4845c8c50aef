#include "DesktopTools.h"
#include "RunningApp.h"
#include "app/AppDelegate.h"
#include "desk/StatusItem.h"
#include "scene/ZibScene.h"
#include "services/Defaults.h"
#include "services/Settings.h"
#include "ui/MenuPanelController.h"
#include "ui/SettingsPage.h"
#include "ui/SettingsWindow.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <gtest/gtest.h>

// The settings window on a real X session: the menu panel's SETTINGS tile opens it, and a switch on it
// is in the settings file at once.
namespace {

using desktop::pump;
using desktop::waitFor;
using desktop::windowInfo;
using desktop::windowRect;
using desktop::xdotool;

class SettingsX11 : public desktop::RunningApp {
protected:
    void TearDown() override {
        MenuPanelController::shared().close();
        if (auto* window = SettingsWindow::shared().window()) window->close();
        RunningApp::TearDown();
    }
    bool clickAt(QPoint p) {
        if (!xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())})) return false;
        pump(150);
        return xdotool({"click", "1"});
    }
    static QJsonObject storedFile() {
        QFile file(Defaults::shared().path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

} // namespace

TEST_F(SettingsX11, OpensFromTheMenuPanelAndASwitchIsStoredAtOnce) {
    standAt(300);
    scene->baz().visitAfter(1e9);
    Settings::menuTab.set(0);
    ASSERT_TRUE(waitFor([&] { return app->statusItem->iconGeometry().has_value(); }))
        << "the tray never took the icon";
    MenuPanelController& panel = MenuPanelController::shared();
    ASSERT_TRUE(clickAt(app->statusItem->iconGeometry()->center()));
    ASSERT_TRUE(waitFor([&] {
        return panel.isOpen() && windowInfo(quint32(panel.window()->winId()), "Map State") == "IsViewable";
    })) << "no panel";

    // The Him tab's sixth tile.
    ASSERT_TRUE(clickAt(panel.window()->mapToGlobal(QPoint(320, 367))));
    SettingsWindow& settings = SettingsWindow::shared();
    ASSERT_TRUE(waitFor([&] {
        return settings.window() &&
               windowInfo(quint32(settings.window()->winId()), "Map State") == "IsViewable";
    })) << "the settings window never showed";
    EXPECT_TRUE(waitFor([&] { return !panel.isOpen(); })) << "the panel stayed open";
    EXPECT_EQ(windowRect(quint32(settings.window()->winId())).size(), QSize(900, 836));

    // MUTE HIM's switch.
    const bool wasMuted = scene->speech.muted;
    ASSERT_TRUE(clickAt(settings.page()->mapToGlobal(QPoint(28 + 410 - 8 - 33, 70 + 26 + 18))));
    EXPECT_TRUE(waitFor([&] { return scene->speech.muted != wasMuted; })) << "the click did nothing";
    EXPECT_EQ(storedFile().value("muted"), QJsonValue(!wasMuted));

    // The relay server's address, typed into its field on the keyboard and entered.
    QLineEdit* relayField = settings.page()->relayField;
    ASSERT_TRUE(clickAt(relayField->mapToGlobal(relayField->rect().center())));
    ASSERT_TRUE(waitFor([&] { return relayField->hasFocus(); })) << "the field never took the keyboard";
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "wss://relay.example.org"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(waitFor([&] {
        return storedFile().value("relayHost") == QJsonValue("wss://relay.example.org");
    })) << relayField->text().toStdString();
}
