#include "DesktopTools.h"
#include "RunningApp.h"
#include "services/Defaults.h"
#include "services/Settings.h"
#include "ui/WelcomeWindow.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// A first start: nothing says the welcome was seen.
class WelcomeX11 : public desktop::RunningApp {
protected:
    void SetUp() override {
        Defaults::shared().remove(Settings::welcomed.name());
        Defaults::shared().remove(Settings::userName.name());
        seenWelcome = false;
        RunningApp::SetUp();
    }
    void TearDown() override {
        WelcomeWindow::shared().close();
        RunningApp::TearDown();
    }
};

} // namespace

using desktop::pump;
using desktop::waitFor;
using desktop::xdotool;

TEST_F(WelcomeX11, OpensAtFirstStartTakesTypingAndNotAgain) {
    WelcomeWindow& welcome = WelcomeWindow::shared();
    ASSERT_TRUE(waitFor([&] { return welcome.isOpen(); }, 8000)) << "no welcome at the first start";
    WelcomeView& view = *welcome.view();
    const quint32 id = quint32(welcome.window()->winId());
    ASSERT_TRUE(waitFor([&] { return desktop::windowInfo(id, "Map State") == "IsViewable"; }));
    EXPECT_EQ(view.step(), 0);

    pump(500); // the window manager places the window
    // NEXT with the real pointer, then type into the name field with the real keyboard.
    const QPoint next = view.mapToGlobal(QPoint(674, 459));
    ASSERT_TRUE(xdotool({"mousemove", QString::number(next.x()), QString::number(next.y())}));
    pump(150);
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(waitFor([&] { return view.step() == 1; })) << "NEXT did nothing";
    ASSERT_TRUE(waitFor([&] { return view.userField().hasFocus(); })) << "the name field has no focus";
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "Sam"}));
    EXPECT_TRUE(waitFor([] { return Settings::userName.value() == "Sam"; }))
        << "stored: " << Settings::userName.value().toStdString();
    EXPECT_FALSE(Settings::welcomed.stored().has_value()) << "not seen until it closes";

    welcome.window()->close();
    EXPECT_EQ(Settings::welcomed.stored(), true);

    // The second start shows nothing.
    app.reset();
    app = std::make_unique<AppDelegate>();
    ASSERT_TRUE(app->launch());
    pump(3500);
    EXPECT_FALSE(welcome.isOpen());
}
