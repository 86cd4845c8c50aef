#include "desktop/DesktopTools.h"
#include "support/RunPemmet.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

// The program started in a Wayland session with XWayland (scripts/wayland-session: Weston), as the
// session starts it: he runs through XWayland, his overlay is drawn in the compositor's picture, he lands
// on the bottom of the screen, and clicks beside him reach the X window below.
namespace {

using desktop::output;

constexpr int screenWidth = 1920, screenHeight = 1080;
const QRgb bodyColour = qRgb(0xF0, 0x8A, 0x3C); // the sprite sheet's "b"
const QRgb feetColour = qRgb(0x8E, 0x44, 0x22); // and its "f"

// What the compositor shows now.
QImage shoot(const QString& folder) {
    const QString file = folder + "/shot.png";
    QFile::remove(file);
    if (!desktop::run(qEnvironmentVariable("WAYLAND_SESSION_SHOOT"), {file})) return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// Where a colour is in a picture: the smallest rectangle holding every pixel of it.
std::optional<QRect> where(const QImage& shot, QRgb colour) {
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
    }
    if (box.isEmpty()) return std::nullopt;
    return box;
}

// The compositor's pointer, moved and pressed as a mouse would.
bool mouse(const QStringList& steps) {
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", qEnvironmentVariable("WAYLAND_SESSION_INPUT"));
    xdotool.setProcessEnvironment(env);
    xdotool.start("xdotool", steps);
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}
QStringList at(QPoint p) {
    return {"mousemove", QString::number(p.x()), QString::number(p.y())};
}

// Where X programs see the pointer now: XWayland's idea of it.
std::optional<QPoint> pointerSeenByX() {
    const QString text = output("xdotool", {"getmouselocation", "--shell"});
    static const QRegularExpression place("X=(\\d+)\\s+Y=(\\d+)");
    const QRegularExpressionMatch m = place.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

// Whether he may have been at `point` (he takes presses a little beyond his body's colour) at some time
// between two looks at him, `before` and `after`: near it at either look, or past it at the second.
bool cameTo(QPoint point, const QRect& before, const QRect& after) {
    constexpr int reach = 100;
    const auto near = [&](const QRect& body) {
        return body.adjusted(-reach, -reach, reach, reach).contains(point);
    };
    const bool crossed = (before.center().x() < point.x()) != (after.center().x() < point.x());
    return near(before) || near(after) || crossed;
}

// An X window that prints the presses it gets (xev), filling the screen below the panel.
class Below {
public:
    Below() { process_.start("xev", {"-geometry", "1920x1080+0+0", "-event", "button"}); }
    ~Below() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Where it is once shown; empty when it never shows.
    QRect shown() {
        QDeadlineTimer up(30000);
        while (!up.hasExpired()) {
            const QString id = output("xdotool", {"search", "--onlyvisible", "--name", "Event Tester"});
            if (!id.isEmpty()) return desktop::windowRect(id.split('\n').first().toUInt());
            QThread::msleep(100);
        }
        return {};
    }
    // The root points of the presses so far.
    QList<QPoint> presses() {
        while (process_.waitForReadyRead(100))
            text_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
        text_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
        QList<QPoint> found;
        static const QRegularExpression press("ButtonPress event[^\\n]*\\n[^\\n]*root:\\((\\d+),(\\d+)\\)");
        for (const auto& m : press.globalMatch(text_))
            found << QPoint(m.captured(1).toInt(), m.captured(2).toInt());
        return found;
    }

private:
    QProcess process_;
    QString text_;
};

} // namespace

TEST(AppXWayland, RunsOnXWaylandDrawnOnTheFloorAndClicksBesideHimGoThrough) {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "WAYLAND_SESSION_INPUT", "WAYLAND_SESSION_SHOOT"})
        ASSERT_FALSE(qEnvironmentVariableIsEmpty(name))
            << name << " is not set: run inside scripts/wayland-session";
    // With Qt's Wayland platform installed and the session saying Wayland, Qt would pick Wayland.
    ASSERT_TRUE(
        QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so"))
        << "Qt's Wayland platform is missing (install qt6-wayland)";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    Below below;
    const QRect belowRect = below.shown();
    ASSERT_FALSE(belowRect.isEmpty()) << "xev never showed";

    // He is started as the session starts a program: its environment, no platform chosen; a user who has
    // seen the welcome.
    ASSERT_TRUE(QDir().mkpath(home.filePath("config/Pemmet")));
    QFile settings(home.filePath("config/Pemmet/defaults.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly) && settings.write("{\"welcomed\": true}") > 0);
    settings.close();
    QProcessEnvironment env = testprogram::privateHomeOnThisDisplay(home.path());
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_SESSION_TYPE", "wayland");
    QProcess pet;
    pet.setProcessEnvironment(env);
    pet.start(PEMMET_BINARY, {});
    ASSERT_TRUE(pet.waitForStarted());

    // His overlay is an X window (on Wayland it would be none) covering the screen exactly: no window
    // manager moved it.
    const QString pid = QString::number(pet.processId());
    QString overlay;
    QDeadlineTimer up(60000);
    while (!up.hasExpired() && overlay.isEmpty()) {
        overlay = output("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^Pemmet$"});
        QThread::msleep(200);
    }
    ASSERT_FALSE(overlay.isEmpty()) << "no X window of his showed within 60 s";
    const quint32 window = overlay.split('\n').first().toUInt();
    EXPECT_EQ(desktop::windowRect(window), QRect(0, 0, screenWidth, screenHeight));

    // He falls from the top of the screen and lands on its bottom edge (no panel below him here): his
    // feet are there in two looks in a row, not only passing on the way down or in a hop. Below the
    // feet's colour is their outline, one sprite pixel (3 px) high.
    std::optional<QRect> feet, body;
    int looksOnTheFloor = 0;
    QDeadlineTimer landed(30000);
    while (!landed.hasExpired() && looksOnTheFloor < 2) {
        const QImage shot = shoot(home.path());
        feet = where(shot, feetColour);
        body = where(shot, bodyColour);
        looksOnTheFloor = feet && body && feet->bottom() >= screenHeight - 1 - 3 ? looksOnTheFloor + 1 : 0;
        if (looksOnTheFloor == 0) QThread::msleep(300);
    }
    ASSERT_TRUE(body.has_value()) << "he is not drawn";
    ASSERT_TRUE(feet.has_value());
    EXPECT_EQ(looksOnTheFloor, 2) << "his feet are not on the bottom of the screen (last seen at "
                                  << feet->bottom() << ")";
    EXPECT_LT(body->height(), 120) << "one creature, drawn once";

    // His overlay is drawn above the window below (he shows on its white), and a press beside him goes
    // through it to that window, where it was made. He does not keep still (he walks, dashes, chases the
    // pointer and may run off with it), so a press counts only when he kept away from its point from
    // before the pointer came there until after the press, and the pointer stayed there; else it is made
    // again.
    constexpr int tries = 5;
    int tried = 0;
    for (; tried < tries; ++tried) {
        const std::optional<QRect> before = where(shoot(home.path()), bodyColour);
        ASSERT_TRUE(before.has_value()) << "he was no longer drawn";
        const int side = before->center().x() > screenWidth / 2 ? -300 : 300;
        const QPoint beside(before->center().x() + side, before->center().y());
        ASSERT_TRUE(belowRect.contains(beside));
        const qsizetype pressesBefore = below.presses().size();
        ASSERT_TRUE(mouse(at(beside)));
        // A hand presses once the pointer is there: here once X programs see it there.
        QDeadlineTimer moved(5000);
        while (!moved.hasExpired() && pointerSeenByX() != beside)
            QThread::msleep(50);
        ASSERT_EQ(pointerSeenByX(), beside) << "XWayland never saw the pointer move";
        ASSERT_TRUE(mouse({"click", "1"}));
        const std::optional<QPoint> pointerAfter = pointerSeenByX();
        const std::optional<QRect> after = where(shoot(home.path()), bodyColour);
        if (pointerAfter != beside || !after || cameTo(beside, *before, *after)) {
            QThread::msleep(1000); // what that press did is over before the next one
            below.presses();
            continue;
        }
        QDeadlineTimer reached(5000);
        while (!reached.hasExpired() && below.presses().size() == pressesBefore)
            QThread::msleep(100);
        ASSERT_EQ(below.presses().size(), pressesBefore + 1)
            << "the press beside him never reached the window below (pressed at " << beside.x() << ","
            << beside.y() << "; his body from " << before->x() << "," << before->y() << " to " << after->x()
            << "," << after->y() << ")";
        EXPECT_EQ(below.presses().last(), beside);
        break;
    }
    EXPECT_LT(tried, tries) << "he came to the point beside him at every try";

    pet.terminate();
    EXPECT_TRUE(pet.waitForFinished(10000));
}
