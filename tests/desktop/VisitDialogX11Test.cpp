#include "DesktopTools.h"
#include "RunningApp.h"
#include "desk/Desktop.h"
#include "ui/ViewWindow.h"
#include "ui/VisitWindowController.h"
#include "visits/Visits.h"

#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>

// The visit dialog on a real X session with openbox: it opens centred with the note field focused,
// typing goes into the field, and the window manager's close ends a reply dialog with its plain reply.
namespace {

using desktop::output;
using desktop::pump;
using desktop::waitFor;
using desktop::windowInfo;
using desktop::windowRect;
using desktop::xdotool;

class VisitDialogX11 : public desktop::RunningApp {
protected:
    VisitWindowController& dialog() { return dynamic_cast<VisitWindowController&>(*app->visits->window); }
    quint32 windowId() { return quint32(dialog().window()->winId()); }
    bool mapped() { return windowInfo(windowId(), "Map State") == "IsViewable"; }
};

} // namespace

TEST_F(VisitDialogX11, PackDialogOpensCentredAndTypingGoesIntoItsField) {
    VisitNet::Peer gerald;
    gerald.id = "x";
    gerald.owner = "Sam";
    gerald.pet = "Gerald";
    dialog().pack(gerald, "Send him visiting");
    ASSERT_TRUE(waitFor([&] { return mapped(); })) << "the dialog never showed";
    const QRect box = windowRect(windowId());
    EXPECT_EQ(box.size(), QSize(720, 440));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame is centred; its title bar moves the content down by a few tens of pixels at most.
    EXPECT_LE(std::abs(box.center().x() - area.center().x()), 4) << box.x();
    EXPECT_LE(std::abs(box.center().y() - area.center().y()), 40) << box.y();
    EXPECT_TRUE(
        output("xprop", {"-id", QString::number(windowId()), "WM_NAME"}).contains("Send him visiting"));
    EXPECT_TRUE(waitFor([&] { return desk::Desktop::shared().activeWindow() == windowId(); }))
        << "the dialog is not the active window";

    ASSERT_TRUE(xdotool({"type", "--delay", "30", "hello there"}));
    QLineEdit* field = dialog().view()->field;
    EXPECT_TRUE(waitFor([&] { return field->text() == "hello there"; })) << field->text().toStdString();
}

TEST_F(VisitDialogX11, ClosingAReplyDialogFromTheWindowManagerAnswersIt) {
    dialog().reply("Sam's Rex", false, "Goodbye");
    ASSERT_TRUE(waitFor([&] { return mapped(); }));
    ASSERT_TRUE(waitFor([&] { return desk::Desktop::shared().activeWindow() == windowId(); }));
    VisitView* view = dialog().view();
    EXPECT_FALSE(view->answered);
    ASSERT_TRUE(xdotool({"key", "alt+F4"})); // openbox's close
    EXPECT_TRUE(waitFor([&] { return !mapped(); })) << "the window stayed";
    EXPECT_TRUE(view->answered) << "the plain reply went out on closing";
    // The same window comes back for the next dialog.
    const quint32 id = windowId();
    dialog().cards();
    EXPECT_TRUE(waitFor([&] { return mapped(); }));
    EXPECT_EQ(windowId(), id);
}

// While each of the visit dialog's modes is open, a picture of the whole screen shows the desktop around
// it, not a black screen.
TEST_F(VisitDialogX11, TheScreenAroundEachDialogStaysVisible) {
    VisitNet::Peer gerald;
    gerald.id = "x";
    gerald.owner = "Sam";
    gerald.pet = "Gerald";
    const struct {
        const char* mode;
        std::function<void()> open;
    } modes[] = {
        {"pack", [&] { dialog().pack(gerald, "Send him visiting"); }},
        {"reply", [&] { dialog().reply("Sam's Rex", false, "Goodbye"); }},
        {"cards", [&] { dialog().cards(); }},
        {"friends", [&] { dialog().friends(); }},
        {"link", [&] { dialog().link(); }},
    };
    for (const auto& m : modes) {
        m.open();
        ASSERT_TRUE(waitFor([&] { return mapped(); })) << m.mode;
        pump(1500);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(QDir::temp().filePath(QStringLiteral("pemmet-dialog-%1.png").arg(m.mode)));
        const QRect box = windowRect(windowId());
        int black = 0, samples = 0;
        for (int y = 20; y < screen.height(); y += 40)
            for (int x = 20; x < screen.width(); x += 40) {
                if (box.adjusted(-40, -60, 40, 40).contains(x, y)) continue;
                ++samples;
                black += (screen.pixel(x, y) & 0xFFFFFF) == 0;
            }
        EXPECT_LT(black, samples / 10) << m.mode << ": " << black << " of " << samples << " samples black";
        dialog().window()->hide();
        ASSERT_TRUE(waitFor([&] { return !mapped(); })) << m.mode;
    }
}
