#include "DesktopTools.h"
#include "desk/Coordinates.h"
#include "desk/FrameConnection.h"
#include "desk/KeyboardLayout.h"
#include "desk/X11Desktop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>

namespace {

using desktop::run;

QString readProperty(quint32 window, const QString& name) {
    QProcess process;
    process.start("xprop", {"-id", QString::number(window), name});
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

class DeskX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run inside scripts/desktop-session";
        desktop = desk::X11Desktop::connect();
        ASSERT_NE(desktop, nullptr);
    }

    std::optional<desk::WindowInfo> find(quint32 number) {
        const auto list = desktop->windows();
        if (!list) return std::nullopt;
        for (const auto& w : *list)
            if (w.number == number) return w;
        return std::nullopt;
    }
    int indexOf(quint32 number) {
        const auto list = desktop->windows();
        for (size_t i = 0; list && i < list->size(); ++i)
            if ((*list)[i].number == number) return int(i);
        return -1;
    }

    // A plain top-level window, shown and managed by the window manager.
    std::unique_ptr<QWidget> open(QRect geometry, const QString& title) {
        auto widget = std::make_unique<QWidget>();
        widget->setWindowTitle(title);
        widget->setGeometry(geometry);
        widget->show();
        const quint32 number = quint32(widget->winId());
        const bool managed = desktop::waitFor([&] {
            auto w = find(number);
            return w && w->layer == desk::layer::normal && w->frame.width() > geometry.width();
        });
        EXPECT_TRUE(managed) << title.toStdString();
        desktop::waitFor([&] { return widget->frameGeometry() != widget->geometry(); }, 2000);
        return widget;
    }

    std::unique_ptr<desk::X11Desktop> desktop;
};

TEST_F(DeskX11, FloorIsTheTopOfTheBottomPanel) {
    const auto screens = desktop->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, QRectF(0, 0, 1920, 1080));
    EXPECT_DOUBLE_EQ(screens[0].floorY, 1080 - 30);
    EXPECT_EQ(screens[0].workArea, QRectF(0, 0, 1920, 1050));
    EXPECT_DOUBLE_EQ(desk::primaryHeight(screens), 1080);

    // The panel itself is listed, but not on the normal layer.
    const auto list = desktop->windows();
    ASSERT_TRUE(list);
    auto panel = std::find_if(list->begin(), list->end(), [](const auto& w) { return w.owner == "Tint2"; });
    ASSERT_NE(panel, list->end());
    EXPECT_EQ(panel->layer, desk::layer::dock);
    EXPECT_EQ(panel->frame, QRectF(0, 1050, 1920, 30));
}

TEST_F(DeskX11, WindowIsListedWithItsOuterFrame) {
    auto widget = open(QRect(200, 150, 600, 400), "first");
    const quint32 number = quint32(widget->winId());
    const auto info = find(number);
    ASSERT_TRUE(info);

    // The window manager's decoration, read independently.
    const QString extents = readProperty(number, "_NET_FRAME_EXTENTS");
    const QStringList parts = extents.section('=', 1).split(',');
    ASSERT_EQ(parts.size(), 4) << extents.toStdString();
    const int left = parts[0].trimmed().toInt(), right = parts[1].trimmed().toInt();
    const int top = parts[2].trimmed().toInt(), bottom = parts[3].trimmed().toInt();
    EXPECT_GT(top, 0);

    const QRect client = widget->geometry();
    EXPECT_EQ(info->frame,
              QRectF(client.x() - left, client.y() - top, 600 + left + right, 400 + top + bottom));
    EXPECT_EQ(info->frame, QRectF(widget->frameGeometry()));
    EXPECT_EQ(info->layer, desk::layer::normal);
    EXPECT_TRUE(info->onScreen);
    EXPECT_DOUBLE_EQ(info->alpha, 1.0);
    EXPECT_EQ(info->pid, desktop->ownPid());
    EXPECT_FALSE(info->owner.isEmpty());

    // Front-most first: no normal window is ahead of it.
    const auto list = desktop->windows();
    const auto firstNormal = std::find_if(list->begin(), list->end(),
                                          [](const auto& w) { return w.layer == desk::layer::normal; });
    ASSERT_NE(firstNormal, list->end());
    EXPECT_EQ(firstNormal->number, number);
}

TEST_F(DeskX11, WindowInFrontComesFirstAndFollowsMovesAndClosing) {
    auto back = open(QRect(100, 100, 600, 400), "back");
    auto front = open(QRect(300, 200, 600, 400), "front");
    const quint32 backNumber = quint32(back->winId()), frontNumber = quint32(front->winId());
    ASSERT_GE(indexOf(backNumber), 0);
    EXPECT_LT(indexOf(frontNumber), indexOf(backNumber));
    EXPECT_TRUE(desktop::waitFor([&] { return desktop->activeWindow() == frontNumber; }));

    // Raising the back one puts it first.
    ASSERT_TRUE(run("xdotool", {"windowraise", QString::number(backNumber)}));
    EXPECT_TRUE(desktop::waitFor([&] { return indexOf(backNumber) < indexOf(frontNumber); }));

    // Moving, by the window manager's hand.
    const QRectF before = find(frontNumber)->frame;
    ASSERT_TRUE(run("xdotool", {"windowmove", QString::number(frontNumber), "700", "500"}));
    EXPECT_TRUE(desktop::waitFor([&] {
        auto w = find(frontNumber);
        return w && w->frame.topLeft() != before.topLeft();
    }));
    const QRectF after = find(frontNumber)->frame;
    EXPECT_EQ(after.size(), before.size());
    // Qt hears of the move by its own events: wait for it to agree.
    EXPECT_TRUE(desktop::waitFor([&] {
        auto w = find(frontNumber);
        return w && w->frame == QRectF(front->frameGeometry());
    }));
    EXPECT_NEAR(after.left(), 700, 10);
    EXPECT_NEAR(after.top(), 500, 30);

    front.reset();
    EXPECT_TRUE(desktop::waitFor([&] { return !find(frontNumber); }));
    EXPECT_TRUE(find(backNumber));
}

// The list is kept from the server's events: after any change it must agree with a list read whole by
// a fresh desktop, and a look when nothing changed asks the server nothing.
TEST_F(DeskX11, KeptListAgreesWithAFreshReadAndIsFreeWhenNothingChanged) {
    auto a = open(QRect(100, 100, 500, 300), "kept a");
    auto b = open(QRect(400, 300, 500, 300), "kept b");
    const QString aId = QString::number(a->winId()), bId = QString::number(b->winId());
    auto describe = [](const std::optional<std::vector<desk::WindowInfo>>& list) {
        QStringList out;
        for (const auto& w : list.value_or(std::vector<desk::WindowInfo>{}))
            out << QString("%1 %2,%3 %4x%5 %6 %7 layer %8 alpha %9 %10")
                       .arg(w.number)
                       .arg(w.frame.x())
                       .arg(w.frame.y())
                       .arg(w.frame.width())
                       .arg(w.frame.height())
                       .arg(w.owner)
                       .arg(w.pid)
                       .arg(w.layer)
                       .arg(w.alpha)
                       .arg(w.onScreen);
        return out.join('\n').toStdString();
    };
    auto agrees = [&] {
        auto fresh = desk::X11Desktop::connect();
        return fresh && describe(desktop->windows()) == describe(fresh->windows());
    };
    auto stillIsFree = [&] {
        const desk::X11Desktop::Stats before = desktop->stats();
        const std::optional<quint64> version = desktop->windowsVersion();
        desktop->windows();
        return desktop->stats().requests == before.requests && desktop->stats().replies == before.replies &&
               version && desktop->windowsVersion() == version;
    };
    ASSERT_TRUE(desktop::waitFor(agrees));
    EXPECT_TRUE(desktop::waitFor(stillIsFree, 5000));

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"moved",
         [&] {
             ASSERT_TRUE(run("xdotool", {"windowmove", aId, "640", "420"}));
         }},
        {"resized",
         [&] {
             ASSERT_TRUE(run("xdotool", {"windowsize", bId, "300", "200"}));
         }},
        {"raised",
         [&] {
             ASSERT_TRUE(run("xdotool", {"windowraise", aId}));
         }},
        {"made translucent", [&] { a->setWindowOpacity(0.5); }},
        {"minimised", [&] { b->showMinimized(); }},
        {"closed", [&] { b.reset(); }},
    };
    for (const auto& [what, change] : changes) {
        // The number that promises an unchanged list must change with it.
        const std::optional<quint64> before = desktop->windowsVersion();
        change();
        EXPECT_TRUE(desktop::waitFor(agrees, 5000)) << what << "\n" << describe(desktop->windows());
        EXPECT_TRUE(desktop::waitFor(stillIsFree, 5000)) << what;
        EXPECT_NE(desktop->windowsVersion(), before) << what;
    }
}

// A window moved by the window manager, again and again (as a drag moves it), moves in the kept list
// from the events alone: no question to the server, and still the place a fresh read finds.
TEST_F(DeskX11, KeptListFollowsMovedWindowsWithoutAsking) {
    auto framed = open(QRect(100, 100, 400, 300), "dragged");
    auto other = open(QRect(700, 200, 400, 300), "beside");
    auto frameOf = [](desk::X11Desktop& d, quint32 number) -> std::optional<QRectF> {
        for (const auto& w : d.windows().value_or(std::vector<desk::WindowInfo>{}))
            if (w.number == number) return w.frame;
        return std::nullopt;
    };
    const quint32 number = quint32(framed->winId()), otherNumber = quint32(other->winId());
    auto settled = [&] {
        const desk::X11Desktop::Stats before = desktop->stats();
        desktop->windows();
        return desktop->stats().requests == before.requests;
    };
    ASSERT_TRUE(desktop::waitFor(settled, 5000));
    const std::optional<QRectF> otherBefore = frameOf(*desktop, otherNumber);
    ASSERT_TRUE(otherBefore);

    const desk::X11Desktop::Stats start = desktop->stats();
    for (const QPoint to : {QPoint(300, 250), QPoint(301, 250), QPoint(40, 600), QPoint(900, 80)}) {
        ASSERT_TRUE(run("xdotool", {"windowmove", QString::number(number), QString::number(to.x()),
                                    QString::number(to.y())}));
        std::optional<QRectF> kept, fresh;
        EXPECT_TRUE(desktop::waitFor(
            [&] {
                auto reader = desk::X11Desktop::connect();
                kept = frameOf(*desktop, number);
                fresh = reader ? frameOf(*reader, number) : std::nullopt;
                return kept && fresh && *kept == *fresh && std::abs(fresh->left() - to.x()) < 20;
            },
            5000))
            << to.x() << "," << to.y() << ": kept " << kept.value_or(QRectF()).left() << ","
            << kept.value_or(QRectF()).top() << ", fresh " << fresh.value_or(QRectF()).left() << ","
            << fresh.value_or(QRectF()).top();
    }
    EXPECT_EQ(desktop->stats().requests, start.requests);
    EXPECT_EQ(desktop->stats().roundTrips, start.roundTrips);
    EXPECT_EQ(frameOf(*desktop, otherNumber), otherBefore);
}

TEST_F(DeskX11, MinimisedWindowLeavesTheNormalLayer) {
    auto widget = open(QRect(150, 150, 600, 400), "minimised");
    const quint32 number = quint32(widget->winId());
    widget->showMinimized();
    EXPECT_TRUE(desktop::waitFor([&] {
        auto w = find(number);
        return !w || (w->layer != desk::layer::normal && !w->onScreen);
    }));
    widget->showNormal();
    EXPECT_TRUE(desktop::waitFor([&] {
        auto w = find(number);
        return w && w->layer == desk::layer::normal && w->onScreen;
    }));
}

TEST_F(DeskX11, TranslucentWindowCarriesItsAlpha) {
    auto widget = open(QRect(150, 150, 600, 400), "translucent");
    widget->setWindowOpacity(0.5);
    const quint32 number = quint32(widget->winId());
    EXPECT_TRUE(desktop::waitFor([&] {
        auto w = find(number);
        return w && std::abs(w->alpha - 0.5) < 0.01;
    }));
}

TEST_F(DeskX11, OtherProcessesWindowsCarryTheirPidAndOwner) {
    auto ours = open(QRect(150, 150, 600, 400), "ours");
    QProcess xterm;
    xterm.start("xterm", {"-geometry", "80x24+400+300", "-title", "theirs"});
    ASSERT_TRUE(xterm.waitForStarted());
    std::optional<desk::WindowInfo> theirs;
    EXPECT_TRUE(desktop::waitFor([&] {
        const auto list = desktop->windows();
        for (const auto& w : list.value_or(std::vector<desk::WindowInfo>{}))
            if (w.pid == xterm.processId() && w.layer == desk::layer::normal) theirs = w;
        return theirs.has_value();
    }));
    if (theirs) {
        EXPECT_EQ(theirs->owner, "XTerm");
        EXPECT_NE(theirs->pid, desktop->ownPid());
        EXPECT_LT(indexOf(theirs->number), indexOf(quint32(ours->winId())));
    }
    EXPECT_EQ(find(quint32(ours->winId()))->pid, desktop->ownPid());
    xterm.terminate();
    xterm.waitForFinished(5000);
}

TEST_F(DeskX11, PropertiesOfTheWrongTypeOrLengthAreIgnored) {
    auto widget = open(QRect(150, 150, 600, 400), "garbage");
    const quint32 number = quint32(widget->winId());
    const QString id = QString::number(number);
    const std::vector<QStringList> garbage = {
        {"-f", "_NET_WM_PID", "8s", "-set", "_NET_WM_PID", "not a pid"},
        {"-f", "_NET_WM_WINDOW_OPACITY", "8s", "-set", "_NET_WM_WINDOW_OPACITY", "half"},
        {"-f", "_NET_WM_DESKTOP", "32c", "-set", "_NET_WM_DESKTOP", "5,6,7"},
        {"-f", "_GTK_FRAME_EXTENTS", "32c", "-set", "_GTK_FRAME_EXTENTS", "10,10"},
        {"-f", "_NET_WM_STATE", "32c", "-set", "_NET_WM_STATE", "1,2,3"},
        {"-f", "WM_CLASS", "32c", "-set", "WM_CLASS", "4,5"},
        {"-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set", "_NET_WM_STRUT_PARTIAL", "0,0,0,500"},
        {"-f", "_NET_WM_STRUT", "8s", "-set", "_NET_WM_STRUT", "bottom"},
    };
    for (const QStringList& args : garbage)
        ASSERT_TRUE(run("xprop", QStringList{"-id", id} + args)) << args.join(' ').toStdString();

    ASSERT_TRUE(desktop::waitFor([&] {
        auto w = find(number);
        return w && w->pid == 0;
    }));
    const auto info = find(number);
    EXPECT_DOUBLE_EQ(info->alpha, 1.0);
    EXPECT_EQ(info->layer, desk::layer::normal);
    EXPECT_EQ(info->frame, QRectF(widget->frameGeometry()));
    EXPECT_TRUE(info->owner.isEmpty() || !info->owner.contains(QChar(0)));
    EXPECT_DOUBLE_EQ(desktop->screens()[0].floorY, 1050);
}

// Windows destroyed while the list is read: their requests fail and they are left out quietly.
TEST_F(DeskX11, WindowsVanishingMidReadAreSkipped) {
    auto keeper = open(QRect(150, 150, 600, 400), "keeper");
    for (int i = 0; i < 10; ++i) {
        auto brief = std::make_unique<QWidget>();
        brief->setGeometry(100 + 20 * i, 100, 300, 200);
        brief->show();
        QApplication::processEvents();
        const quint32 number = quint32(brief->winId());
        desktop::waitFor([&] { return find(number).has_value(); }, 2000);
        brief.reset();
        const auto list = desktop->windows();
        ASSERT_TRUE(list);
        for (const auto& w : *list)
            EXPECT_FALSE(w.frame.isEmpty());
    }
    EXPECT_TRUE(desktop::waitFor(
        [&] { return indexOf(quint32(keeper->winId())) >= 0 && desktop->windows()->size() == 2; }));
}

TEST_F(DeskX11, PointerIsInGlobalPoints) {
    ASSERT_TRUE(run("xdotool", {"mousemove", "321", "234"}));
    EXPECT_TRUE(desktop::waitFor([&] { return desktop->pointer() == QPointF(321, 234); }));
}

TEST_F(DeskX11, TheFrameLookSeesAButtonHeldAnywhere) {
    ASSERT_TRUE(run("xdotool", {"mousemove", "600", "500"}));
    EXPECT_TRUE(desktop::waitFor([&] {
        desktop->pointerForFrame();
        return !desktop->pointerButtonDown();
    }));
    ASSERT_TRUE(run("xdotool", {"mousedown", "1"}));
    EXPECT_TRUE(desktop::waitFor([&] {
        desktop->pointerForFrame();
        return desktop->pointerButtonDown();
    }));
    ASSERT_TRUE(run("xdotool", {"mouseup", "1"}));
    EXPECT_TRUE(desktop::waitFor([&] {
        desktop->pointerForFrame();
        return !desktop->pointerButtonDown();
    }));
}

// The frame's look takes the answer to the question the last frame sent as it ended; when that answer
// has not come (another client holds the server), it waits for it instead of keeping an older pointer.
TEST_F(DeskX11, TheFrameLookWaitsForAnAnswerThatHasNotCome) {
    auto endFrameAndWait = [] {
        desk::FrameConnection::flushAll();
        QThread::msleep(40); // a frame later: the server has answered meanwhile
    };
    ASSERT_TRUE(run("xdotool", {"mousemove", "300", "200"}));
    desktop->pointerForFrame();
    endFrameAndWait();
    EXPECT_EQ(desktop->pointerForFrame(), QPointF(300, 200));
    endFrameAndWait();

    // Moved between two frames: the frame after next sees it, without waiting.
    ASSERT_TRUE(run("xdotool", {"mousemove", "640", "480"}));
    quint64 waits = desktop->stats().roundTrips;
    EXPECT_EQ(desktop->pointerForFrame(), QPointF(300, 200)); // asked before the move
    endFrameAndWait();
    EXPECT_EQ(desktop->pointerForFrame(), QPointF(640, 480));
    EXPECT_EQ(desktop->stats().roundTrips, waits);
    endFrameAndWait();

    // The server held by another client while the frame's question waits: no answer by the next frame.
    ASSERT_TRUE(run("xdotool", {"mousemove", "900", "700"}));
    xcb_connection_t* holder = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(holder));
    xcb_grab_server(holder);
    std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr)); // the grab holds
    EXPECT_EQ(desktop->pointerForFrame(), QPointF(640, 480)); // answered before the grab
    endFrameAndWait();
    std::thread release([holder] {
        QThread::msleep(300);
        xcb_ungrab_server(holder);
        xcb_flush(holder);
    });
    waits = desktop->stats().roundTrips;
    QElapsedTimer waited;
    waited.start();
    const QPointF seen = desktop->pointerForFrame();
    const qint64 ms = waited.elapsed();
    release.join();
    xcb_disconnect(holder);
    EXPECT_EQ(seen, QPointF(900, 700));
    EXPECT_GE(ms, 200) << "the answer came before the server was let go";
    EXPECT_EQ(desktop->stats().roundTrips, waits + 1);
}

// Without a window manager the server's own stacking of top-level windows is the list.
TEST_F(DeskX11, WithoutWindowManagerTheTopLevelWindowsAreListed) {
    desktop::OwnXServer server({"-screen", "0", "1280x800x24"});
    const QString display = server.display();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
    std::unique_ptr<desk::X11Desktop> bare;
    ASSERT_TRUE(desktop::waitFor(
        [&] { return (bare = desk::X11Desktop::connectTo(display.toLocal8Bit())) != nullptr; }));

    const auto screens = bare->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, QRectF(0, 0, 1280, 800));
    EXPECT_DOUBLE_EQ(screens[0].floorY, 800);
    ASSERT_TRUE(bare->windows());
    EXPECT_TRUE(bare->windows()->empty());

    QProcess first, second;
    first.start("xterm", {"-display", display, "-geometry", "80x24+10+20", "-bw", "0"});
    ASSERT_TRUE(desktop::waitFor([&] { return bare->windows()->size() == 1; }, 10000));
    second.start("xterm", {"-display", display, "-geometry", "80x24+300+200", "-bw", "0"});
    ASSERT_TRUE(desktop::waitFor([&] { return bare->windows()->size() == 2; }, 10000));

    const auto list = *bare->windows();
    EXPECT_EQ(list[0].pid, second.processId());
    EXPECT_EQ(list[1].pid, first.processId());
    EXPECT_EQ(list[1].frame.topLeft(), QPointF(10, 20));
    EXPECT_EQ(list[0].frame.topLeft(), QPointF(300, 200));
    EXPECT_EQ(list[0].owner, "XTerm");
    for (const auto& w : list)
        EXPECT_EQ(w.layer, desk::layer::normal);

    first.terminate();
    second.terminate();
    first.waitForFinished(5000);
    second.waitForFinished(5000);
    bare.reset();
    server.stop();
}

} // namespace

// The keyboard reader takes the caps of the layout-dependent keys from the server's keymap, as it is
// when it reads.
TEST(KeyboardLayoutX11, CapsComeFromTheKeymap) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run inside scripts/desktop-session";
    struct Case {
        const char* layout;
        desk::Keycaps caps;
    };
    for (const Case& c :
         {Case{"de", {"^", "<", "#"}}, Case{"gb", {"`", "\\", "#"}}, Case{"us", {"`", "<", "\\"}}}) {
        ASSERT_TRUE(run("setxkbmap", {"-model", "pc105", c.layout})) << c.layout;
        const auto keyboard = desk::X11KeyboardLayout::read();
        ASSERT_TRUE(keyboard);
        EXPECT_EQ(keyboard->keycaps(), c.caps)
            << c.layout << ": " << keyboard->keycaps().leftOfOne.toStdString() << " "
            << keyboard->keycaps().leftOfZ.toStdString() << " "
            << keyboard->keycaps().backslash.toStdString();
        EXPECT_EQ(keyboard->kind(), desk::KeyboardKind::iso) << c.layout;
    }
}
