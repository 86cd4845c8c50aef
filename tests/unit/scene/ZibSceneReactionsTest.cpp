#include "SceneFixture.h"

#include "services/Achievements.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <set>

namespace {

class Reactions : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->typing.lastTyped = scene->now; // no nap
        scene->me->pos = {960, 30};
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 1000; // he does nothing of his own accord
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        auto& d = scene->memory->data;
        d.hunger = d.boredom = 50;
        d.mood = 0;
    }
    void until(ZibScene::Mode mode, double limit = 6) {
        for (int i = 0; i < limit * 30 && scene->mode != mode; ++i)
            run(1.0 / 30);
    }
    Thing::Ptr put(const QString& key, QPointF at) {
        auto t = scene->things->spawn(key, at);
        t->resting = true;
        return t;
    }
};

} // namespace

TEST_F(Reactions, ABombBlackensAndKnocksHimOutThenHeSpeaks) {
    // His body centre is (960, 60): 279 away he is blown up, 280 away nothing happens.
    scene->things->explode({960 + 280, 60});
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    EXPECT_EQ(scene->sootUntil, 0);

    // The user holds a ball meanwhile: it stays in the hand.
    auto ball = scene->things->spawn("ball", {200, 500});
    ball->held = true;
    scene->pointer.held = ZibScene::Held::thing;
    scene->pointer.heldThing = ball;
    auto bomb = scene->things->spawn("bomb", {960 - 279, 30});
    bomb->fuse = scene->now;
    bomb->node->position.setY(bomb->node->position.y() + 30 - bomb->centre().y() +
                              30); // its centre level with his
    run(1.0 / 30);
    EXPECT_TRUE(bomb->gone);
    EXPECT_EQ(scene->pointer.held, ZibScene::Held::thing);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_TRUE(scene->reactions.koPending && scene->locomotion.thrown);
    EXPECT_GT(scene->me->vel.x(), 0);
    EXPECT_NEAR(scene->memory->data.mood, -30, 0.01);
    EXPECT_TRUE(Achievements::shared().earned().contains("bomb1"));
    run(1.0 / 30);
    EXPECT_EQ(scene->me->rig->skin, 2); // sooty

    until(ZibScene::Mode::ko);
    ASSERT_EQ(scene->mode, ZibScene::Mode::ko);
    EXPECT_TRUE(scene->me->lying);
    scene->me->bubble.reset();
    run(2.8);
    EXPECT_EQ(bubbleText(), ""); // still out
    until(ZibScene::Mode::idle, 1);
    EXPECT_FALSE(scene->me->lying);
    EXPECT_EQ(bubbleText(), "I'm on fire. I'm actually on fire.");
}

TEST_F(Reactions, ABombTakesHimOutOfTheHandAndBurnsAWornHat) {
    scene->ownsHat = true;
    scene->hatOn = true;
    scene->mode = ZibScene::Mode::grabbed;
    scene->pointer.held = ZibScene::Held::me;
    scene->things->explode({960, 100});
    EXPECT_FALSE(scene->pointer.held);
    EXPECT_FALSE(scene->ownsHat || scene->hatOn);
    EXPECT_EQ(Defaults::shared().boolean("ownsHat"), false);
    ASSERT_TRUE(scene->reactions.koEvent);
    EXPECT_EQ(scene->reactions.koEvent->fallback, "My hat. You burnt my hat.");

    scene->settle();
    scene->ownsHat = true; // owned, not worn: kept
    scene->things->explode({960, 100});
    EXPECT_TRUE(scene->ownsHat);
    EXPECT_EQ(scene->reactions.koEvent->fallback, "I'm on fire. I'm actually on fire.");
}

TEST_F(Reactions, TrampolineSeries) {
    auto tramp = put("trampoline", {960, 30});
    // Self-started: thrown off after 4 to 7 bounces in all.
    std::set<int> lengths;
    for (int series = 0; series < 200; ++series) {
        scene->locomotion.thrown = false;
        int n = 0;
        do {
            scene->me->vel = {0, -600};
            scene->bounceOnTrampoline(tramp);
            ++n;
        } while (scene->reactions.bounces != 0);
        EXPECT_EQ(std::abs(scene->me->vel.x()), 280);
        lengths.insert(n);
    }
    EXPECT_EQ(lengths, (std::set<int>{4, 5, 6, 7}));

    // Thrown onto it: off on the fifteenth.
    scene->locomotion.thrown = true;
    int n = 0;
    do {
        scene->me->vel = {100, -900};
        scene->bounceOnTrampoline(tramp);
        ++n;
        if (scene->reactions.bounces) {
            EXPECT_NEAR(scene->me->vel.x(), 60, 1e-9);
            EXPECT_NEAR(scene->me->vel.y(), 828, 1e-9);
        }
    } while (scene->reactions.bounces != 0);
    EXPECT_EQ(n, 15);
    EXPECT_TRUE(Achievements::shared().earned().contains("bouncy"));

    // Dropping onto it in flight bounces him instead of landing; a landing elsewhere ends the streak.
    scene->reactions.bounces = 0;
    scene->locomotion.thrown = false;
    scene->me->pos = {960, 200};
    scene->me->vel = {0, 0};
    scene->mode = ZibScene::Mode::air;
    int bounced = 0;
    for (int i = 0; i < 30; ++i) {
        const int before = scene->reactions.bounces;
        run(1.0 / 30);
        if (scene->reactions.bounces > before) ++bounced;
    }
    EXPECT_EQ(bounced, 1);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
}

TEST_F(Reactions, TheCannonShot) {
    auto cannon = put("cannon", {700, 30});
    const double boredom = scene->memory->data.boredom;
    scene->climbIn(cannon);
    EXPECT_EQ(scene->mode, ZibScene::Mode::inCannon);
    EXPECT_TRUE(scene->me->rig->hidden);
    run(0.8);
    EXPECT_EQ(scene->mode, ZibScene::Mode::inCannon);
    run(0.2);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_FALSE(cannon->holdsCritter);
    EXPECT_FALSE(scene->me->rig->hidden);
    EXPECT_TRUE(scene->locomotion.thrown);
    EXPECT_GT(scene->me->vel.x() * cannon->facing, 900);
    EXPECT_NEAR(scene->memory->data.boredom, boredom - 25, 0.1);
    EXPECT_NEAR(scene->extras.firedAt, scene->reactions.portalQuiet - 0.3, 1e-9);
    EXPECT_TRUE(Achievements::shared().earned().contains("cannonball"));
    until(ZibScene::Mode::idle);
    EXPECT_EQ(bubbleText(), "Again.");

    // A cannon that never fires lets him out after 2.5 s.
    scene->settle();
    scene->climbIn(cannon);
    cannon->fireAt.reset();
    run(2.4);
    EXPECT_EQ(scene->mode, ZibScene::Mode::inCannon);
    run(0.2);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_FALSE(scene->locomotion.thrown);
    EXPECT_FALSE(cannon->holdsCritter);
}

// Thrown through the air past an empty cannon's mouth, he is caught in it: only when thrown, more
// than 6 s after the cannon last fired him, within 26 points of the mouth, and by a cannon free to take
// him.
TEST_F(Reactions, TheCannonCatchesHimWhenThrownIntoItsMouth) {
    enum class Cannon { empty, loaded, armed, holdsHim };
    struct Case {
        const char* name;
        double dx; // his body centre right of the mouth
        bool thrown;
        double firedAgo; // seconds since the cannon fired him
        Cannon cannon;
        bool caught;
    };
    const Case cases[] = {
        {"at the mouth", 0, true, 1000, Cannon::empty, true},
        {"25 off the mouth", 25, true, 1000, Cannon::empty, true},
        {"27 off the mouth", 27, true, 1000, Cannon::empty, false},
        {"27 off to the left", -27, true, 1000, Cannon::empty, false},
        {"fired him 6.1 s ago", 0, true, 6.1, Cannon::empty, true},
        {"fired him 5.9 s ago", 0, true, 5.9, Cannon::empty, false},
        {"jumping, not thrown", 0, false, 1000, Cannon::empty, false},
        {"a thing loaded", 0, true, 1000, Cannon::loaded, false},
        {"already armed", 0, true, 1000, Cannon::armed, false},
        {"holding him already", 0, true, 1000, Cannon::holdsHim, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        auto cannon = put("cannon", {700, 30});
        if (c.cannon == Cannon::loaded) {
            cannon->loaded = scene->things->spawn("biscuit", {200, 30});
            cannon->loaded->held = true;
        }
        if (c.cannon == Cannon::armed) cannon->fireAt = scene->now + 100;
        if (c.cannon == Cannon::holdsHim) cannon->holdsCritter = true;
        const auto fireAt = cannon->fireAt;
        const QPointF mouth = cannon->mouth();
        scene->mode = ZibScene::Mode::air;
        scene->locomotion.thrown = c.thrown;
        scene->extras.firedAt = scene->now + 1.0 / 30 - c.firedAgo; // as of the next frame
        scene->reactions.lastCannon = -1000;
        scene->me->pos = {mouth.x() + c.dx, mouth.y() - 30};
        scene->me->vel = {0, 0};
        scene->me->spin = 0;
        scene->me->rig->zRotation = 2;
        scene->me->rig->hidden = false;
        run(1.0 / 30); // falls 2 points in the frame

        EXPECT_EQ(scene->mode == ZibScene::Mode::inCannon, c.caught);
        if (c.caught) {
            EXPECT_TRUE(cannon->holdsCritter);
            ASSERT_TRUE(cannon->fireAt);
            EXPECT_NEAR(*cannon->fireAt, scene->now + 0.9, 1e-9);
            EXPECT_NEAR(scene->reactions.lastCannon, scene->now, 1e-9);
            EXPECT_EQ(scene->me->rig->zRotation, 0);
            EXPECT_TRUE(scene->me->rig->hidden);
        } else {
            EXPECT_EQ(cannon->holdsCritter, c.cannon == Cannon::holdsHim);
            EXPECT_EQ(cannon->fireAt, fireAt);
            EXPECT_EQ(double(scene->reactions.lastCannon), -1000);
            EXPECT_FALSE(scene->me->rig->hidden);
        }
        if (c.cannon == Cannon::loaded) cannon->loaded.reset();
    }
}

// A fan 100 points behind him blows with (1 - 100/360) x 1000: on his feet that moves him by 0.035 of
// it a second, in the air it speeds him by 0.8 of it a second; asleep, knocked out or held it leaves
// him be.
TEST_F(Reactions, FanWindBlowsHimByItsForceAndMode) {
    const double force = (1 - 100.0 / 360) * 1000;
    const double dt = 1.0 / 30;
    struct Case {
        const char* name;
        ZibScene::Mode mode;
        double facing;  // the fan's
        double inFront; // his body centre's distance in front of the fan, points
        bool held;      // the fan
        double moved;   // his x over the frame, points
        double sped;    // his horizontal speed after the frame
    };
    const Case cases[] = {
        {"standing", ZibScene::Mode::idle, 1, 100, false, force * 0.035 * dt, 0},
        {"standing, fan facing left", ZibScene::Mode::idle, -1, 100, false, -force * 0.035 * dt, 0},
        {"standing behind the fan", ZibScene::Mode::idle, 1, -100, false, 0, 0},
        {"standing, fan held", ZibScene::Mode::idle, 1, 100, true, 0, 0},
        {"asleep", ZibScene::Mode::sleep, 1, 100, false, 0, 0},
        {"knocked out", ZibScene::Mode::ko, 1, 100, false, 0, 0},
        {"in the air", ZibScene::Mode::air, 1, 100, false, force * 0.8 * dt * dt, force * 0.8 * dt},
        {"in the air, fan facing left", ZibScene::Mode::air, -1, 100, false, -force * 0.8 * dt * dt,
         -force * 0.8 * dt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        const bool air = c.mode == ZibScene::Mode::air;
        scene->mode = c.mode;
        scene->timer = 1000;
        scene->locomotion.thrown = false;
        scene->me->pos = {960, air ? 80.0 : 30.0};
        scene->me->vel = {0, 0};
        scene->me->spin = 0;
        auto fan = put("fan", {960 - c.facing * c.inFront, 30});
        fan->facing = c.facing;
        fan->held = c.held;
        // Level with his body centre, well within the fan's 75 points of height.
        ASSERT_LT(std::abs(fan->centre().y() - (scene->me->pos.y() + 30)), 75);
        run(dt);
        EXPECT_EQ(scene->mode, c.mode);
        EXPECT_NEAR(scene->me->pos.x() - 960, c.moved, 1e-9);
        EXPECT_NEAR(scene->me->vel.x(), c.sped, 1e-9);
    }
}

TEST_F(Reactions, ThePortalTrip) {
    auto a = put("portal_a", {700, 30});
    auto b = put("portal_b", {1500, 400});
    scene->me->pos = {600, 30};
    scene->walk(800, 120);
    scene->extras.firedAt = scene->now - 1; // a cannon shot just before: a hole in one
    for (int i = 0; i < 60 && scene->reactions.portalQuiet == 0; ++i)
        run(1.0 / 30);
    ASSERT_GT(scene->reactions.portalQuiet, 0);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_EQ(scene->me->pos, b->centre() - QPointF(0, 30));
    EXPECT_EQ(scene->me->vel, QPointF(140, 0));
    EXPECT_TRUE(Achievements::shared().earned().contains("portal"));
    EXPECT_TRUE(Achievements::shared().earned().contains("holeInOne"));
    (void)a;
}

TEST_F(Reactions, FastThingsKnockHimOverButNotTwiceInASecond) {
    scene->walk(1500, 60);
    const QPointF body(scene->me->pos.x(), scene->me->pos.y() + 30);
    auto coin = scene->things->spawn("coin", {0, 0}, {600, 0});
    coin->setCentre(body);
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::walk); // too light to knock him
    EXPECT_LT(coin->vel.x(), 0);
    scene->things->remove(coin, false);

    auto ball = scene->things->spawn("ball", {0, 0}, {500, 0});
    ball->setCentre({scene->me->pos.x(), scene->me->pos.y() + 30});
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_EQ(bubbleText(), "Ow.");
    EXPECT_NEAR(scene->me->vel.x(), 250, 1e-6);
    EXPECT_NEAR(scene->memory->data.mood, -6, 0.01);
    EXPECT_NEAR(ball->vel.x(), -200, 1e-6);

    // Back on his feet at once: a second ball within the second passes him by; one after it does not.
    auto throwBall = [&] {
        auto next = scene->things->spawn("ball", {0, 0}, {500, 0});
        next->setCentre({scene->me->pos.x(), scene->me->pos.y() + 30});
        return next;
    };
    scene->things->remove(ball, false);
    scene->mode = ZibScene::Mode::walk;
    scene->me->vel = {0, 0};
    scene->me->pos.setY(30);
    scene->me->bubble.reset();
    auto second = throwBall();
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::walk);
    EXPECT_EQ(bubbleText(), "");
    EXPECT_NEAR(second->vel.x(), 500, 1) << "not bounced off him either";
    scene->things->remove(second, false);
    run(1);
    ASSERT_EQ(scene->mode, ZibScene::Mode::walk);
    throwBall();
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_EQ(bubbleText(), "Ow.");
}

TEST_F(Reactions, ABrokenKeepsakeIsMournedAndNotSaved) {
    Defaults::shared().set("waterings", 7);
    auto plant = put("plant", {1500, 30});
    scene->things->save();
    scene->things->explode(plant->centre()); // far from him
    EXPECT_TRUE(plant->gone);
    EXPECT_EQ(Defaults::shared().integer("waterings"), 0);
    EXPECT_EQ(bubbleText(), "My plant!");
    EXPECT_NEAR(scene->memory->data.mood, -15, 1e-9);
    for (const auto& v : Defaults::shared().array("things").value_or(QJsonArray()))
        EXPECT_NE(v.toObject().value("key").toString(), "plant");
}

TEST_F(Reactions, APianoFlattensHimOnlyWhenItLands) {
    auto piano = scene->things->spawn("piano", {960, 700});
    bool hitOnTheWay = false;
    for (int i = 0; i < 60 && scene->mode != ZibScene::Mode::ko; ++i) {
        run(1.0 / 30);
        if (scene->mode == ZibScene::Mode::air) hitOnTheWay = true;
    }
    EXPECT_FALSE(hitOnTheWay);
    ASSERT_EQ(scene->mode, ZibScene::Mode::ko);
    EXPECT_NEAR(scene->me->rig->squash->yScale, 0.18, 1e-9);
    EXPECT_TRUE(Achievements::shared().earned().contains("piano"));
    run(3.1);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    EXPECT_EQ(bubbleText(), "Mmph. Was that a piano?");
    (void)piano;
}

TEST_F(Reactions, APianoFlattensHimOnlyWithinFiftyPointsOfHisFeet) {
    const double offsets[] = {49, -49, 51, -51, 80};
    for (const double dx : offsets) {
        SCOPED_TRACE(dx);
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 1000;
        scene->me->pos = {960, 30};
        auto piano = scene->things->spawn("piano", {960 + dx, 700});
        bool flattened = false;
        for (int i = 0; i < 60 && !flattened; ++i) {
            run(1.0 / 30);
            flattened = scene->mode == ZibScene::Mode::ko;
        }
        EXPECT_EQ(flattened, std::abs(dx) < 50);
        scene->things->remove(piano, false);
        if (flattened) run(3.1);
    }
}

TEST_F(Reactions, ThePlantFruitsAfterSixWaterings) {
    auto plant = put("plant", {1500, 30});
    auto fruits = [&] {
        int n = 0;
        for (const auto& t : scene->things->all)
            n += t->kind.key == "fruit";
        return n;
    };
    Defaults::shared().set("waterings", 5);
    scene->reactions.fruitAccum = 900;
    run(1.0 / 30);
    EXPECT_EQ(fruits(), 0);
    Defaults::shared().set("waterings", 6);
    for (int i = 0; i < 3; ++i) {
        scene->reactions.fruitAccum = 900;
        run(1.0 / 30);
    }
    EXPECT_EQ(fruits(), 2);
    (void)plant;
}
