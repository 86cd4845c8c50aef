#include "support/RunPemmet.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What needs a screen says in one line why it cannot have one, and ends with status 1: the pet, the lab
// and the black-hole bench's window.
TEST(Main, WithoutAnXServerOneLineAndStatusOne) {
    struct Case {
        QStringList args;
        QByteArray display; // "" for unset
        QByteArray wayland; // "" for unset
        QByteArray line;
    };
    const QByteArray waylandOnly = " needs X11: this Wayland session has no XWayland (DISPLAY is not set). "
                                   "Install XWayland (Debian: xwayland) or turn it on in the compositor's "
                                   "settings, then log in again.\n";
    const Case cases[] = {
        {{}, "", "", "Pemmet needs an X11 session, and DISPLAY is not set.\n"},
        {{}, ":917", "", "Pemmet needs an X11 session: no X server answers on display \":917\".\n"},
        // A Wayland session's socket is no use to him: he needs its XWayland.
        {{}, ":917", "wayland-0", "Pemmet needs an X11 session: no X server answers on display \":917\".\n"},
        {{}, "", "wayland-0", "Pemmet" + waylandOnly},
        {{"--lab"}, ":917", "", "The lab needs an X11 session: no X server answers on display \":917\".\n"},
        {{"--lab"}, "", "wayland-0", "The lab" + waylandOnly},
        {{"--hole-lab"}, "", "", "The black-hole bench needs an X11 session, and DISPLAY is not set.\n"},
        {{"--hole-lab", "--icon"},
         ":917",
         "",
         "The black-hole bench needs an X11 session: no X server answers on display \":917\".\n"},
    };
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(
            (c.args.join(' ') + " DISPLAY=" + c.display + " WAYLAND_DISPLAY=" + c.wayland).toStdString());
        auto env = testprogram::privateHome(home.path());
        if (!c.display.isEmpty()) env.insert("DISPLAY", c.display);
        if (!c.wayland.isEmpty()) env.insert("WAYLAND_DISPLAY", c.wayland);
        const auto r = testprogram::runPemmet(c.args, env);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, QByteArray());
        EXPECT_EQ(r.err, c.line);
    }
}

// Switches that only draw pictures draw them offscreen when DISPLAY names an X server that is not there
// (and a Wayland socket is no reason to try one).
TEST(Main, PictureSwitchesDrawWithoutTheDisplayTheyAreGiven) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(home.filePath("Desktop"))); // the desktop folder is $HOME/Desktop here
    ASSERT_TRUE(QDir().mkpath(home.filePath("welcome")));
    struct Case {
        QStringList args;
        QString picture;
        QSize size;
    };
    const Case cases[] = {
        {{"--pixels", home.filePath("sheet.png")}, home.filePath("sheet.png"), {1000, 940}},
        {{"--welcome-preview", home.filePath("welcome")}, home.filePath("welcome/welcome6.png"), {}},
        {{"--hole-lab", home.filePath("hole.png")}, home.filePath("hole.png"), {960, 600}},
        {{"--shoot", "cat", home.filePath("cat.png"), "2", "2"}, home.filePath("cat.png"), {}},
        {{"--card"}, {}, {1440, 860}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        for (const QByteArray& wayland : {QByteArray(), QByteArray("wayland-0")}) {
            auto env = testprogram::privateHome(home.path());
            env.insert("DISPLAY", ":917");
            if (!wayland.isEmpty()) env.insert("WAYLAND_DISPLAY", wayland);
            env.insert("LAB_AT", "1");
            const auto r = testprogram::runPemmet(c.args, env);
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QByteArray());
            // The card says where it went.
            const QString picture = c.picture.isEmpty() ? QString::fromLocal8Bit(r.out).trimmed() : c.picture;
            const QImage image(picture, "PNG");
            EXPECT_FALSE(image.isNull()) << picture.toStdString();
            if (c.size.isValid()) {
                EXPECT_EQ(image.size(), c.size);
            }
            QFile::remove(picture);
        }
    }
}
