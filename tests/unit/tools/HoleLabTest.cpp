#include "tools/HoleLab.h"

#include "support/RunPemmet.h"
#include "support/SpritePixels.h"

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A bench set up and stepped at 60 frames a second on its own clock.
struct Bench {
    std::shared_ptr<HoleLabScene> scene = std::make_shared<HoleLabScene>();
    double clock = 0;
    Bench() { scene->setUp(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock += 1.0 / 60;
            scene->frame(clock);
        }
    }
};

} // namespace

TEST(HoleLabTest, TheSnapshotIsTheSamePictureEveryRun) {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("LAB_AT");
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png");
    ASSERT_EQ(testprogram::runPemmet({"--hole-lab", a}, env).code, 0);
    ASSERT_EQ(testprogram::runPemmet({"--hole-lab", b}, env).code, 0);
    const QImage first(a), second(b);
    ASSERT_EQ(first.size(), QSize(960, 600));
    EXPECT_EQ(first, second);
    // At 4.2 s the knocks are on (step 1 runs from 1.8 s to 4.4 s): the portal is showing.
    EXPECT_EQ(first, HoleLab::snapshot(4.2).convertToFormat(first.format()));
    EXPECT_NE(first, HoleLab::snapshot(1.0).convertToFormat(first.format()));
}

TEST(HoleLabTest, TheDelayComesFromLabAt) {
    struct Case {
        const char* value;
        double seconds;
    };
    for (const Case& c : {Case{nullptr, 4.2}, Case{"1.5", 1.5}, Case{"soon", 4.2}, Case{"", 4.2}}) {
        if (c.value)
            qputenv("LAB_AT", c.value);
        else
            qunsetenv("LAB_AT");
        EXPECT_DOUBLE_EQ(HoleLab::snapshotDelay(), c.seconds) << (c.value ? c.value : "(unset)");
    }
    qunsetenv("LAB_AT");
}

TEST(HoleLabTest, TheStepsAndTheirButtons) {
    Bench bench;
    auto& s = *bench.scene;
    ASSERT_EQ(s.steps.size(), 8u);
    QStringList captions;
    for (const auto& step : s.steps)
        captions << step.caption;
    EXPECT_EQ(captions,
              QStringList({"A HOLE OPENS", "SOMETHING KNOCKS", "HE COMES THROUGH", "HE HAS A LOOK ROUND",
                           "IT PULLS THINGS IN", "HE LEAPS BACK IN", "IT CLOSES", ""}));
    // PLAY ALL and one per named step but WANDER.
    EXPECT_EQ(s.buttons.size(), 7u);
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.caption->text, "A HOLE OPENS");

    // The first frame moves time by 1/60 s; a stall by at most 0.05 s.
    s.frame(100);
    EXPECT_DOUBLE_EQ(s.now, 1.0 / 60);
    s.frame(103);
    EXPECT_DOUBLE_EQ(s.now, 1.0 / 60 + 0.05);

    // A step button plays its step once, then the caption empties.
    s.mouseDown(s.buttons[6].node->position + QPointF(5, 5)); // CLOSE
    EXPECT_EQ(s.step, 6);
    EXPECT_FALSE(s.looping);
    for (int i = 0; i < 120; ++i)
        s.frame(103 + (i + 1) / 60.0);
    EXPECT_EQ(s.step, -1);
    EXPECT_TRUE(s.caption->text.isEmpty());
}

TEST(HoleLabTest, ThrownThingsArePulledSwallowedAndSpatOut) {
    Bench bench;
    auto& s = *bench.scene;
    s.looping = false;
    s.hole->hidden = false;
    s.hole->setScale(1);

    // A thing at the very centre is pulled with r = 1 and swallowed in the same frame.
    s.toss(s.holeAt);
    bench.frames(1);
    ASSERT_TRUE(s.loose.back().held);
    EXPECT_EQ(s.loose.back().node->alpha, 0);

    // With the hole hidden it pops out at once, at the hole, without a shockwave.
    s.hole->hidden = true;
    const auto before = s.children().size();
    bench.frames(1);
    EXPECT_FALSE(s.loose.back().held);
    EXPECT_EQ(s.children().size(), before);
    EXPECT_NEAR(std::hypot(s.loose.back().vel.x(), s.loose.back().vel.y()), 560, 900.0 / 60 + 1);

    // Hidden hole: plain gravity, no pull.
    s.toss({100, 400});
    const QPointF v0 = s.loose.back().vel;
    bench.frames(1);
    EXPECT_NEAR(s.loose.back().vel.x(), v0.x(), 1e-9);
    EXPECT_NEAR(s.loose.back().vel.y(), v0.y() - 900.0 / 60, 1e-9);

    // At most sixteen: the seventeenth throw removes the oldest, swallowed or not.
    auto oldest = s.loose.front().node;
    for (int i = 0; i < 15; ++i)
        s.toss({100, 400});
    EXPECT_EQ(s.loose.size(), 16u);
    EXPECT_EQ(oldest->parent(), nullptr);
}

TEST(HoleLabTest, TheLeapStepFromAwayStartsAtTheStandingSpot) {
    Bench bench;
    auto& s = *bench.scene;
    s.looping = false;
    s.begin(5);
    EXPECT_FALSE(s.rig->hidden);
    EXPECT_EQ(s.rig->position, QPointF(s.holeAt.x() - 190, s.floor));
    bench.frames(1);
    EXPECT_TRUE(std::holds_alternative<HoleLabScene::Busy>(s.zib)); // leaping at once
    bench.frames(50);
    EXPECT_TRUE(std::holds_alternative<HoleLabScene::Away>(s.zib));
    EXPECT_TRUE(s.rig->hidden);
}

TEST(HoleLabTest, TheOlderSpriteTurnsOnTheLeft) {
    // The sheet's "blackhole" (20 x 20 pixels) at six times its size, centred at (0.17 x 960, 96 + 62)
    // in scene points, y up: image row 600 - 158 = 442. Each sheet pixel is a 6 x 6 block.
    const QPointF centre(0.17 * 960, 600 - 158);
    // The image point of the middle of a sheet pixel, turned by the sprite's quarter turns so far
    // (clockwise on screen: (dx, dy) becomes (-dy, dx) in image axes).
    const auto at = [&](int col, int row, int quarterTurns) {
        QPointF d((col - 10 + 0.5) * 6, (row - 10 + 0.5) * 6);
        for (int i = 0; i < quarterTurns; ++i)
            d = QPointF(-d.y(), d.x());
        return (centre + d).toPoint();
    };
    struct Pixel {
        int col, row;
        QRgb colour;
        const char* what;
    };
    const QRgb wallpaper = QColor::fromRgbF(0.36, 0.47, 0.62).rgb();
    const Pixel pixels[] = {{10, 10, 0x1E1B26, "the dark middle"}, {5, 9, 0xFFF3B0, "its bright rim"},
                            {0, 9, 0x2A1F2B, "the outline"},       {1, 7, 0xFF8FA3, "a pink arm"},
                            {8, 15, 0x8E5BD0, "a purple arm"},     {0, 0, wallpaper, "a clear corner"}};
    // 0.8 s is a quarter of its 3.2 s turn.
    for (const auto& [seconds, turns] : {std::pair{1.0 / 60, 0}, std::pair{0.8, 1}}) {
        const QImage image = HoleLab::snapshot(seconds);
        for (const Pixel& p : pixels) {
            const QPoint point = at(p.col, p.row, turns);
            EXPECT_EQ(image.pixel(point) & 0xFFFFFF, p.colour & 0xFFFFFF)
                << p.what << " after " << seconds << " s at " << point.x() << "," << point.y();
        }
    }
}

namespace {

// Pixels in `area` of the picture that `is` accepts.
int count(const QImage& image, const QRect& area, const std::function<bool(QColor)>& is) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += is(image.pixelColor(x, y));
    return n;
}

bool whiteText(QColor c) {
    return c.red() > 230 && c.green() > 230 && c.blue() > 230;
}
bool gold(QColor c) { // the caption and the buttons, (1, 0.82, 0.3)
    return std::abs(c.red() - 255) <= 6 && std::abs(c.green() - 209) <= 6 && std::abs(c.blue() - 77) <= 8;
}
bool purple(QColor c) { // the portal's swirl; its dark halo is a grey blue
    return c.red() > c.green() + 40 && c.blue() > c.green() + 40;
}

} // namespace

// The picture holds what the bench runs: the labels, the step's caption, the buttons, the hint, the new
// portal's swirl, and at their times the pet and the things thrown at the hole, whatever angle the old
// sprite has turned to.
TEST(HoleLabTest, ThePictureShowsWhatTheBenchRuns) {
    const QImage knocking = HoleLab::snapshot(4.2); // the knocks, the old sprite turned 1.3 times
    // Labels at their points (y up from the bottom of the 600-point picture).
    EXPECT_GT(count(knocking, QRect(133, 600 - 246 - 10, 60, 18), whiteText), 20) << "NOW";
    EXPECT_GT(count(knocking, QRect(574, 34 - 10, 120, 18), whiteText), 40) << "PROPOSED";
    EXPECT_GT(count(knocking, QRect(330, 74 - 14, 300, 24), gold), 80) << "SOMETHING KNOCKS";
    EXPECT_GT(count(knocking, QRect(640, 566 - 8, 300, 14), whiteText), 60) << "the hint";
    // Buttons from x 26 along the bottom (rows 546 to 578): PLAY ALL's fill, and the six after it.
    EXPECT_TRUE(gold(knocking.pixelColor(30, 560))) << "PLAY ALL";
    EXPECT_GT(count(knocking, QRect(26, 548, 560, 28), gold), 7 * 500) << "the seven buttons";
    // The swirl of the portal around its centre (0.66 x 960, 96 + 160).
    EXPECT_GT(count(knocking, QRect(634 - 110, 344 - 60, 220, 120), purple), 800) << "the portal's disc";

    // He has a look round (from 6.6 s), then the things fly at the hole (from 10 s).
    const auto wandering = HoleLab::played(7.5);
    ASSERT_TRUE(std::holds_alternative<HoleLabScene::Walking>(wandering->zib));
    EXPECT_TRUE(spritepixels::drawn(HoleLab::picture(*wandering), *wandering->rig->body)) << "his body";
    const auto throwing = HoleLab::played(10.3);
    ASSERT_FALSE(throwing->loose.empty());
    EXPECT_TRUE(spritepixels::drawn(HoleLab::picture(*throwing), *throwing->loose.front().node))
        << "the first thing thrown";
}

TEST(HoleLabTest, AClickThrowsAThingThatIsDrawn) {
    Bench bench;
    auto& s = *bench.scene;
    s.looping = false;
    s.begin(3); // WANDER: the hole stays hidden until the click
    const size_t before = s.loose.size();
    s.mouseDown({200, 400});
    ASSERT_EQ(s.loose.size(), before + 1);
    EXPECT_FALSE(s.hole->hidden) << "a click opens the hole";
    bench.frames(6);
    EXPECT_TRUE(spritepixels::drawn(HoleLab::picture(s), *s.loose.back().node)) << "the thing thrown";
}
