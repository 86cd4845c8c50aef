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

// A thing flying at him knocks him over only above 420 points a second, only within half its smaller
// side plus 26 points of his body centre (30 above his feet), only when it weighs 0.35 or more, and
// never as a heavy thing on its way down. Whatever hits him rebounds at -0.4 of its speed.
TEST_F(Reactions, WhatKnocksHimOverAndHowHard) {
    struct Case {
        const char* name;
        const char* key;
        double vx, vy; // the thing's velocity as it reaches him, points per second
        double dx, dy; // its centre from his body centre then, in units of its reach
        double extra;  // and points beyond that reach
        bool gift;
        bool knocked, rebounds;
    };
    const Case cases[] = {
        {"a ball at 420.5", "ball", 420.5, 0, 0, 0, 0, false, true, true},
        {"a ball at 420", "ball", 420, 0, 0, 0, 0, false, false, false},
        {"a ball going left", "ball", -420.5, 0, 0, 0, 0, false, true, true},
        {"a ball just within reach", "ball", 500, 0, 1, 0, -0.5, false, true, true},
        {"a ball just out of reach", "ball", 500, 0, 1, 0, 0.5, false, false, false},
        {"a ball just out of reach above", "ball", 500, 0, 0, 1, 0.5, false, false, false},
        {"a ball just within reach below", "ball", 500, 0, 0, -1, -0.5, false, true, true},
        {"a coin, too light", "coin", 600, 0, 0, 0, 0, false, false, true},
        {"a snowball from his snowman", "snowball", 600, 0, 0, 0, 0, true, true, true},
        {"a piano coming down", "piano", 500, -1, 0, 0, 0, false, false, false},
        {"a piano going up", "piano", 500, 0.5, 0, 0, 0, false, true, true},
    };
    const double dt = 1.0 / 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 1000;
        scene->me->pos = {960, 30};
        scene->me->vel = {0, 0};
        scene->me->spin = 0;
        scene->me->bubble.reset();
        scene->locomotion.thrown = false;
        scene->locomotion.landingRemark.reset();
        scene->reactions.hitQuiet = 0;
        scene->memory->data.mood = -97;
        sounds.clear();

        auto t = scene->things->spawn(c.key, {0, 0});
        t->gift = c.gift;
        const double reach = std::min(t->width, t->height) / 2 + 26;
        // Where the frame's step leaves it: gravity takes 60 points a second off its rise.
        const QPointF at(960 + c.dx * (reach + c.extra), 60 + c.dy * (reach + c.extra));
        t->setCentre(at - QPointF(c.vx * dt, 0));
        t->vel = {c.vx, c.vy + 1800 * dt};
        run(dt);

        EXPECT_EQ(scene->mode == ZibScene::Mode::air, c.knocked);
        if (c.knocked) {
            EXPECT_NEAR(scene->me->vel.x(), c.vx * 0.5, 1e-6);
            EXPECT_EQ(scene->me->vel.y(), 380);
            EXPECT_EQ(scene->me->spin, c.vx > 0 ? -6 : 6);
            EXPECT_TRUE(scene->locomotion.thrown);
            EXPECT_EQ(scene->memory->data.mood, -100);
            EXPECT_NEAR(scene->reactions.hitQuiet, scene->now + 1, 1e-9);
            EXPECT_EQ(bubbleText(), "Ow.");
            EXPECT_TRUE(sounds.contains("hurt"));
        } else {
            EXPECT_FALSE(scene->locomotion.thrown);
            EXPECT_EQ(bubbleText(), "");
            EXPECT_NEAR(scene->memory->data.mood, -97, 0.05);
            EXPECT_FALSE(sounds.contains("hurt"));
        }
        if (c.gift) {
            EXPECT_TRUE(t->gone);
            ASSERT_TRUE(scene->locomotion.landingRemark);
            EXPECT_EQ(scene->locomotion.landingRemark->situation,
                      "The snowman you built has just thrown a snowball at you, all by itself, and knocked "
                      "you over.");
            EXPECT_EQ(scene->locomotion.landingRemark->fallback, "Hey! What the heck?");
        } else if (c.rebounds) {
            EXPECT_NEAR(t->vel.x(), -0.4 * c.vx, 1e-6);
            EXPECT_NEAR(t->quietUntil, scene->now + 0.5, 1e-9);
        } else if (c.key == QStringLiteral("ball")) {
            EXPECT_NEAR(t->vel.x(), c.vx, 1e-6);
        }
    }
}

// A blast reaches him within 280 points of his body centre (30 above his feet) and throws him away
// from it, feet first by 1100 sideways and 1250 up; Baz, idle within 280 sideways, flies by 900 and 1000.
TEST_F(Reactions, ABlastThrowsHimAndBazAwayFromIt) {
    struct Case {
        const char* name;
        QPointF from; // the blast from his body centre
        bool blown;
        double dir; // the way he flies
    };
    const Case cases[] = {
        {"279 to his right", {279, 0}, true, -1}, {"280 to his right", {280, 0}, false, 0},
        {"279 below", {0, -279}, true, 1},        {"280 below", {0, -280}, false, 0},
        {"279 above", {0, 279}, true, 1},         {"right under his middle", {0, 0}, true, 1},
        {"279 to his left", {-279, 0}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->settle();
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {960, 30};
        scene->memory->data.mood = -75;
        scene->reactions.koPending = false;
        scene->reactions.koEvent.reset();
        scene->locomotion.thrown = false;
        scene->sootUntil = 0;
        scene->things->onEvent(ThingEvent::exploded(QPointF(960, 60) + c.from));
        EXPECT_EQ(scene->mode == ZibScene::Mode::air, c.blown);
        if (!c.blown) {
            EXPECT_FALSE(scene->reactions.koPending || scene->reactions.koEvent);
            EXPECT_EQ(scene->memory->data.mood, -75);
            continue;
        }
        EXPECT_EQ(scene->me->vel, QPointF(1100 * c.dir, 1250));
        EXPECT_EQ(scene->me->spin, -12 * c.dir);
        EXPECT_TRUE(scene->locomotion.thrown && scene->reactions.koPending);
        EXPECT_EQ(scene->memory->data.mood, -100);
        EXPECT_NEAR(scene->sootUntil, scene->now + 30, 1e-9);
        ASSERT_TRUE(scene->reactions.koEvent);
        EXPECT_EQ(scene->reactions.koEvent->situation,
                  "They just blew you up with a bomb. You are covered in soot.");
    }
    // Every blast that reached him is a "bomb" deed and counts toward "bomb10", earned on the tenth.
    EXPECT_EQ(scene->memory->data.doneToday.value("bomb"), 5);
    EXPECT_TRUE(Achievements::shared().earned().contains("bomb1"));
    EXPECT_EQ(sounds.count("boom"), 7);
    for (int i = 5; i < 9; ++i) {
        scene->settle();
        scene->things->onEvent(ThingEvent::exploded({960, 60}));
    }
    EXPECT_FALSE(Achievements::shared().earned().contains("bomb10"));
    scene->settle();
    scene->things->onEvent(ThingEvent::exploded({960, 60}));
    EXPECT_TRUE(Achievements::shared().earned().contains("bomb10"));

    // The hat he wears burns with a remark of its own.
    scene->settle();
    scene->ownsHat = scene->hatOn = true;
    scene->things->onEvent(ThingEvent::exploded({960, 60}));
    ASSERT_TRUE(scene->reactions.koEvent);
    EXPECT_EQ(scene->reactions.koEvent->situation,
              "They just blew you up with a bomb. You are covered in soot "
              "and your party hat was burnt to nothing.");

    // Baz is thrown by a blast within 280 of him sideways, whatever the height.
    struct BazCase {
        double dx; // the blast's x from Baz's
        bool thrown;
        double dir;
    };
    for (const BazCase b : {BazCase{-279, true, 1}, BazCase{0, true, 1}, BazCase{279, true, -1},
                            BazCase{280, false, 0}, BazCase{-280, false, 0}}) {
        SCOPED_TRACE(b.dx);
        scene->baz().summon();
        auto& rival = *scene->baz().rival();
        rival.actor.pos = {400, 30};
        rival.mode = Rival::Mode::idle;
        rival.thrown = false;
        scene->things->onEvent(ThingEvent::exploded({400 + b.dx, 900}));
        EXPECT_EQ(rival.mode == Rival::Mode::air, b.thrown);
        if (b.thrown) {
            EXPECT_EQ(rival.actor.vel, QPointF(900 * b.dir, 1000));
            EXPECT_EQ(rival.actor.spin, -10 * b.dir);
            EXPECT_TRUE(rival.thrown);
        }
    }
}

// The blast's cloud and the cannon's puff: drawn at the spot, three times their size, swelling to 14
// and 9 times while they fade, then gone.
TEST_F(Reactions, BlastsAndShotsLeaveASwellingCloud) {
    struct Case {
        const char* sprite;
        double z, grownScale, growSeconds, fadeSeconds;
    };
    auto cannon = put("cannon", {600, 30});
    const Case cases[] = {{"boom", 45, 14, 0.35, 0.4}, {"puff", 30, 9, 0.4, 0.45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        const QPointF at = c.z == 45 ? QPointF(300, 700) : cannon->mouth();
        if (c.z == 45)
            scene->things->onEvent(ThingEvent::exploded(at));
        else
            scene->things->onEvent(ThingEvent::fired(cannon));
        EXPECT_EQ(sounds.back(), c.z == 45 ? "boom" : "cannon");
        auto found = sprites(c.sprite);
        ASSERT_EQ(found.size(), 1u);
        auto cloud = found.front();
        EXPECT_EQ(cloud->position, at);
        EXPECT_EQ(cloud->anchorPoint, QPointF(0.5, 0));
        EXPECT_EQ(cloud->zPosition, c.z);
        EXPECT_EQ(cloud->xScale, 3);
        // Frames are 1/30 s apart: the last frame before each moment and the first after it.
        const auto before = [](double t) { return int(std::ceil(t * 30 - 1e-6)) - 1; };
        const auto after = [](double t) { return int(std::floor(t * 30 + 1e-6)) + 1; };
        int frame = 0;
        const auto runTo = [&](int to) {
            for (; frame < to; ++frame)
                run(1.0 / 30);
        };
        runTo(before(c.growSeconds));
        EXPECT_LT(cloud->xScale, c.grownScale - 0.1);
        EXPECT_GT(cloud->alpha, 0.05);
        runTo(after(c.growSeconds));
        EXPECT_NEAR(cloud->xScale, c.grownScale, 1e-6);
        runTo(std::max(frame, before(c.fadeSeconds)));
        EXPECT_EQ(sprites(c.sprite).size(), 1u);
        runTo(after(c.fadeSeconds));
        EXPECT_TRUE(sprites(c.sprite).empty());
    }
}

// Fired from the cannon: out of its mouth 20 points down, by 950 along its facing and 1200 up.
TEST_F(Reactions, TheCannonFiresHimAlongItsFacing) {
    for (const double facing : {1.0, -1.0}) {
        SCOPED_TRACE(facing);
        auto cannon = put("cannon", {700, 30});
        cannon->facing = facing;
        scene->climbIn(cannon);
        scene->memory->data.boredom = 30;
        scene->things->onEvent(ThingEvent::fired(cannon));
        EXPECT_EQ(scene->me->vel, QPointF(950 * facing, 1200));
        EXPECT_EQ(scene->me->spin, -8 * facing);
        EXPECT_EQ(scene->me->pos, cannon->mouth() - QPointF(0, 20));
        EXPECT_NEAR(scene->memory->data.boredom, 5, 1e-9);
        EXPECT_NEAR(scene->reactions.portalQuiet, scene->now + 0.3, 1e-9);
        ASSERT_TRUE(scene->locomotion.landingRemark);
        EXPECT_EQ(scene->locomotion.landingRemark->situation,
                  "You just got fired out of your cannon, right across the screen.");
        EXPECT_EQ(scene->locomotion.landingRemark->fallback, "Again.");
        scene->settle();
        scene->things->remove(cannon, false);
    }
}

// A piano landing flattens him for 3 s when it comes down within 50 points of his x and 40 of his feet.
TEST_F(Reactions, ALandingPianoFlattensHimWithinItsReach) {
    struct Case {
        double dx, dy; // the piano's x and bottom from his feet
        bool flattened;
    };
    const Case cases[] = {{49.9, 0, true}, {-49.9, 0, true}, {50, 0, false}, {-50, 0, false},
                          {0, 39.9, true}, {0, -39.9, true}, {0, 40, false}, {0, -40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        scene->settle();
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {960, 30};
        scene->me->rig->squash->yScale = 1;
        scene->memory->data.mood = -90;
        scene->reactions.koEvent.reset();
        auto piano = scene->things->spawn("piano", {960 + c.dx, 0});
        piano->node->position.setY(30 + c.dy);
        ASSERT_NEAR(piano->bottom(), 30 + c.dy, 1e-9);
        sounds.clear();
        scene->things->onEvent(ThingEvent::landedHard(piano));
        EXPECT_EQ(scene->mode == ZibScene::Mode::ko, c.flattened);
        if (c.flattened) {
            EXPECT_EQ(scene->timer, 3);
            EXPECT_EQ(scene->me->rig->squash->xScale, 1.5);
            EXPECT_EQ(scene->me->rig->squash->yScale, 0.18);
            EXPECT_EQ(scene->memory->data.mood, -100);
            EXPECT_EQ(sounds.count("crunch"), 1);
            ASSERT_EQ(floating("CRUNCH").size(), 1u);
            EXPECT_EQ(floating("CRUNCH").front()->fontColour, QColor(Qt::white));
            ASSERT_TRUE(scene->reactions.koEvent);
            EXPECT_EQ(scene->reactions.koEvent->situation,
                      "They just dropped a piano on your head and flattened you.");
        } else {
            EXPECT_EQ(scene->memory->data.mood, -90);
            EXPECT_FALSE(sounds.contains("crunch"));
        }
        scene->things->remove(piano, false);
        run(3.1);
    }
    EXPECT_EQ(scene->memory->data.doneToday.value("piano"), 4);
}

// A broken thing scatters ten grey 4-point shards; a kept one saddens him by 15 and is mourned at most
// every 8 s, a telly earning "smash".
TEST_F(Reactions, BreaksScatterShardsAndAreMournedEveryEightSeconds) {
    auto shards = [&] {
        return find<kit::SpriteNode>([](const kit::SpriteNode& s) {
            return !s.texture && s.size == QSizeF(4, 4) && s.zPosition == 30;
        });
    };
    auto tv = put("tv", {1500, 30});
    scene->memory->data.mood = -90;
    scene->things->onEvent(ThingEvent::broke(tv));
    EXPECT_EQ(sounds.count("break"), 1);
    EXPECT_TRUE(Achievements::shared().earned().contains("smash"));
    EXPECT_EQ(scene->memory->data.mood, -100);
    const auto pieces = shards();
    ASSERT_EQ(pieces.size(), 10u);
    for (const auto& p : pieces) {
        EXPECT_EQ(p->colour.redF(), p->colour.blueF());
        EXPECT_GE(p->colour.redF(), 0.5 - 1e-3);
        EXPECT_LE(p->colour.redF(), 0.95 + 1e-3);
    }
    const auto mourned = [&] {
        return std::count_if(remarks.begin(), remarks.end(),
                             [](const Remark& r) { return r.situation.contains("smashed"); });
    };
    ASSERT_EQ(mourned(), 1);
    EXPECT_EQ(remarks.back().situation, "Your telly just got smashed to pieces.");
    EXPECT_EQ(remarks.back().fallback, "My telly!");
    run(0.38);
    for (const auto& p : pieces) {
        const QPointF moved = p->position - tv->centre();
        EXPECT_LE(std::abs(moved.x()), 70);
        EXPECT_GE(moved.y(), 9);
        EXPECT_LE(moved.y(), 90);
    }
    run(0.1);
    EXPECT_TRUE(shards().empty());

    struct Case {
        double after; // seconds after the last mourned break
        bool mourned;
    };
    for (const Case c : {Case{7.9, false}, Case{8.1, true}}) {
        SCOPED_TRACE(c.after);
        const size_t before = remarks.size();
        scene->reactions.lastBreakRemark = scene->now - c.after;
        scene->things->onEvent(ThingEvent::broke(put("plant", {1500, 30})));
        EXPECT_EQ(remarks.size(), before + (c.mourned ? 1 : 0));
    }
    EXPECT_EQ(remarks.back().situation, "Your plant just got smashed to pieces.");
}

// Through a portal he comes out of the other 30 points below its centre, and a trip within 4 s of a
// cannon shot is a hole in one.
TEST_F(Reactions, APortalTripWithinFourSecondsOfTheCannonIsAHoleInOne) {
    struct Case {
        double firedAgo;
        bool holeInOne;
    };
    for (const Case c : {Case{4.1, false}, Case{3.9, true}}) {
        SCOPED_TRACE(c.firedAgo);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        auto a = put("portal_a", {960, 30});
        auto b = put("portal_b", {1500, 400});
        scene->settle();
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {a->centre().x(), a->centre().y() - 30};
        scene->me->spin = 3;
        scene->memory->data.boredom = 2;
        scene->reactions.portalQuiet = 0;
        scene->extras.firedAt = scene->now + 1.0 / 30 - c.firedAgo;
        sounds.clear();
        const size_t puffs = sprites("puff").size();
        run(1.0 / 30);
        EXPECT_NEAR(scene->reactions.portalQuiet, scene->now + 1.2, 1e-9);
        EXPECT_EQ(scene->me->spin, 0);
        EXPECT_EQ(scene->memory->data.boredom, 0);
        EXPECT_TRUE(sounds.contains("portal"));
        EXPECT_EQ(sprites("puff").size(), puffs + 1);
        EXPECT_EQ(Achievements::shared().earned().contains("holeInOne"), c.holeInOne);
        (void)b;
    }
}
