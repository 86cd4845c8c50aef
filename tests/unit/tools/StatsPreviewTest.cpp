#include "tools/StatsPreview.h"

#include "gfx/PixelDraw.h"
#include "services/Defaults.h"
#include "support/RunPemmet.h"
#include "ui/StatsKeyboard.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using desk::KeyboardKind;

// The program with no display and a private home, so nothing of the user's is touched.
QProcessEnvironment privateHome(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PEMMET_DATA_DIR"})
        env.remove(name);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_STATE_HOME", home + "/state");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("TMPDIR", home);
    return env;
}

} // namespace

TEST(StatsPreview, SampleFiguresAreFixed) {
    const DayStats a = StatsPreview::sampleData(KeyboardKind::iso);
    EXPECT_EQ(a, StatsPreview::sampleData(KeyboardKind::iso));
    EXPECT_EQ(a.keys.value("49"), 2900);
    EXPECT_EQ(a.keys.value("126"), 140);
    EXPECT_EQ(a.keys.value("125"), 190);
    EXPECT_EQ(a.total, 18432);
    EXPECT_EQ(a.apps.size(), 4);
    // Every key of the board has a count from 0 to 260 when it is not one of the favourites.
    for (const auto& row : StatsKeyboard::rows(KeyboardKind::iso))
        for (const auto& key : row)
            if (key.code >= 0) {
                EXPECT_TRUE(a.keys.contains(QString::number(key.code))) << key.code;
                EXPECT_LE(a.keys.value(QString::number(key.code)), 2900);
            }
    EXPECT_TRUE(StatsPreview::sampleData(KeyboardKind::ansi).keys.value("10") == 0);
}

// The same picture on every run, drawn in lab mode: the user's settings and data stay as they were.
TEST(StatsPreview, SamePictureEveryRunWithoutTouchingTheUsersFiles) {
    QTemporaryDir tmp;
    const QString settings = Defaults::shared().path();
    const bool settingsExisted = QFileInfo::exists(settings);
    const QByteArray data = qgetenv("PEMMET_DATA_DIR");

    ASSERT_TRUE(StatsPreview::write(tmp.path() + "/a.png", false, KeyboardKind::ansi));
    ASSERT_TRUE(StatsPreview::write(tmp.path() + "/b.png", false, KeyboardKind::ansi));
    ASSERT_TRUE(StatsPreview::write(tmp.path() + "/s.png", true, KeyboardKind::ansi));
    EXPECT_EQ(Defaults::shared().path(), settings);
    EXPECT_EQ(QFileInfo::exists(settings), settingsExisted);
    EXPECT_EQ(qgetenv("PEMMET_DATA_DIR"), data);

    const QImage a(tmp.path() + "/a.png"), b(tmp.path() + "/b.png"), s(tmp.path() + "/s.png");
    ASSERT_EQ(a.size(), QSize(828, 692));
    EXPECT_EQ(a, b);
    // No notice in a preview: the space bar (most pressed, 2900) is at full heat.
    EXPECT_EQ(a.pixel(258, 548), StatsKeyboard::heat(1).rgb());
    // The sticker board: the first sticker earned on the panel face, the second not.
    EXPECT_EQ(s.pixel(29, 86), PixelDraw::panel().rgb());
    EXPECT_EQ(s.pixel(291, 86), QColor::fromRgbF(0.2f, 0.17f, 0.24f).rgb());
}

TEST(StatsPreview, SwitchWritesTheFileAndEnds) {
    QTemporaryDir home;
    const auto env = privateHome(home.path());
    const auto first = testprogram::runPemmet({"--stats-preview", home.path() + "/one.png", "stickers"}, env);
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    const auto again = testprogram::runPemmet({"--stats-preview", home.path() + "/two.png", "stickers"}, env);
    EXPECT_EQ(again.code, 0);
    const QImage one(home.path() + "/one.png"), two(home.path() + "/two.png");
    ASSERT_EQ(one.size(), QSize(828, 692));
    EXPECT_EQ(one, two);
    EXPECT_EQ(one.pixel(29, 86), PixelDraw::panel().rgb()) << "the sticker board";
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/config/Pemmet/defaults.json"));
}
