#include "tools/ContactSheet.h"

#include "gfx/PixelRig.h"
#include "scene/ZibScene.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "support/RunPemmet.h"
#include "support/SpritePixels.h"
#include "tools/Lab.h"
#include "world/Critter.h"

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using ContactSheet::Geometry;

TEST(ContactSheet, ArgumentsAskForASheetOrTheList) {
    EXPECT_FALSE(ContactSheet::parse({}));
    EXPECT_FALSE(ContactSheet::parse({"cat"})) << "a name alone lists";
    EXPECT_FALSE(ContactSheet::parse({"list", "out.png"}));

    const auto plain = ContactSheet::parse({"cat", "out.png"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scenario, "cat");
    EXPECT_EQ(plain->path, "out.png");
    EXPECT_EQ(plain->seconds, 12);
    EXPECT_EQ(plain->frames, 9);
    EXPECT_FALSE(plain->crop);

    const auto odd = ContactSheet::parse({"cat", "out.png", "soon", "2.5", "1,2,3"});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->seconds, 12) << "not a number";
    EXPECT_EQ(odd->frames, 9) << "not a whole number";
    EXPECT_FALSE(odd->crop) << "three numbers: the whole screen";

    const auto cropped = ContactSheet::parse({"cat", "out.png", "4", "6", "10,,20,x,640,360"});
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->seconds, 4);
    EXPECT_EQ(cropped->frames, 6);
    EXPECT_EQ(cropped->crop, QRectF(10, 20, 640, 360)) << "empty and unreadable pieces dropped";
}

TEST(ContactSheet, GridGeometry) {
    const QRectF screen(0, 0, 1280, 720);
    const struct {
        int requested, captured;
        QRectF crop;
        int columns, rows;
        QSizeF cell;
        QSize sheet;
    } cases[] = {
        {1, 1, screen, 2, 1, {720, 405}, {1440, 405}},
        {9, 9, screen, 3, 3, {560, 315}, {1680, 945}},
        {4, 4, QRectF(0, 0, 640, 360), 2, 2, {720, 405}, {1440, 810}},
        {5, 4, QRectF(100, 100, 400, 400), 3, 2, {560, 560}, {1680, 1120}},
        {9, 7, screen, 3, 3, {560, 315}, {1680, 945}},
        {0, 0, screen, 2, 0, {720, 405}, {1440, 0}},
    };
    for (const auto& c : cases) {
        const Geometry g = ContactSheet::geometry(c.requested, c.captured, c.crop);
        EXPECT_EQ(g.columns, c.columns) << c.requested;
        EXPECT_EQ(g.rows, c.rows) << c.requested;
        EXPECT_EQ(g.cell, c.cell) << c.requested;
        EXPECT_EQ(g.sheet, c.sheet) << c.requested;
    }
}

// Frames coloured by their index land in their cells, cropped and scaled, each with its caption box
// and border.
TEST(ContactSheet, FramesFillTheirCellsWithCaptions) {
    std::vector<ContactSheet::Frame> frames;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
        image.fill(colours[i]);
        // The crop's top-left corner (x 0, y 360 up from the bottom) is marked white.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                image.setPixelColor(x, y, Qt::white);
        frames.push_back({image, i * 1.5});
    }
    const QImage sheet = ContactSheet::draw(frames, 4, QRectF(0, 360, 640, 360));
    ASSERT_EQ(sheet.size(), QSize(1440, 810));
    // Cell i at ((i % 2) * 720, (i / 2) * 405): its middle shows frame i, the marked corner scaled by
    // 720 / 640 lies under the caption box.
    const QPoint middles[] = {{360, 202}, {1080, 202}, {360, 607}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sheet.pixelColor(middles[i]), colours[i]) << i;
        const QPoint cell((i % 2) * 720, (i / 2) * 405);
        EXPECT_EQ(sheet.pixelColor(cell + QPoint(40, 30)), Qt::white)
            << "the crop's corner, below the caption";
        const QColor box = sheet.pixelColor(cell + QPoint(70, 20));
        EXPECT_NEAR(box.red(), 255 * 0.4, 2) << "white under black at 0.6";
        EXPECT_EQ(sheet.pixelColor(cell + QPoint(80, 20)), Qt::white) << "beside the box";
        // The caption is white text inside the box.
        int lit = 0;
        for (int y = 3; y < 20; ++y)
            for (int x = 8; x < 60; ++x)
                lit += sheet.pixelColor(cell + QPoint(x, y)).lightness() > 200;
        EXPECT_GT(lit, 20) << i;
        // The border darkens the cell's first column.
        EXPECT_LT(sheet.pixelColor(cell + QPoint(0, 200)).value(), colours[i].value()) << i;
    }
    EXPECT_EQ(sheet.pixelColor(1080, 607).alpha(), 0) << "the fourth cell stays empty";
}

TEST(ContactSheet, ShootsTheRealSceneFromTheCommandLine) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("TMPDIR", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString file = home.path() + "/sheet.png";
    const auto run = testprogram::runPemmet({"--shoot", "baz", file, "3", "4", "0,0,640,360"}, env);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, ("saved 4 frames of \"baz\" to " + file + "\n").toUtf8());
    const QImage sheet(file);
    EXPECT_EQ(sheet.size(), QSize(1440, 810));
    // The pretend screen's bottom strip is in every cell's bottom rows: its colour is (0.14, 0.11, 0.17).
    EXPECT_EQ(QColor(sheet.pixel(360, 400)).name(), QColor::fromRgbF(0.14f, 0.11f, 0.17f).name());
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/config/Pemmet/defaults.json"))
        << "no user settings written";

    const auto list = testprogram::runPemmet({"--shoot", "cat"}, env);
    EXPECT_EQ(list.code, 0);
    const QStringList lines = QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0], "cat         The cat wanders in");
    EXPECT_EQ(lines[21], "sizes       Everyone and everything side by side");

    const auto unknown =
        testprogram::runPemmet({"--shoot", "Cat", home.path() + "/still.png", "0", "1"}, env);
    EXPECT_EQ(unknown.code, 0);
    EXPECT_TRUE(unknown.err.contains("No scenario called Cat. Try: cat, magpie,"));
    EXPECT_EQ(QImage(home.path() + "/still.png").size(), QSize(1440, 405)) << "the undisturbed scene";
}

// Every lab scenario shot as the contact sheet shoots it, a frame each half second: in every frame where
// the scene has him visible, his body's pixels are in the picture where his body is. After a trip he is
// checked in frames after he came home.
TEST(ContactSheet, HeIsDrawnWholeWhereverTheSceneShowsHimInEveryScenario) {
    for (const Lab::Scenario& scenario : Lab::scenarios()) {
        const QString name = QString::fromLatin1(scenario.name);
        Random::shared().seed(7);
        Achievements::reloadShared();
        const bool trip = name.startsWith(QLatin1String("leave"));
        int checked = 0, homeFrames = 0;
        {
            ContactSheet::Reel reel(name, [](ZibScene& scene) {
                // One fixed afternoon in December, whatever the wall clock says.
                scene.localClock = [] { return QDateTime(QDate(2026, 12, 17), QTime(14, 0)); };
            });
            ZibScene& scene = reel.scene();
            bool wasAway = false;
            const double seconds = trip ? 20 : 12;
            for (double t = 0; t <= seconds; t += 0.5) {
                reel.advance(0.5);
                wasAway = wasAway || scene.mode == ZibScene::Mode::away;
                const QImage picture = reel.capture();
                const auto owed = scene.mode == ZibScene::Mode::away
                                      ? std::nullopt
                                      : spritepixels::owed(*scene.me->rig->body, picture.size());
                if (!owed) continue;
                ++checked;
                homeFrames += wasAway;
                const int drawn = spritepixels::shown(picture, *owed);
                EXPECT_GE(drawn, 0.6 * owed->pixels)
                    << name.toStdString() << " at " << t << " s: " << drawn << " of his " << owed->pixels
                    << " body pixels at " << owed->box.x() << "," << owed->box.y() << " (mode "
                    << int(scene.mode) << ")";
            }
        }
        Lab::end();
        Lab::host = nullptr;
        Lab::asDeveloper = false;
        EXPECT_GT(checked, 0) << name.toStdString() << ": he was never in view";
        if (trip) {
            EXPECT_GE(homeFrames, 4) << name.toStdString() << ": too few frames after he came home";
        }
    }
    Achievements::reloadShared();
}
