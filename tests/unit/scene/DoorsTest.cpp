#include "SceneFixture.h"

#include "gfx/BlackHole.h"
#include "gfx/PixelFont.h"
#include "gfx/SpriteBook.h"
#include "services/Sound.h"

#include <cmath>

namespace {

class DoorsTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        Sound::onPlay = [this](const QString& name) { sounds << name; };
    }
    void TearDown() override {
        Sound::onPlay = nullptr;
        SceneFixture::TearDown();
    }
    // A thing standing still and weightless in the air: only the hole moves it this frame.
    Thing::Ptr thingAt(const QString& key, QPointF centre) {
        auto thing = scene->things->spawn(key, centre);
        thing->setCentre(centre);
        thing->vel = {};
        return thing;
    }
    QStringList sounds;
};

} // namespace

TEST_F(DoorsTest, WithoutADoorNothingHappensButVanishStillTakesThreeTenthsInPlace) {
    const QPointF start = scene->me->pos;
    const auto before = scene->children().size();
    scene->doors().swing(nullptr, true);
    scene->doors().emerge(*scene->me, nullptr);
    scene->doors().dismiss(nullptr, 0);
    auto ball = thingAt("ball", start + QPointF(0, 100));
    scene->doors().tug(nullptr, 1.0 / 30);
    EXPECT_EQ(ball->vel, QPointF());
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_EQ(scene->children().size(), before);

    bool ran = false;
    scene->doors().vanish(*scene->me, nullptr, true, [&] { ran = true; });
    scene->mode = ZibScene::Mode::away; // nothing else moves him meanwhile
    run(0.2);
    EXPECT_FALSE(ran);
    EXPECT_EQ(scene->me->pos.x(), start.x());
    EXPECT_NEAR(scene->me->rig->alpha, 1 - std::pow(0.2 / 0.3, 2), 1e-6);
    run(0.1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(scene->me->rig->parent(), nullptr); // removed
}

TEST_F(DoorsTest, APlainDoorIgnoresTheLiftAndABlackHoleHangsThatHigh) {
    auto plain = scene->doors().make({500, 50}, "door", 104);
    EXPECT_EQ(plain->position, QPointF(500, 50));
    EXPECT_TRUE(plain->name.isEmpty());
    EXPECT_EQ(plain->xScale, 4);
    EXPECT_EQ(plain->anchorPoint, QPointF(0.5, 0));
    run(0.3);
    EXPECT_EQ(plain->alpha, 1);

    auto hole = scene->doors().make({900, 50}, "blackhole", 104);
    EXPECT_EQ(hole->position, QPointF(900, 154));
    EXPECT_EQ(hole->name, "blackhole");
    EXPECT_EQ(hole->size, QSizeF(170, 170));
    EXPECT_EQ(sounds, QStringList({"door", "portal"}));

    // Specks stream in, one every 0.09 s.
    auto specks = [&] {
        int n = 0;
        for (const auto& child : hole->parent()->children())
            if (auto s = std::dynamic_pointer_cast<kit::SpriteNode>(child); s && s->size == QSizeF(3, 3)) ++n;
        return n;
    };
    run(0.5);
    EXPECT_GE(specks(), 4);
    EXPECT_LE(specks(), 6);
}

TEST_F(DoorsTest, ThePullReachesJustShortOf280AndFlingsFrom30) {
    auto hole = scene->doors().make({900, 400}, "blackhole", 0);
    const QPointF h = hole->position;
    const double dt = 1.0 / 30;
    scene->now = 50;

    auto edge = thingAt("ball", h + QPointF(280, 0));     // round: its centre is its position
    auto inside = thingAt("ball", h + QPointF(0, -200));  // below the hole
    auto flung = thingAt("biscuit", h + QPointF(29, 0));  // centre half its height above the foot
    auto fixed = thingAt("portal_a", h + QPointF(50, 0)); // mass 0
    auto heavy = thingAt("plant", h + QPointF(-50, 0));   // mass 2
    scene->doors().tug(hole, dt);

    EXPECT_EQ(edge->vel, QPointF());
    EXPECT_EQ(fixed->vel, QPointF());
    EXPECT_EQ(heavy->vel, QPointF());

    // Pulled up toward the hole with a swirl at right angles and most of gravity cancelled.
    const double a = 2600 * dt * (1 - 200.0 / 280);
    EXPECT_NEAR(inside->vel.x(), -0.5 * a, 1e-9);
    EXPECT_NEAR(inside->vel.y(), a + 1440 * dt, 1e-9);
    EXPECT_FALSE(inside->resting);

    EXPECT_NEAR(std::hypot(flung->vel.x(), flung->vel.y()), 620, 1e-9);
    const double theta = std::atan2(flung->vel.y(), flung->vel.x());
    EXPECT_GE(theta, 0.25);
    EXPECT_LT(theta, 0.25 + 2.641592653589793);
    EXPECT_DOUBLE_EQ(flung->quietUntil, 51.6);
    EXPECT_TRUE(sounds.contains("pop"));

    // Quiet for 1.6 s: brought back to the middle it is left alone, then flung again.
    const QPointF fling = flung->vel;
    flung->setCentre(h + QPointF(10, 0));
    scene->now = 51.6;
    scene->doors().tug(hole, dt);
    EXPECT_EQ(flung->vel, fling);
    scene->now = 51.61;
    scene->doors().tug(hole, dt);
    EXPECT_NE(flung->vel, fling);
    EXPECT_NEAR(std::hypot(flung->vel.x(), flung->vel.y()), 620, 1e-9);

    // Held things are left alone too.
    auto held = thingAt("ball", h + QPointF(0, -100));
    held->held = true;
    scene->doors().tug(hole, dt);
    EXPECT_EQ(held->vel, QPointF());
}

TEST_F(DoorsTest, APulseDuringTheOpeningReplacesIt) {
    auto hole = scene->doors().make({900, 400}, "blackhole", 0);
    run(0.1);
    EXPECT_TRUE(hole->hasAction(BlackHole::sizeKey));
    scene->doors().swing(hole, true);
    // The pulse alone lasts 0.23 s and ends at scale 1; the opening would still be overshooting.
    run(0.3);
    EXPECT_FALSE(hole->hasAction(BlackHole::sizeKey));
    EXPECT_DOUBLE_EQ(hole->xScale, 1);
}

TEST_F(DoorsTest, VanishingIntoABlackHoleArcsAndNeverScalesBelowAFiftieth) {
    auto hole = scene->doors().make({scene->me->pos.x() + 200, scene->me->pos.y()}, "blackhole", 104);
    const QPointF start = scene->me->pos;
    const QPointF target(hole->position.x(), hole->position.y() - 30);
    bool ran = false;
    scene->doors().vanish(*scene->me, hole, false, [&] { ran = true; });
    scene->mode = ZibScene::Mode::away;
    double lowest = 1;
    bool checkedMiddle = false;
    for (int i = 0; i < 30 && !ran; ++i) {
        run(1.0 / 30);
        const auto& squash = *scene->me->rig->squash;
        lowest = std::min({lowest, squash.xScale, squash.yScale});
        if (!checkedMiddle && std::abs(scene->me->pos.x() - (start.x() + target.x()) / 2) < 4) {
            // Half way along: 46 points above the straight line.
            const double t = (scene->me->pos.x() - start.x()) / (target.x() - start.x());
            EXPECT_NEAR(scene->me->pos.y(),
                        start.y() + (target.y() - start.y()) * t + 46 * std::sin(M_PI * t), 1e-6);
            checkedMiddle = true;
        }
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(checkedMiddle);
    EXPECT_DOUBLE_EQ(lowest, 0.02);
    EXPECT_EQ(scene->me->pos, target);
    EXPECT_NEAR(scene->me->rig->zRotation, 9, 1e-9);
    EXPECT_NE(scene->me->rig->parent(), nullptr); // not removed

    scene->doors().emerge(*scene->me, hole);
    EXPECT_DOUBLE_EQ(scene->me->rig->squash->xScale, 0.05);
    run(0.5);
    EXPECT_DOUBLE_EQ(scene->me->rig->squash->xScale, 1);
}

TEST_F(DoorsTest, DismissClosesAndRemovesEitherDoor) {
    auto plain = scene->doors().make({500, 50}, "", 0);
    auto hole = scene->doors().make({900, 300}, "blackhole", 0);
    hole->run(kit::Action::repeatForever(kit::Action::wait(1)), "knocking");
    run(0.7);
    sounds.clear();
    scene->doors().dismiss(plain, 1);
    scene->doors().dismiss(hole, 1);
    EXPECT_FALSE(hole->hasAction("knocking"));
    run(0.9);
    EXPECT_TRUE(sounds.isEmpty());
    run(0.2);
    EXPECT_EQ(sounds, QStringList({"door", "portal"}));
    EXPECT_EQ(plain->texture, SpriteBook::shared().texture("door"));
    run(1.0);
    EXPECT_EQ(plain->parent(), nullptr);
    EXPECT_EQ(hole->parent(), nullptr);
}

TEST_F(DoorsTest, TheButtonTheBulletAndThePuff) {
    auto button = Doors::floatingButton("LET IN", QColor(120, 200, 90));
    EXPECT_EQ(button->size, QSizeF(std::ceil(PixelFont::width("LET IN", 2)) + 26, 30));
    EXPECT_EQ(button->zPosition, 70);

    bool hit = false;
    scene->doors().bullet({100, 100}, {300, 100}, [&] { hit = true; });
    run(0.05);
    EXPECT_FALSE(hit);
    run(0.1);
    EXPECT_TRUE(hit);
    EXPECT_TRUE(sounds.contains("bang"));

    scene->doors().floatPixelAt("coin", {400, 200});
    auto puff = std::dynamic_pointer_cast<kit::SpriteNode>(scene->children().front()->children().back());
    ASSERT_TRUE(puff);
    EXPECT_EQ(puff->position, QPointF(400, 240));
    EXPECT_EQ(puff->xScale, 3);
    run(0.8);
    EXPECT_EQ(puff->parent(), nullptr);
}
