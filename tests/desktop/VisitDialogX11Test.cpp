#include "DesktopTools.h"
#include "RunningApp.h"
#include "desk/Desktop.h"
#include "ui/ViewWindow.h"
#include "ui/VisitWindowController.h"
#include "visits/Visits.h"

#include <QLineEdit>
#include <QScreen>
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
