#include "DesktopTools.h"
#include "app/AppDelegate.h"
#include "desk/DamageWatch.h"
#include "desk/OverlayPresenter.h"
#include "desk/OverlayWindow.h"
#include "desk/PowerEvents.h"
#include "desk/StatusItem.h"
#include "desk/X11Desktop.h"
#include "kit/FlakesNode.h"
#include "kit/Node.h"
#include "kit/Renderer.h"
#include "kit/SpriteNode.h"
#include "scene/ZibScene.h"
#include "unit/kit/FallingSnow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

using desktop::output;
using desktop::run;
using desktop::waitFor;
using desktop::windowInfo;

// The managed windows, bottom-most first, as the window manager stacks them.
std::vector<quint32> stacking() {
    std::vector<quint32> ids;
    const QString text = output("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    static const QRegularExpression hex("0x[0-9a-fA-F]+");
    for (auto it = hex.globalMatch(text.section('#', 1)); it.hasNext();)
        ids.push_back(it.next().captured().toUInt(nullptr, 16));
    return ids;
}

int stackIndex(quint32 window) {
    const auto ids = stacking();
    const auto it = std::find(ids.begin(), ids.end(), window);
    return it == ids.end() ? -1 : int(it - ids.begin());
}

QColor pixelOnScreen(QPoint p) {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return shot.pixelColor(p);
}

bool isOrange(const QColor& c) {
    return c.red() > 200 && c.green() > 90 && c.green() < 150 && c.blue() < 40;
}

// The tree as a full render draws it on a transparent picture of `size` pixels.
QImage rendered(const kit::Node& root, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    kit::Renderer(QRectF(QPointF(0, 0), QSizeF(size))).render(root, painter);
    return image;
}

// What the X server holds for `window`, as the renderer's pixel format.
QImage grabbed(QScreen* screen, WId window) {
    return screen->grabWindow(window).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

using desktop::Target;

// A plain orange square standing in for the creature.
struct Drawing {
    kit::Node::Ptr root = kit::Node::make();
    kit::SpriteNode::Ptr square = kit::SpriteNode::make(QColor(255, 120, 0), QSizeF(40, 30));
    Drawing() { root->addChild(square); }
    // Puts the square's top-left at a window pixel of a view `height` pixels high.
    void placeAt(QPoint topLeft, double height) {
        square->position = QPointF(topLeft.x() + 20, height - topLeft.y() - 15);
    }
};

// A window never shown (its ticks come from the test alone) over a drawing with one ambient flake,
// ticked until it rests; its owner answers stillFor with `still`.
struct RestingWindow {
    Drawing drawing;
    desk::OverlayWindow overlay;
    double still = 0; // seconds
    kit::SpriteNode::Ptr flake = kit::SpriteNode::make(QColor(Qt::white), QSizeF(6, 6));
    double flakeY = 500;

    explicit RestingWindow(QScreen* screen)
        : overlay(screen) {
        drawing.placeAt(QPoint(100, 100), screen->geometry().height());
        overlay.setContent(drawing.root.get(), QRectF(QPointF(0, 0), QSizeF(screen->geometry().size())));
        overlay.stillFor = [this] { return still; };
        flake->ambient = true;
        drawing.root->addChild(flake);
        for (int i = 0; i <= desk::OverlayWindow::stillFramesBeforeResting; ++i)
            overlay.tick();
    }
    // Scenery moved: the flake falls a little.
    void moveFlake() { flake->position = QPointF(500, flakeY -= 4); }
};

class OverlayX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run inside scripts/desktop-session";
        desktop = desk::X11Desktop::connect();
        ASSERT_NE(desktop, nullptr);
        screen = QGuiApplication::primaryScreen();
    }

    std::unique_ptr<desk::OverlayWindow> showOverlay() {
        auto overlay = std::make_unique<desk::OverlayWindow>(screen);
        overlay->show();
        const quint32 id = quint32(overlay->winId());
        EXPECT_TRUE(
            waitFor([&] { return windowInfo(id, "Map State") == "IsViewable" && stackIndex(id) >= 0; }));
        return overlay;
    }

    // A shown, click-through overlay with `drawing`'s square at (100, 100).
    std::unique_ptr<desk::OverlayWindow> showDrawing(Drawing& drawing) {
        drawing.placeAt(QPoint(100, 100), screen->geometry().height());
        auto overlay = showOverlay();
        overlay->setContent(drawing.root.get(), QRectF(QPointF(0, 0), QSizeF(screen->geometry().size())));
        overlay->setClickThrough(true);
        return overlay;
    }

    // A shown, click-through overlay drawing all of `root` over the whole screen, once the window shows
    // exactly its first frame and whatever was still due is drawn; null if the frame never shows.
    std::unique_ptr<desk::OverlayWindow> showTree(kit::Node& root) {
        const QSize size = screen->geometry().size();
        auto overlay = showOverlay();
        overlay->setContent(&root, QRectF(QPointF(0, 0), QSizeF(size)));
        overlay->setClickThrough(true);
        if (!waitFor([&] { return grabbed(screen, overlay->winId()) == rendered(root, size); })) {
            ADD_FAILURE() << "the first frame never showed";
            return nullptr;
        }
        overlay->tick();
        return overlay;
    }

    std::unique_ptr<desk::X11Desktop> desktop;
    QScreen* screen = nullptr;
};

TEST_F(OverlayX11, CoversTheScreenAboveOtherWindowsOnEveryDesktopWithoutFocus) {
    QProcess xterm;
    xterm.start("xterm", {"-geometry", "80x24+300+200", "-title", "below"});
    ASSERT_TRUE(xterm.waitForStarted());
    quint32 xtermId = 0;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& w : desktop->windows().value_or(std::vector<desk::WindowInfo>{}))
            if (w.pid == xterm.processId()) xtermId = w.number;
        return xtermId != 0 && desktop->activeWindow() == xtermId;
    }));

    auto overlay = showOverlay();
    const quint32 id = quint32(overlay->winId());
    EXPECT_FALSE(overlay->shaped()) << "xcompmgr is running";

    EXPECT_EQ(windowInfo(id, "Absolute upper-left X"), "0");
    EXPECT_EQ(windowInfo(id, "Absolute upper-left Y"), "0");
    EXPECT_EQ(windowInfo(id, "Width"), "1920");
    EXPECT_EQ(windowInfo(id, "Height"), "1080");
    EXPECT_EQ(windowInfo(id, "Depth"), "32");

    // Every desktop: openbox says so with the desktop number alone and drops the sticky state.
    auto placedByTheWindowManager = [&] {
        const QString state = output("xprop", {"-id", QString::number(id), "_NET_WM_STATE"});
        const QString desktop = output("xprop", {"-id", QString::number(id), "_NET_WM_DESKTOP"});
        return state.contains("_NET_WM_STATE_ABOVE") && state.contains("_NET_WM_STATE_SKIP_TASKBAR") &&
               state.contains("_NET_WM_STATE_SKIP_PAGER") && desktop.contains("4294967295");
    };
    EXPECT_TRUE(placedByTheWindowManager())
        << output("xprop", {"-id", QString::number(id), "_NET_WM_STATE", "_NET_WM_DESKTOP"}).toStdString();
    EXPECT_TRUE(output("xprop", {"-id", QString::number(id), "WM_HINTS"}).contains("False"));

    EXPECT_GT(stackIndex(id), stackIndex(xtermId));
    EXPECT_EQ(desktop->activeWindow(), xtermId) << "showing the overlay took the focus";

    // Raising the other window does not put it over the overlay.
    ASSERT_TRUE(run("xdotool", {"windowraise", QString::number(xtermId)}));
    QThread::msleep(200);
    EXPECT_TRUE(waitFor([&] { return stackIndex(id) > stackIndex(xtermId); }));

    // Hidden and shown again (as when the creature hides): the window manager keeps the states.
    overlay->hide();
    EXPECT_TRUE(waitFor([&] { return windowInfo(id, "Map State") == "IsUnMapped"; }));
    overlay->show();
    EXPECT_TRUE(waitFor([&] { return windowInfo(id, "Map State") == "IsViewable"; }));
    EXPECT_TRUE(waitFor(placedByTheWindowManager));
    EXPECT_GT(stackIndex(id), stackIndex(xtermId));
    EXPECT_EQ(desktop->activeWindow(), xtermId);

    xterm.terminate();
    xterm.waitForFinished(5000);
}

TEST_F(OverlayX11, ClicksPassThroughOnlyWhileClickThrough) {
    Target target;
    target.setGeometry(300, 300, 400, 300);
    target.show();
    const quint32 targetId = quint32(target.winId());
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == targetId; }));

    auto overlay = showOverlay();
    std::vector<std::pair<QString, QPointF>> seen;
    overlay->onMouseDown = [&](QPointF p, double) { seen.push_back({"down", p}); };
    overlay->onMouseDragged = [&](QPointF p, double) { seen.push_back({"drag", p}); };
    overlay->onMouseUp = [&](QPointF p, double) { seen.push_back({"up", p}); };
    overlay->onRightMouseDown = [&](QPointF p, double) { seen.push_back({"right", p}); };

    overlay->setClickThrough(true);
    ASSERT_TRUE(run("xdotool", {"mousemove", "500", "450", "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return target.presses == 1; }));
    EXPECT_TRUE(seen.empty());

    // Caught by the overlay, with global points, and the focus stays where it was.
    overlay->setClickThrough(false);
    QThread::msleep(100);
    ASSERT_TRUE(run("xdotool", {"mousemove", "510", "460", "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return seen.size() >= 2; }));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "down");
    EXPECT_EQ(seen[0].second, QPointF(510, 460));
    EXPECT_EQ(seen.back().first, "up");
    EXPECT_EQ(target.presses, 1);
    EXPECT_EQ(desktop->activeWindow(), targetId);

    seen.clear();
    ASSERT_TRUE(run("xdotool", {"mousedown", "1", "mousemove", "600", "520", "mousemove", "640", "540",
                                "mouseup", "1", "click", "3"}));
    EXPECT_TRUE(waitFor([&] { return !seen.empty() && seen.back().first == "right"; }));
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().first, "down");
    EXPECT_EQ(seen[seen.size() - 3].first, "drag");
    EXPECT_EQ(seen[seen.size() - 3].second, QPointF(640, 540));
    EXPECT_EQ(seen[seen.size() - 2], std::make_pair(QString("up"), QPointF(640, 540)));
    EXPECT_EQ(seen.back().second, QPointF(640, 540));

    // Through again, and still after a rebuild.
    overlay->setClickThrough(true);
    overlay->rebuild();
    seen.clear();
    ASSERT_TRUE(run("xdotool", {"mousemove", "450", "400", "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return target.presses == 2; }));
    EXPECT_TRUE(seen.empty());
}

TEST_F(OverlayX11, DrawingShowsInPlaceOverWhatIsBelow) {
    Target below; // a plain window under the overlay: its own colour shows through clear pixels
    below.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 200, 60));
    below.setPalette(palette);
    below.setGeometry(100, 100, 500, 400);
    below.show();
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == quint32(below.winId()); }));

    Drawing drawing;
    drawing.placeAt(QPoint(200, 300), 1080);
    auto overlay = showOverlay();
    int frames = 0;
    double last = 0;
    bool increasing = true;
    overlay->onFrame = [&](double t) {
        increasing = increasing && t > last;
        last = t;
        ++frames;
    };
    overlay->setContent(drawing.root.get(), QRectF(0, 0, 1920, 1080));
    overlay->setClickThrough(true);

    EXPECT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(220, 315))); }));
    EXPECT_TRUE(isOrange(pixelOnScreen(QPoint(200, 300))));
    EXPECT_TRUE(isOrange(pixelOnScreen(QPoint(239, 329))));
    EXPECT_FALSE(isOrange(pixelOnScreen(QPoint(241, 315))));
    EXPECT_EQ(pixelOnScreen(QPoint(400, 200)), QColor(40, 200, 60)) << "the window below shows through";

    // Moved: the old place clears.
    drawing.placeAt(QPoint(400, 350), 1080);
    EXPECT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(420, 365))); }));
    EXPECT_TRUE(waitFor([&] { return pixelOnScreen(QPoint(220, 315)) == QColor(40, 200, 60); }));

    EXPECT_TRUE(waitFor([&] { return frames > 10; }));
    EXPECT_TRUE(increasing);
}

// The kilobytes of this process's SysV shared memory in memory (the overlay's picture among them).
size_t sharedMemoryKb() {
    QFile smaps("/proc/self/smaps");
    if (!smaps.open(QIODevice::ReadOnly)) return 0;
    size_t kb = 0;
    bool shared = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-'))
            shared = line.contains("SYSV");
        else if (shared && fields.size() >= 2 && fields[0] == "Rss:")
            kb += fields[1].toULongLong();
    }
    return kb;
}

// A square falling from the top of the screen to the bottom, a frame a step, gives back the pages of the
// rows it left: within a second the picture keeps little more than the rows it is on (it passed a page
// of every row).
TEST_F(OverlayX11, AFallingSquareLeavesNoRowsItPassedInMemory) {
    const int height = screen->geometry().height();
    Drawing drawing;
    auto overlay = showDrawing(drawing);
    ASSERT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(120, 115))); }));
    overlay->tick();
    const size_t before = sharedMemoryKb();
    for (int y = 0; y + 30 <= height; y += 15) {
        drawing.placeAt(QPoint(100, y), height);
        overlay->tick();
    }
    EXPECT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(120, height - 20))); }));
    // Given back at a frame at least a second after the first rows were left.
    QThread::msleep(desk::OverlayPresenter::freeVacatedEveryMs + 100);
    drawing.placeAt(QPoint(101, height - 30), height);
    overlay->tick();
    const size_t rowsPassedKb = size_t(height) * 4; // a page a row
    EXPECT_LT(sharedMemoryKb(), before + rowsPassedKb / 8) << "before the fall " << before << " kB";
}

// The overlay sends its own pixels, a few requests a frame: after a frame where many small things
// moved, the window holds exactly the renderer's picture (nothing stale, nothing missing), only the
// changed pixels were sent, and showing it again after hiding repaints it whole.
TEST_F(OverlayX11, ManySmallChangesReachTheWindowExactly) {
    const QSize size = screen->geometry().size();
    auto root = kit::Node::make();
    std::vector<kit::SpriteNode::Ptr> flakes;
    QRandomGenerator random(5);
    auto scatter = [&] {
        for (auto& flake : flakes)
            flake->position =
                QPointF(random.bounded(size.width() - 20) + 10, random.bounded(size.height() - 20) + 10);
    };
    for (int i = 0; i < 80; ++i) {
        const bool big = i % 4 == 0;
        auto flake = kit::SpriteNode::make(big ? QColor(255, 120, 0) : QColor(Qt::white),
                                           QSizeF(big ? 6 : 3, big ? 6 : 3));
        flake->alpha = big ? 0.9 : 0.65;
        root->addChild(flake);
        flakes.push_back(flake);
    }
    scatter();
    const QRectF view(QPointF(0, 0), QSizeF(size));
    auto picture = [&] { return rendered(*root, size); };
    auto overlay = showOverlay();
    overlay->setContent(root.get(), view);
    overlay->setClickThrough(true);
    auto shown = [&] { return grabbed(screen, overlay->winId()); };
    QImage expected = picture();
    ASSERT_TRUE(waitFor([&] { return shown() == expected; })) << "the first frame";
    // What the compositor is told to redraw.
    desk::DamageWatch damage(quint32(overlay->winId()));
    ASSERT_TRUE(damage.watching());

    for (int move = 0; move < 3; ++move) {
        const desk::OverlayWindow::Presented before = overlay->presented();
        const desk::DamageWatch::Counts damagedBefore = damage.counts();
        scatter();
        expected = picture();
        ASSERT_TRUE(waitFor([&] { return shown() == expected; })) << "after move " << move;
        const desk::OverlayWindow::Presented after = overlay->presented();
        // Every flake's old and new place, and no more than a few times that (not the whole screen).
        EXPECT_GE(after.pixels - before.pixels, 80u * 2 * 9) << "move " << move;
        EXPECT_LT(after.pixels - before.pixels, 80u * 2 * 36 * 4) << "move " << move;
        EXPECT_LT(after.requests - before.requests, after.rectangles - before.rectangles)
            << "near pieces share a request";
        // The server damages exactly the boxes sent, one report a request: nothing beyond them.
        const desk::DamageWatch::Counts damaged = damage.counts();
        EXPECT_EQ(damaged.reports - damagedBefore.reports, after.requests - before.requests)
            << "move " << move;
        EXPECT_EQ(damaged.pixels - damagedBefore.pixels, after.pixels - before.pixels) << "move " << move;
    }

    overlay->hide();
    ASSERT_TRUE(waitFor([&] { return windowInfo(quint32(overlay->winId()), "Map State") != "IsViewable"; }));
    scatter(); // changed while hidden: nothing draws, and showing must not bring back the old picture
    expected = picture();
    overlay->show();
    EXPECT_TRUE(waitFor([&] { return shown() == expected; })) << "shown again";
}

// A frame's small boxes (steps of snowflakes) go inside its image requests and need no round trip, its
// large ones (the pet) through the shared memory. The window shows exactly the picture either way.
TEST_F(OverlayX11, SmallBoxesGoInsideTheirRequestsLargeOnesThroughSharedMemory) {
    const QSize size = screen->geometry().size();
    auto root = kit::Node::make();
    auto place = [&](kit::SpriteNode& node, QPoint topLeft) {
        node.position = QPointF(topLeft.x() + node.size.width() / 2,
                                size.height() - topLeft.y() - node.size.height() / 2);
    };
    std::vector<kit::SpriteNode::Ptr> flakes; // far apart, so that no two boxes are joined
    auto fall = [&](int y) {
        for (size_t i = 0; i < flakes.size(); ++i)
            place(*flakes[i], QPoint(100 + 200 * int(i), y + 60 * int(i)));
    };
    for (int i = 0; i < 6; ++i) {
        flakes.push_back(kit::SpriteNode::make(QColor(255, 255, 255), QSizeF(16, 16)));
        flakes.back()->alpha = 0.65;
        root->addChild(flakes.back());
    }
    auto pet = kit::SpriteNode::make(QColor(255, 120, 0), QSizeF(300, 200));
    pet->hidden = true;
    root->addChild(pet);
    fall(100);
    place(*pet, QPoint(500, 700));
    auto overlay = showTree(*root);
    ASSERT_NE(overlay, nullptr);
    auto shown = [&] { return grabbed(screen, overlay->winId()); };

    const desk::OverlayWindow::Presented before = overlay->presented();
    fall(200); // each flake's old place and its new one: 12 boxes of 256 pixels
    overlay->tick();
    const desk::OverlayWindow::Presented snowed = overlay->presented();
    EXPECT_EQ(snowed.frames - before.frames, 1u);
    EXPECT_EQ(snowed.pixels - before.pixels, 12u * 16 * 16);
    EXPECT_EQ(snowed.requests - before.requests, 12u);
    EXPECT_EQ(snowed.shared, before.shared) << "all inside the requests";
    EXPECT_TRUE(waitFor([&] { return shown() == rendered(*root, size); })) << "snowed";

    overlay->tick();
    const desk::OverlayWindow::Presented settled = overlay->presented();
    fall(300);
    pet->hidden = false;
    overlay->tick();
    const desk::OverlayWindow::Presented both = overlay->presented();
    EXPECT_EQ(both.frames - settled.frames, 1u);
    EXPECT_EQ(both.pixels - settled.pixels, 12u * 16 * 16 + 300 * 200);
    EXPECT_EQ(both.shared - settled.shared, 1u) << "the pet through the shared memory";
    EXPECT_TRUE(waitFor([&] { return shown() == rendered(*root, size); })) << "the pet and the snow";
}

// A yellow diamond of 9x9 pixels, a star of the night sky.
static QImage star9x9() {
    QImage picture(9, 9, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            if (std::abs(x - 4) + std::abs(y - 4) <= 4) picture.setPixel(x, y, qRgba(255, 240, 150, 255));
    return picture;
}

// Snow and twinkling stars over nothing else are drawn alone, apart from the window's picture, and go
// inside small requests with no shared-memory frame; the pet walking through them goes through the
// picture, sent whole where the window showed snow the picture lacks. After every frame the window
// holds exactly a full render: flakes behind the pet, through its hole, and left behind by it.
TEST_F(OverlayX11, SnowAndStarsDrawnAloneReachTheWindowExactlyAroundThePet) {
    const QSize size = screen->geometry().size();
    auto root = kit::Node::make();
    const QImage starPicture = star9x9();
    std::vector<kit::SpriteNode::Ptr> stars;
    for (int k = 0; k < 5; ++k) {
        auto star = kit::SpriteNode::make(kit::Texture::fromImage(starPicture));
        star->setScale(3);
        star->position = QPointF(200 + 330 * k, size.height() - 150 - 60 * (k % 2));
        star->zPosition = 2;
        star->ambient = true;
        root->addChild(star);
        stars.push_back(star);
    }
    auto flakes = kit::FlakesNode::make();
    flakes->zPosition = 1;
    flakes->ambient = true;
    root->addChild(flakes);
    auto pet = holedSprite({90, 70}, {30, 20, 30, 25});
    pet->zPosition = 3;
    pet->hidden = true;
    root->addChild(pet);
    FallingSnow snow({.width = double(size.width()),
                      .top = double(size.height()) - 20,
                      .bigChance = 0.3,
                      .slowest = 40,
                      .speedRange = 40,
                      .sway = 4,
                      .floor = 100,
                      .fadePerStep = 0.2});
    auto overlay = showTree(*root);
    ASSERT_NE(overlay, nullptr);
    auto shown = [&] { return grabbed(screen, overlay->winId()); };
    const auto step = [&](int frame) {
        snow.add(*flakes, 12);
        snow.step(*flakes);
        for (size_t k = 0; k < stars.size(); ++k)
            stars[k]->alpha = 0.6 + 0.35 * std::sin(frame * 1.3 + double(k));
        overlay->tick();
    };

    const desk::OverlayWindow::Presented before = overlay->presented();
    for (int frame = 0; frame < 8; ++frame) {
        step(frame);
        ASSERT_TRUE(waitFor([&] { return shown() == rendered(*root, size); }))
            << "snow alone, frame " << frame;
    }
    const desk::OverlayWindow::Presented snowed = overlay->presented();
    EXPECT_GT(snowed.alone - before.alone, 8u * 10) << "snow and stars went alone";
    EXPECT_EQ(snowed.shared - snowed.aloneShared, before.shared - before.aloneShared)
        << "nothing through the shared picture";

    pet->hidden = false;
    for (int frame = 8; frame < 40; ++frame) {
        // Across the screen through the falling snow, under a star at the third step.
        pet->position = QPointF(100 + 50 * (frame - 8), size.height() - 150);
        step(frame);
        ASSERT_TRUE(waitFor([&] { return shown() == rendered(*root, size); }))
            << "with the pet, frame " << frame;
    }
    EXPECT_GT(overlay->presented().shared - overlay->presented().aloneShared,
              snowed.shared - snowed.aloneShared)
        << "the pet through the shared picture";
    pet->hidden = true;
    for (int frame = 40; frame < 46; ++frame) {
        step(frame);
        ASSERT_TRUE(waitFor([&] { return shown() == rendered(*root, size); })) << "pet gone, frame " << frame;
    }

    // Shown again in the snow, the window is drawn whole: the snow and the stars go alone then too, so
    // that the frames after it still leave the picture out.
    overlay->hide();
    ASSERT_TRUE(waitFor([&] { return windowInfo(quint32(overlay->winId()), "Map State") != "IsViewable"; }));
    overlay->show();
    ASSERT_TRUE(waitFor([&] { return shown() == rendered(*root, size); })) << "shown again";
    overlay->tick();
    const desk::OverlayWindow::Presented again = overlay->presented();
    for (int frame = 46; frame < 50; ++frame) {
        step(frame);
        ASSERT_TRUE(waitFor([&] { return shown() == rendered(*root, size); })) << "again, frame " << frame;
    }
    const desk::OverlayWindow::Presented snowedAgain = overlay->presented();
    EXPECT_GT(snowedAgain.alone - again.alone, 4u * 10);
    EXPECT_EQ(snowedAgain.shared - snowedAgain.aloneShared, again.shared - again.aloneShared)
        << "nothing through the shared picture";

    // A drawing of many scattered pieces (snow lying along a window's edge) is more than the picture keeps
    // exact track of: the snow still falls alone beside it, and through where it lies.
    for (int k = 0; k < 90; ++k) {
        auto lying = kit::SpriteNode::make(QColor(Qt::white), QSizeF(3, 2));
        lying->position = QPointF(10 + 21 * k, 500 + 7 * (k % 5));
        root->addChild(lying);
    }
    overlay->tick();
    ASSERT_TRUE(waitFor([&] { return shown() == rendered(*root, size); })) << "snow lying";
    const desk::OverlayWindow::Presented lying = overlay->presented();
    for (int frame = 50; frame < 56; ++frame) {
        step(frame);
        ASSERT_TRUE(waitFor([&] { return shown() == rendered(*root, size); })) << "lying, frame " << frame;
    }
    EXPECT_GT(overlay->presented().alone - lying.alone, 6u * 10) << "snow falls alone beside it";
}

// Twinkling stars too large to go inside a request (a night sky's) are drawn alone into shared memory of
// their own: one round trip a frame, no canvas. More of them than that memory holds go inside requests.
// Either way the window holds exactly a full render after every frame.
TEST_F(OverlayX11, LargeStarsDrawnAloneGoThroughSharedMemoryOfTheirOwn) {
    const QSize size = screen->geometry().size();
    auto root = kit::Node::make();
    const QImage starPicture = star9x9();
    // Scaled 4 (36x36 pixels) and 13 (117x117): each more than a request carries, all of them more than
    // the shared memory holds.
    std::vector<kit::SpriteNode::Ptr> stars;
    for (int k = 0; k < 12; ++k) {
        auto star = kit::SpriteNode::make(kit::Texture::fromImage(starPicture));
        star->setScale(k < 6 ? 4 : 13);
        star->alpha = 0.5;
        star->position = QPointF(100 + 150 * k, size.height() - 200 - 250 * (k % 3));
        star->ambient = true;
        stars.push_back(star);
    }
    const quint64 boxPixels = 6 * 36 * 36 + 6 * 117 * 117;
    ASSERT_GT(quint64(36 * 36), desk::OverlayPresenter::inlinePixels);
    ASSERT_GT(boxPixels * 4, desk::OverlayPresenter::aloneSharedBytes);
    auto overlay = showTree(*root);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(waitFor([&] { return !overlay->shaped(); })) << "xcompmgr is running";
    // The night falls over the window shown.
    for (const auto& star : stars)
        root->addChild(star);
    overlay->tick();
    ASSERT_TRUE(waitFor([&] { return grabbed(screen, overlay->winId()) == rendered(*root, size); }));
    for (int frame = 0; frame < 6; ++frame) {
        const desk::OverlayWindow::Presented before = overlay->presented();
        for (size_t k = 0; k < stars.size(); ++k)
            stars[k]->alpha = (frame + int(k)) % 2 ? 0.3 : 0.8;
        overlay->tick();
        const desk::OverlayWindow::Presented after = overlay->presented();
        EXPECT_EQ(after.alone - before.alone, stars.size()) << "frame " << frame;
        EXPECT_EQ(after.pixels - before.pixels, boxPixels) << "frame " << frame;
        EXPECT_EQ(after.shared - before.shared, 1u) << "one round trip, frame " << frame;
        EXPECT_EQ(after.aloneShared - before.aloneShared, 1u) << "frame " << frame;
        ASSERT_TRUE(waitFor([&] { return grabbed(screen, overlay->winId()) == rendered(*root, size); }))
            << "frame " << frame;
    }
}

// A frame sends only the pixels that changed: a change hidden under something opaque sends nothing
// (and the compositor is told of nothing), a square mostly covered sends only the strip that shows.
TEST_F(OverlayX11, AFrameSendsOnlyThePixelsItChanged) {
    const int height = screen->geometry().height();
    auto root = kit::Node::make();
    auto square = [&](QColor colour, QPoint topLeft) {
        auto node = kit::SpriteNode::make(colour, QSizeF(40, 30));
        node->position = QPointF(topLeft.x() + 20, height - topLeft.y() - 15);
        root->addChild(node);
        return node;
    };
    auto behind = square(QColor(0, 0, 255), QPoint(100, 103)); // its last 3 rows show below the top one
    auto covered = square(QColor(0, 255, 0), QPoint(100, 100));
    auto top = square(QColor(255, 120, 0), QPoint(100, 100));
    auto overlay = showOverlay();
    overlay->setContent(root.get(), QRectF(QPointF(0, 0), QSizeF(screen->geometry().size())));
    overlay->setClickThrough(true);
    ASSERT_TRUE(waitFor([&] {
        return isOrange(pixelOnScreen(QPoint(120, 115))) &&
               pixelOnScreen(QPoint(120, 131)) == QColor(0, 0, 255);
    }));
    desk::DamageWatch damage(quint32(overlay->winId()));
    ASSERT_TRUE(damage.watching());
    overlay->tick(); // whatever was still due
    const desk::OverlayWindow::Presented first = overlay->presented();
    const desk::DamageWatch::Counts damagedFirst = damage.counts();

    covered->hidden = true;
    overlay->tick();
    const desk::OverlayWindow::Presented hidden = overlay->presented();
    EXPECT_EQ(hidden.frames, first.frames) << "nothing on screen changed";
    EXPECT_EQ(hidden.rectangles - first.rectangles, 1u) << "the renderer did mark the square dirty";
    EXPECT_EQ(damage.counts().reports, damagedFirst.reports);

    behind->colour = QColor(255, 0, 255);
    overlay->tick();
    const desk::OverlayWindow::Presented recoloured = overlay->presented();
    EXPECT_EQ(recoloured.frames - hidden.frames, 1u);
    EXPECT_EQ(recoloured.pixels - hidden.pixels, 40u * 3) << "only the strip below the top square";
    // The frame went out on the overlay's own connection: its damage reaches the watch when the
    // server has read it. A report of the hidden square's frame would have come before this one.
    EXPECT_TRUE(waitFor([&] { return damage.counts().reports > damagedFirst.reports; }));
    const desk::DamageWatch::Counts damaged = damage.counts();
    EXPECT_EQ(damaged.reports - damagedFirst.reports, 1u);
    EXPECT_EQ(damaged.pixels - damagedFirst.pixels, 40u * 3);
    EXPECT_TRUE(waitFor([&] { return pixelOnScreen(QPoint(120, 131)) == QColor(255, 0, 255); }));
    EXPECT_TRUE(isOrange(pixelOnScreen(QPoint(120, 115))));
    EXPECT_TRUE(isOrange(pixelOnScreen(QPoint(139, 129))));
}

// Drawn whole (a rebuild, an expose), the window gets only what is drawn: the rest of the picture,
// transparent since it was made, is made transparent on the window without being sent. What was drawn
// before is still cleared from the picture: a translucent square later drawn over its old place would
// show any pixel left behind.
TEST_F(OverlayX11, DrawnWholeItSendsOnlyWhatIsDrawnAndLeavesNothingBehind) {
    const QSize size = screen->geometry().size();
    const QRectF view(QPointF(0, 0), QSizeF(size));
    auto root = kit::Node::make();
    auto place = [&](kit::SpriteNode& node, QPoint topLeft) {
        node.position = QPointF(topLeft.x() + node.size.width() / 2,
                                size.height() - topLeft.y() - node.size.height() / 2);
    };
    auto square = kit::SpriteNode::make(QColor(255, 120, 0), QSizeF(40, 30));
    auto veil = kit::SpriteNode::make(QColor(0, 0, 255), QSizeF(120, 90));
    veil->alpha = 0.5;
    veil->hidden = true;
    root->addChild(square);
    root->addChild(veil);
    place(*square, QPoint(100, 100));
    place(*veil, QPoint(60, 70)); // over the square's first place
    auto picture = [&] { return rendered(*root, size); };
    std::unique_ptr<desk::OverlayWindow> overlay;
    auto shown = [&] { return grabbed(screen, overlay->winId()); };
    overlay = showOverlay();
    overlay->setContent(root.get(), view);
    overlay->setClickThrough(true);
    ASSERT_TRUE(waitFor([&] { return shown() == picture(); })) << "the first frame";
    overlay->tick();

    place(*square, QPoint(600, 500));
    overlay->rebuild(); // the next frame draws the whole window anew
    const desk::OverlayWindow::Presented before = overlay->presented();
    overlay->tick();
    const desk::OverlayWindow::Presented rebuilt = overlay->presented();
    EXPECT_GE(rebuilt.pixels - before.pixels, 2u * 40 * 30) << "the square's old place and its new one";
    EXPECT_LE(rebuilt.pixels - before.pixels, 2u * 50 * 40);
    ASSERT_TRUE(waitFor([&] { return shown() == picture(); })) << "rebuilt";

    const desk::OverlayWindow::Presented settled = overlay->presented(); // after the rebuild's own expose
    overlay->repaint(); // as an expose: the window may show anything before it
    const desk::OverlayWindow::Presented exposed = overlay->presented();
    EXPECT_GE(exposed.pixels - settled.pixels, 40u * 30);
    EXPECT_LE(exposed.pixels - settled.pixels, 50u * 40) << "only the square, not the whole window";
    ASSERT_TRUE(waitFor([&] { return shown() == picture(); })) << "exposed";

    veil->hidden = false;
    overlay->tick();
    EXPECT_TRUE(waitFor([&] { return shown() == picture(); })) << "nothing of the old square under the veil";
}

// Times the process's threads other than the calling one went to sleep and were woken.
quint64 otherThreadsWakeUps() {
    const QString self = QString::number(gettid());
    quint64 n = 0;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid == self) continue;
        QFile status("/proc/self/task/" + tid + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) n += line.mid(24).trimmed().toULongLong();
    }
    return n;
}

// Drawing a frame wakes only the thread that draws: what the server answers about the pixels it took
// waits until the next frame reads it, instead of waking Qt's event reader thread frame after frame.
TEST_F(OverlayX11, DrawnFramesWakeNoOtherThread) {
    const int height = screen->geometry().height();
    Drawing drawing;
    auto overlay = showDrawing(drawing);
    ASSERT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(120, 115))); }));
    QCoreApplication::processEvents();

    const int frames = 40;
    const quint64 sent = overlay->presented().frames;
    const quint64 woken = otherThreadsWakeUps();
    for (int i = 0; i < frames; ++i) {
        drawing.placeAt(QPoint(100 + 3 * (i + 1), 100), height);
        overlay->tick();
        QThread::msleep(10); // the server answers meanwhile
    }
    const quint64 wakeUps = otherThreadsWakeUps() - woken;
    EXPECT_EQ(overlay->presented().frames - sent, quint64(frames));
    EXPECT_LT(wakeUps, quint64(frames / 4))
        << "other threads woke " << wakeUps << " times in " << frames << " frames";
    // The last frame is there: the square at its last place.
    EXPECT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(100 + 3 * frames + 20, 115))); }));
    EXPECT_FALSE(isOrange(pixelOnScreen(QPoint(110, 115))));
}

// The frame's look at the pointer leaves when the frame ends, with the frame's pixels or alone: the next
// frame sees the pointer where it was when the last one ended.
TEST_F(OverlayX11, EachFrameSeesThePointerWhereItWasWhenTheLastFrameEnded) {
    const int height = screen->geometry().height();
    Drawing drawing;
    auto overlay = showDrawing(drawing);
    ASSERT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(120, 115))); }));
    QPointF seen;
    overlay->onFrame = [&](double) { seen = desktop->pointerForFrame(); };
    overlay->tick(); // the first look waits for its answer; the next ones do not
    // Looks less than 20 ms apart share one question: a frame's worth of time passes before the first.
    QThread::msleep(40);

    // Each frame takes the answer to the question the last one sent as it ended, after the pointer had
    // moved; a question that waited for the next frame to leave would be answered a frame later.
    std::optional<QPoint> before;
    for (const bool drawn : {true, false, true}) {
        for (int i = 1; i <= 3; ++i) {
            const QPoint to(500 + 37 * i, 300 + (drawn ? 0 : 200));
            ASSERT_TRUE(run("xdotool", {"mousemove", QString::number(to.x()), QString::number(to.y())}));
            if (drawn) drawing.placeAt(QPoint(100 + 5 * i, 100), height);
            const quint64 sent = overlay->presented().frames;
            overlay->tick();
            EXPECT_EQ(overlay->presented().frames - sent, drawn ? 1u : 0u);
            if (before) {
                EXPECT_EQ(seen, QPointF(*before)) << "frame drawn: " << drawn << ", move " << i;
            }
            before = to;
            QThread::msleep(40); // the server answers meanwhile
        }
    }
}

// A picture that stands still lets the frame timer rest; the frames it skips still reach onFrame, at
// most restingStep apart, ambient scenery moving keeps it resting, and any other change wakes it.
TEST_F(OverlayX11, StillPictureRestsTheFrameTimerWithoutLosingFrameTime) {
    const int height = screen->geometry().height();
    Drawing drawing;
    drawing.placeAt(QPoint(100, 100), height);
    desk::OverlayWindow overlay(screen); // never shown: ticks come from here alone
    overlay.setContent(drawing.root.get(), QRectF(QPointF(0, 0), QSizeF(screen->geometry().size())));
    std::vector<double> frames;
    overlay.onFrame = [&](double seconds) { frames.push_back(seconds); };
    bool mayRest = false;
    overlay.canRest = [&] { return mayRest; };

    for (int i = 0; i < desk::OverlayWindow::stillFramesBeforeResting + 5; ++i)
        overlay.tick();
    EXPECT_FALSE(overlay.resting()) << "not while its owner says no";
    mayRest = true;
    overlay.tick();
    ASSERT_TRUE(overlay.resting());

    frames.clear();
    overlay.tick();
    QThread::msleep(230);
    overlay.tick();
    ASSERT_GE(frames.size(), 6u);
    EXPECT_GE(frames.back() - frames.front(), 0.23);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(frames[i], frames[i - 1]);
        EXPECT_LE(frames[i] - frames[i - 1], overlay.restingStep + 1e-9);
    }

    // Falling snow alone does not wake it; each resting tick still draws the flake where it is now.
    auto flake = kit::SpriteNode::make(QColor(Qt::white), QSizeF(6, 6));
    flake->ambient = true;
    drawing.root->addChild(flake);
    for (int i = 0; i < 5; ++i) {
        flake->position = QPointF(500, 500 - 4 * i);
        overlay.tick();
        EXPECT_TRUE(overlay.resting()) << "flake step " << i;
    }

    drawing.placeAt(QPoint(300, 100), height);
    overlay.tick();
    EXPECT_FALSE(overlay.resting());
    frames.clear();
    overlay.tick();
    EXPECT_EQ(frames.size(), 1u) << "awake, one frame per tick";

    // Resting again, until its owner takes the leave back.
    for (int i = 0; i <= desk::OverlayWindow::stillFramesBeforeResting; ++i)
        overlay.tick();
    ASSERT_TRUE(overlay.resting());
    mayRest = false;
    overlay.tick();
    EXPECT_FALSE(overlay.resting()) << "its owner is busy again";
}

// A resting window that has seen nothing change for a few ticks sleeps until its owner's next foreseen
// change (a blink due), a quarter of a second at most (or a resting tick more when that reaches the
// change); any change brings back the resting rate, unless its owner foresees every change.
TEST_F(OverlayX11, StillRestingWindowWaitsUntilItsOwnersNextChange) {
    RestingWindow window(screen);
    auto& overlay = window.overlay;
    double& still = window.still;
    ASSERT_TRUE(overlay.resting());
    const int resting = 1000 / desk::OverlayWindow::restingFramesPerSecond;

    struct Case {
        double stillFor; // seconds
        int interval;    // ms
    };
    // A look that would leave the change under a resting tick away waits for the change.
    const Case cases[] = {{0, resting}, {0.05, resting}, {0.18, 181}, {0.25, 251},
                          {0.3, 301},   {0.36, 251},     {30, 251}};
    for (const auto& c : cases) {
        still = c.stillFor;
        window.moveFlake(); // scenery moved: the resting rate
        overlay.tick();
        EXPECT_EQ(overlay.tickInterval(), resting) << c.stillFor;
        for (int i = 0; i < desk::OverlayWindow::stillTicksBeforeQuiet; ++i)
            overlay.tick();
        EXPECT_TRUE(overlay.resting());
        EXPECT_EQ(overlay.tickInterval(), c.interval) << c.stillFor;
    }
    // An owner that foresees every change is taken at its word at once, on the tick that changed too.
    bool foresees = true;
    overlay.foreseesAll = [&] { return foresees; };
    for (const auto& c : cases) {
        still = c.stillFor;
        window.moveFlake();
        overlay.tick();
        EXPECT_TRUE(overlay.resting());
        EXPECT_EQ(overlay.tickInterval(), c.interval) << "foreseen " << c.stillFor;
    }
    foresees = false;
    window.moveFlake();
    overlay.tick();
    EXPECT_EQ(overlay.tickInterval(), resting);
    window.drawing.placeAt(QPoint(300, 100), screen->geometry().height());
    overlay.tick();
    EXPECT_FALSE(overlay.resting());
    EXPECT_EQ(overlay.tickInterval(), 1000 / desk::OverlayWindow::framesPerSecond);
}

// A resting tick that comes a little after its time calls onFrame for whole resting steps, its owner's
// next change being further on: no third, shorter step for the moment it came late.
TEST_F(OverlayX11, LateRestingTickCatchesUpInWholeSteps) {
    RestingWindow window(screen);
    auto& overlay = window.overlay;
    ASSERT_TRUE(overlay.resting());
    std::vector<double> frames;
    overlay.onFrame = [&](double seconds) { frames.push_back(seconds); };
    window.still = 0.3;
    const double step = overlay.restingStep;
    // A busy machine may make the wait longer than a tick may leave behind: a few tries.
    bool whole = false;
    for (int attempt = 0; attempt < 5 && !whole; ++attempt) {
        overlay.tick();
        ASSERT_FALSE(frames.empty());
        const double last = frames.back();
        frames.clear();
        QThread::msleep(101);
        overlay.tick();
        whole = frames.size() == 2 && std::abs(frames[0] - (last + step)) < 1e-9 &&
                std::abs(frames[1] - (last + 2 * step)) < 1e-9;
    }
    EXPECT_TRUE(whole) << "two whole steps of " << step << " s";
}

// A change that comes once its owner's word on stillness has run out (the breath it foresaw) leaves a
// quiet window quiet; one that comes before, or with no word given, may be the pointer's doing and
// brings back the resting rate.
TEST_F(OverlayX11, ForeseenChangeKeepsAStillWindowQuiet) {
    RestingWindow window(screen);
    auto& overlay = window.overlay;
    double& still = window.still;
    ASSERT_TRUE(overlay.resting());
    const int resting = 1000 / desk::OverlayWindow::restingFramesPerSecond;

    struct Case {
        const char* what;
        double promised; // seconds of stillness its owner promised on the last still tick
        int laterMs;     // when the change then came
        int interval;    // ms, after the change
    };
    const Case cases[] = {
        {"when foreseen", 0.02, 40, 181},
        {"before its time", 0.5, 0, resting},
        {"with nothing foreseen", 0, 40, resting},
    };
    for (const auto& c : cases) {
        still = c.promised;
        for (int i = 0; i < desk::OverlayWindow::stillTicksBeforeQuiet; ++i)
            overlay.tick();
        QThread::msleep(c.laterMs);
        still = 0.18;
        window.moveFlake();
        overlay.tick();
        EXPECT_TRUE(overlay.resting()) << c.what;
        EXPECT_EQ(overlay.tickInterval(), c.interval) << c.what;
    }
}

TEST_F(OverlayX11, StatusItemSitsInThePanelTrayAndAnswersClicks) {
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "tint2 has a tray";
    desk::StatusItem item;
    int clicks = 0, quits = 0;
    item.onClick = [&] { ++clicks; };
    item.onQuit = [&] { ++quits; };
    EXPECT_TRUE(item.isShown());
    item.setTitle("😤 25");
    EXPECT_EQ(item.title(), "😤 25");

    // The emoji is drawn in colour, not as an empty box.
    const QImage icon = desk::StatusItem::emojiPixmap(desk::StatusItem::emoji).toImage();
    EXPECT_EQ(icon.size(), QSize(64, 64));
    int coloured = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QColor c = icon.pixelColor(x, y);
            if (c.alpha() > 200 && c.saturation() > 100) ++coloured;
        }
    EXPECT_GT(coloured, 500);

    // Docked in the bottom panel's tray.
    QWidget* docked = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QSystemTrayIconSys")
                docked = w;
        return docked && docked->mapToGlobal(QPoint(0, 0)).y() >= 1050;
    }));
    const QPoint centre = docked->mapToGlobal(docked->rect().center());
    const QString x = QString::number(centre.x()), y = QString::number(centre.y());

    ASSERT_TRUE(run("xdotool", {"mousemove", x, y, "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return clicks == 1; }));

    ASSERT_TRUE(run("xdotool", {"mousemove", x, y, "click", "3"}));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* quit = menu->actions().front();
    EXPECT_EQ(quit->text(), "Quit");
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(quit).center());
    ASSERT_TRUE(
        run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return quits == 1; }));
    EXPECT_EQ(clicks, 1);
}

TEST_F(OverlayX11, TheTrayTitleFollowsThePoints) {
    AppDelegate app;
    app.scene = std::make_shared<ZibScene>(QSizeF(800, 600));
    app.makeStatusItem();
    EXPECT_EQ(app.statusItem->title(), desk::StatusItem::emoji);
    ASSERT_TRUE(app.scene->onPoints);
    app.scene->onPoints(25);
    EXPECT_EQ(app.statusItem->title(), desk::StatusItem::emoji + " 25");
    app.scene->onPoints(0);
    EXPECT_EQ(app.statusItem->title(), desk::StatusItem::emoji + " 0");
}

TEST_F(OverlayX11, DisplayIsAwakeAndPowerEventsStayQuietWithoutASystemBus) {
    EXPECT_FALSE(desk::PowerEvents::displayAsleep());
    desk::PowerEvents power; // the container has no system bus; where it has one this only listens
    int events = 0;
    power.onWake = power.onWillSleep = [&] { ++events; };
    waitFor([] { return false; }, 200);
    EXPECT_EQ(events, 0);
}

// The session's compositor cannot be stopped from here, so a bare X server of our own runs this
// binary again with only the test below.
TEST_F(OverlayX11, WithoutCompositorTheWindowIsShapedToTheDrawing) {
    desktop::OwnXServer server({"-screen", "0", "800x600x24", "-wr"});
    const QString display = server.display();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("PEMMET_OVERLAY_BARE", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=OverlayX11Bare.*"});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(120000);
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_TRUE(finished);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    EXPECT_EQ(err.count("Pemmet: no compositor running; shaping the overlay to what is drawn"), 1)
        << err.toStdString();

    server.stop();
}

// Run by the test above on a bare X server (no window manager, no compositor).
TEST(OverlayX11Bare, ShapedToTheDrawingAndUnshapedWhileACompositorRuns) {
    if (qEnvironmentVariableIsEmpty("PEMMET_OVERLAY_BARE"))
        GTEST_SKIP() << "run on a bare X server by OverlayX11";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry(), QRect(0, 0, 800, 600));

    Drawing drawing;
    drawing.placeAt(QPoint(100, 50), 600);
    desk::OverlayWindow overlay(screen);
    EXPECT_TRUE(overlay.shaped());
    overlay.setContent(drawing.root.get(), QRectF(0, 0, 800, 600));
    overlay.show();
    const quint32 id = quint32(overlay.winId());
    ASSERT_TRUE(waitFor([&] { return windowInfo(id, "Map State") == "IsViewable"; }));

    const QRegion first(100, 50, 40, 30);
    EXPECT_TRUE(waitFor([&] { return overlay.shape() == first; }));
    EXPECT_TRUE(waitFor([&] { return windowInfo(id, "Window shape extents", {"-shape"}) == "40x30+100+50"; }))
        << windowInfo(id, "Window shape extents", {"-shape"}).toStdString();
    EXPECT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(120, 65))); }));
    EXPECT_EQ(pixelOnScreen(QPoint(300, 300)), QColor(Qt::white)) << "the desktop shows around the drawing";
    EXPECT_EQ(pixelOnScreen(QPoint(141, 65)), QColor(Qt::white));

    // A second square and a move: the shape is exactly the two.
    auto second = kit::SpriteNode::make(QColor(255, 120, 0), QSizeF(10, 10));
    second->position = QPointF(505, 600 - 405);
    drawing.root->addChild(second);
    drawing.placeAt(QPoint(200, 150), 600);
    const QRegion both = QRegion(200, 150, 40, 30) + QRegion(500, 400, 10, 10);
    EXPECT_TRUE(waitFor([&] { return overlay.shape() == both; }));
    EXPECT_TRUE(
        waitFor([&] { return windowInfo(id, "Window shape extents", {"-shape"}) == "310x260+200+150"; }));
    EXPECT_TRUE(waitFor([&] { return pixelOnScreen(QPoint(120, 65)) == QColor(Qt::white); }));
    EXPECT_TRUE(isOrange(pixelOnScreen(QPoint(505, 405))));
    EXPECT_EQ(pixelOnScreen(QPoint(300, 300)), QColor(Qt::white));

    // A compositor starting: no more shape; stopping: shaped again.
    QProcess compositor;
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted());
    EXPECT_TRUE(waitFor([&] { return !overlay.shaped(); }));
    EXPECT_TRUE(waitFor([&] {
        return output("xwininfo", {"-shape", "-id", QString::number(id)}).contains("No window shape defined");
    }));
    EXPECT_TRUE(waitFor([&] { return isOrange(pixelOnScreen(QPoint(505, 405))); }))
        << pixelOnScreen(QPoint(505, 405)).name().toStdString();
    // Clear pixels show the compositor's root (its own grey when the root has no picture), never black.
    EXPECT_NE(pixelOnScreen(QPoint(300, 300)), QColor(Qt::black))
        << pixelOnScreen(QPoint(300, 300)).name().toStdString();
    compositor.terminate();
    compositor.waitForFinished(5000);
    EXPECT_TRUE(waitFor([&] { return overlay.shaped() && overlay.shape() == both; }));
    EXPECT_TRUE(
        waitFor([&] { return windowInfo(id, "Window shape extents", {"-shape"}) == "310x260+200+150"; }));
}

} // namespace
