#include "gfx/PixelDraw.h"
#include "support/RunPemmet.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program with no display and a private home: every page as a picture, the same each run, and
// nothing written to the settings or data of that home.
TEST(WelcomePreview, WritesEveryPageTheSameTwiceAndTouchesNoSettings) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment env = testprogram::privateHome(home.path());

    for (const char* run : {"a", "b"}) {
        const auto outcome = testprogram::runPemmet({"--welcome-preview", home.path() + "/" + run}, env);
        ASSERT_EQ(outcome.code, 0) << outcome.err.toStdString();
    }
    for (int page = 0; page <= 6; ++page) {
        SCOPED_TRACE(page);
        const QString name = QStringLiteral("/welcome%1.png").arg(page);
        const QImage first(home.path() + "/a" + name), second(home.path() + "/b" + name);
        ASSERT_EQ(first.size(), QSize(760, 500));
        EXPECT_EQ(first, second);
        EXPECT_EQ(first.pixel(52 + 16 * page, 460), PixelDraw::gold().rgb()) << "its page dot";
        EXPECT_EQ(first.pixel(2, 2), PixelDraw::backdrop().rgb());
    }
    // Page 4 as the model not answering: LOOK AGAIN.
    EXPECT_EQ(QImage(home.path() + "/a/welcome4.png").pixel(60, 178), PixelDraw::gold().rgb());
    EXPECT_NE(QImage(home.path() + "/a/welcome0.png"), QImage(home.path() + "/a/welcome6.png"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/config/Pemmet/defaults.json"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/data/memory.json"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/data/stats.json"));
}
