#include "DesktopTools.h"
#include "RunningApp.h"
#include "desk/Desktop.h"
#include "services/Defaults.h"
#include "services/Settings.h"
#include "ui/WelcomeWindow.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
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

// A first start while the user types in an xterm that saves what it gets.
class WelcomeWhileTyping : public WelcomeX11 {
protected:
    void SetUp() override {
        desk::Desktop::install(nullptr);
        typed = dir.path() + "/typed.txt";
        xterm.start("xterm", {"-geometry", "60x10+100+100", "-title", "typing", "-e", "sh", "-c",
                              "cat > '" + typed + "'"});
        ASSERT_TRUE(xterm.waitForStarted()) << "xterm is needed";
        desk::Desktop& desktop = desk::Desktop::shared();
        ASSERT_TRUE(desktop::waitFor([&] {
            for (const auto& w : desktop.windows().value_or(std::vector<desk::WindowInfo>{}))
                if (w.pid == xterm.processId()) xtermWindow = w.number;
            return xtermWindow != 0 && desktop.activeWindow() == xtermWindow;
        })) << "the xterm never had the focus";
        WelcomeX11::SetUp();
    }
    void TearDown() override {
        WelcomeX11::TearDown();
        xterm.kill();
        xterm.waitForFinished(5000);
    }
    QTemporaryDir dir;
    QString typed;
    QProcess xterm;
    quint32 xtermWindow = 0;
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

// The welcome opens by itself 2.5 s after the start, beside what the user is typing in: the keys go on
// into the xterm, and the welcome takes the keyboard only when clicked.
TEST_F(WelcomeWhileTyping, OpensWithoutTakingTheKeyboard) {
    WelcomeWindow& welcome = WelcomeWindow::shared();
    ASSERT_TRUE(waitFor([&] { return welcome.isOpen(); }, 8000)) << "no welcome at the first start";
    const quint32 id = quint32(welcome.window()->winId());
    ASSERT_TRUE(waitFor([&] { return desktop::windowInfo(id, "Map State") == "IsViewable"; }));
    pump(500); // the window manager has placed it
    EXPECT_EQ(desk::Desktop::shared().activeWindow(), xtermWindow);
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "still mine"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(waitFor([&] {
        QFile f(typed);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "still mine\n";
    })) << "the xterm lost keystrokes";
    EXPECT_FALSE(welcome.window()->isActiveWindow());

    // A click on it gives it the keyboard.
    const QPoint inside = welcome.view()->mapToGlobal(QPoint(100, 300));
    ASSERT_TRUE(xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())}));
    pump(150);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return desk::Desktop::shared().activeWindow() != xtermWindow; }));
    EXPECT_TRUE(waitFor([&] { return welcome.window()->isActiveWindow(); }));
}
