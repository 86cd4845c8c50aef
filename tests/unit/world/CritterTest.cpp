#include "world/Critter.h"
#include "kit/Scene.h"
#include "services/Random.h"
#include "world/Rival.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CritterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Random::shared().seed(7);
        world.setScreens({{QRectF(0, 0, 1920, 1080), 30}});
        critter.world = &world;
    }
    // Advances the scene's actions in frames of 1/60 s for `seconds`.
    void run(double seconds) {
        for (int i = 0; i < std::lround(seconds * 60); ++i)
            scene->evaluateActions(1.0 / 60);
    }
    kit::Scene::Ptr scene = kit::Scene::make(QSizeF(1920, 1080));
    World world;
    Critter critter{PixelLook::main(), *scene, 30};
};

} // namespace

TEST_F(CritterFixture, FallLandsOnTheHighestLedgeCrossed) {
    world.platforms = {{500, 0, 800, 1, 0, "A"}, {520, 0, 800, 2, 0, "B"}, {400, 0, 800, 3, 0, "C"}};
    critter.pos = {300, 530};
    critter.vel = {0, -3000}; // crosses 520 and 500 in one 1/60 s step
    auto landed = critter.fly(1.0 / 60, world, true);
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->id, 2);
    EXPECT_EQ(critter.pos.y(), 520);

    critter.ignoring = 2;
    critter.pos = {300, 530};
    critter.vel = {0, -3000};
    landed = critter.fly(1.0 / 60, world, true);
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->id, 1);

    critter.pos = {300, 530};
    critter.vel = {0, -3000};
    landed = critter.fly(1.0 / 60, world, false); // floors only: still falling
    EXPECT_FALSE(landed);
}

TEST_F(CritterFixture, LedgeEdgeCases) {
    world.platforms = {{500, 0, 800, 1, 0, "A"}};
    // Landing exactly on the ledge's height counts; starting on it does not.
    critter.pos = {300, 510};
    critter.vel = {0, -600 + 1800.0 / 60}; // after gravity: -600, a step of exactly 10 points
    auto landed = critter.fly(1.0 / 60, world, true);
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->id, 1);
    critter.pos = {300, 500};
    critter.vel = {0, 0};
    EXPECT_FALSE(critter.fly(1.0 / 60, world, true));
}

TEST_F(CritterFixture, FloorIsLookedUpAtTheOldHeight) {
    // A display stacked below the first: falling across the seam lands on the upper display's floor.
    world.setScreens({{QRectF(0, 500, 1000, 500), 520}, {QRectF(0, 0, 1000, 500), 10}});
    critter.pos = {300, 530};
    critter.vel = {0, -3000};
    const auto landed = critter.fly(1.0 / 60, world, true);
    ASSERT_TRUE(landed);
    EXPECT_FALSE(landed->id);
    EXPECT_EQ(critter.pos.y(), 520);
}

TEST_F(CritterFixture, WallsAndCeiling) {
    critter.pos = {40, 1000};
    critter.vel = {-1200, 3000};
    critter.fly(1.0 / 60, world, true);
    EXPECT_EQ(critter.pos.x(), 30);
    EXPECT_NEAR(critter.vel.x(), 720, 1e-9);
    EXPECT_EQ(critter.pos.y(), 1080 - 70);
    EXPECT_NEAR(critter.vel.y(), -(3000 - 30) * 0.5, 1e-9);
}

TEST_F(CritterFixture, ShoutingRules) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"WHO MOVED MY WINDOW?", true}, {"OI!", true}, {"Oi!", false}, {"12:30!!", false}, {"", false}};
    for (const auto& [text, shout] : cases) {
        critter.say(text, 0);
        auto shape = std::dynamic_pointer_cast<kit::ShapeNode>(critter.bubble->children()[1]);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->fillColour == QColor::fromRgbF(1, 0.9, 0.3), shout) << text.toStdString();
    }
}

TEST_F(CritterFixture, BubbleLifetimeFollowsTheTextLength) {
    for (const auto& [text, total] : std::vector<std::pair<QString, double>>{
             {"", 0.1 + 1.6 + 0.25}, {QString(40, 'a'), 0.1 + 3.2 + 0.25}}) {
        critter.say(text, 10);
        EXPECT_DOUBLE_EQ(critter.rig->talkUntil, 11.6);
        const auto node = critter.bubble;
        run(total - 0.05);
        EXPECT_EQ(critter.bubble, node);
        run(0.1);
        EXPECT_FALSE(critter.bubble);
        EXPECT_FALSE(node->parent());
    }
}

TEST_F(CritterFixture, NewBubbleReplacesTheOld) {
    critter.say("one", 0);
    const auto first = critter.bubble;
    critter.say("two", 0);
    EXPECT_FALSE(first->parent());
    run(1.9); // the second lives 2.07 s; the first must not clear it on the way
    EXPECT_TRUE(critter.bubble);
}

TEST_F(CritterFixture, BubbleStaysOnScreen) {
    critter.say("hello there", 0);
    const QSizeF size = critter.bubbleSize;
    critter.pos = {2, 100};
    critter.sync(30, false);
    EXPECT_DOUBLE_EQ(critter.bubble->position.x(), 8 + size.width() / 2);
    critter.pos = {900, 1070};
    critter.sync(30, false);
    EXPECT_DOUBLE_EQ(critter.bubble->position.y(), 1080 - size.height() / 2 - 30);
}

TEST_F(CritterFixture, LiftBubbleAboveAnother) {
    critter.say("hello", 0);
    critter.pos = {500, 100};
    critter.sync(30, false);
    const QRectF other = *critter.bubbleRect();
    Critter second(PixelLook::rival(), *scene, 10);
    second.world = &world;
    second.say("me too", 0);
    second.pos = {520, 100};
    second.sync(30, false);
    second.liftBubble(other);
    EXPECT_DOUBLE_EQ(second.bubble->position.y(), other.bottom() + second.bubbleSize.height() / 2 + 18);
    EXPECT_FALSE(second.bubbleRect()->intersects(other));
}

TEST_F(CritterFixture, SyncSnapsToHalfPointsAndShadowFades) {
    critter.pos = {100.26, 530.74};
    critter.sync(30, false);
    EXPECT_EQ(critter.rig->position, QPointF(100.5, 530.5));
    EXPECT_EQ(critter.shadow->position, QPointF(100.26, 32));
    EXPECT_NEAR(critter.shadow->xScale, 0.35, 1e-9); // 500 points up: the smallest shadow
    EXPECT_NEAR(critter.shadow->alpha, 0.24 * 0.3, 1e-9);
}

TEST(Rival, WalksHopsAndLands) {
    Random::shared().seed(3);
    auto scene = kit::Scene::make(QSizeF(2000, 1080));
    World world;
    world.setScreens({{QRectF(0, 0, 1000, 1080), 30}, {QRectF(1000, 0, 1000, 1080), 70}});
    Rival baz(*scene, world, true);
    EXPECT_EQ(baz.actor.pos, QPointF(-40, 30));
    EXPECT_GE(baz.target, 140);
    EXPECT_LE(baz.target, 420);
    EXPECT_EQ(baz.exitX, -70);

    // Within one step of the target: snaps onto it, never past.
    baz.actor.pos = {baz.target - 1, 30};
    baz.update(1.0 / 30, 1, world, {}, false);
    EXPECT_EQ(baz.actor.pos.x(), baz.target);
    EXPECT_EQ(baz.mode, Rival::Mode::idle);

    // Onto a floor 40 higher: hops at sqrt(80 * 3600).
    baz.mode = Rival::Mode::leaving;
    baz.target = 1500;
    baz.actor.pos = {999, 30};
    baz.update(1.0 / 30, 2, world, {}, false);
    EXPECT_EQ(baz.mode, Rival::Mode::air);
    EXPECT_NEAR(baz.actor.vel.y(), std::sqrt(80.0 * 3600), 1e-9);
    EXPECT_TRUE(baz.resumeLeaving);
    for (int i = 0; i < 120 && baz.mode == Rival::Mode::air; ++i)
        baz.update(1.0 / 60, 2 + i / 60.0, world, {}, false);
    EXPECT_EQ(baz.mode, Rival::Mode::leaving);
    EXPECT_EQ(baz.actor.pos.y(), 70);

    // A floor 3 higher is walked onto; a lower one is dropped to without upward speed.
    world.setScreens({{QRectF(0, 0, 1000, 1080), 30}, {QRectF(1000, 0, 1000, 1080), 33}});
    baz.mode = Rival::Mode::walk;
    baz.actor.pos = {999, 30};
    baz.update(1.0 / 30, 5, world, {}, false);
    EXPECT_EQ(baz.mode, Rival::Mode::walk);
    baz.target = 100;
    baz.actor.pos = {1001, 70};
    baz.update(1.0 / 30, 5, world, {}, false);
    EXPECT_EQ(baz.mode, Rival::Mode::air);
    EXPECT_EQ(baz.actor.vel.y(), 0);
}

TEST(Rival, BoundedByTheWorldAsItIsNow) {
    // Launched on a 1000-wide desktop; a second display then widens the world to 2000.
    auto scene = kit::Scene::make(QSizeF(1000, 1080));
    World world;
    world.setScreens({{QRectF(0, 0, 1000, 1080), 30}});
    Rival guest(*scene, world, false);
    world.setScreens({{QRectF(0, 0, 1000, 1080), 30}, {QRectF(1000, 0, 1000, 1080), 30}});
    guest.mode = Rival::Mode::air;
    guest.actor.pos = {1500, 600};
    guest.actor.vel = {0, 0};
    guest.update(1.0 / 60, 1, world, {}, false);
    EXPECT_EQ(guest.actor.pos.x(), 1500);
    guest.actor.pos = {1990, 600};
    guest.update(1.0 / 60, 1, world, {}, false);
    EXPECT_EQ(guest.actor.pos.x(), 2000 - 30);
}

TEST(Rival, ThrownLandingBouncesOnlyWhenFast) {
    auto scene = kit::Scene::make(QSizeF(1000, 1080));
    World world;
    world.setScreens({{QRectF(0, 0, 1000, 1080), 30}});
    for (const auto& [speed, bounces] : std::vector<std::pair<double, bool>>{{-349, false}, {-351, true}}) {
        Rival baz(*scene, world, true);
        int landed = 0;
        baz.onLanded = [&] { ++landed; };
        baz.mode = Rival::Mode::air;
        baz.thrown = true;
        baz.actor.pos = {500, 30.0001};
        // One small step whose gravity adds almost nothing: lands at about `speed`.
        baz.actor.vel = {0, speed + 1800 * 1e-6};
        baz.update(1e-6, 0, world, {}, false);
        EXPECT_EQ(baz.mode == Rival::Mode::air, bounces) << speed;
        EXPECT_EQ(landed, bounces ? 0 : 1) << speed;
    }
}
