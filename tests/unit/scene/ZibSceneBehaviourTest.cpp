#include "SceneFixture.h"

#include <map>
#include <numbers>

namespace {

// A pet standing on the floor with nothing on screen, needs in the middle, long after his last
// hobby, resize and typing.
class Behaviour : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->now = 1000;
        scene->typing.lastTyped = 0;
        auto& d = scene->memory->data;
        d.hunger = 30;
        d.boredom = 50;
        d.mood = 0;
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
    }
    std::map<std::string, double> weights() {
        std::map<std::string, double> out;
        for (const auto& b : scene->behaviours())
            out[b.name] = b.weight;
        return out;
    }
    // The candidates in list order, which the draw walks.
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (const auto& b : scene->behaviours())
            out.push_back(b.name);
        return out;
    }
    static double total(const std::map<std::string, double>& w) {
        double sum = 0;
        for (const auto& [name, weight] : w)
            sum += weight;
        return sum;
    }
    Thing::Ptr put(const QString& key, double x) { return scene->things->spawn(key, {x, 30}); }
};

} // namespace

TEST_F(Behaviour, TheEverydayTable) {
    const std::map<std::string, double> expected = {
        {"hobby", 45}, {"wander", 30},  {"muse", 14}, {"hop", 5},   {"backflip", 4},
        {"climb", 11}, {"dash", 4},     {"chase", 6}, {"squat", 3}, {"grow", 1},
        {"shrink", 1}, {"moonwalk", 5}, {"wall", 3},  {"stand", 8}};
    EXPECT_EQ(weights(), expected);
    EXPECT_EQ(total(expected), 140);
    const std::vector<std::string> listOrder = {"hobby",  "wander",   "muse",  "hop",   "backflip",
                                                "climb",  "dash",     "chase", "squat", "grow",
                                                "shrink", "moonwalk", "wall",  "stand"};
    EXPECT_EQ(order(), listOrder);

    // Recently typed, resized and on a ledge: hobby 9, no resizing, no running into walls.
    scene->typing.lastTyped = 990;
    scene->chooser.lastResize = 800;
    scene->locomotion.riding = ZibScene::Riding{7, 0, "Editor"};
    const auto w = weights();
    EXPECT_EQ(w.at("hobby"), 9);
    EXPECT_FALSE(w.contains("grow") || w.contains("shrink") || w.contains("wall"));
    scene->locomotion.riding.reset();
    scene->needs.lastHobby = 950;
    EXPECT_FALSE(weights().contains("hobby"));
    scene->memory->data.boredom = 71;
    EXPECT_EQ(weights().at("chase"), 31);
}

TEST_F(Behaviour, ABombOutweighsEverything) {
    put("bomb", 1500);
    const auto w = weights();
    EXPECT_EQ(w.at("flee"), 500);
    EXPECT_EQ(total(w), 640);

    double seenTotal = 0;
    scene->pickBehaviour([&](double t) {
        seenTotal = t;
        return 499.9; // the last sliver of the bomb's share
    });
    EXPECT_EQ(seenTotal, 640);
    EXPECT_EQ(scene->mode, ZibScene::Mode::walk);
    EXPECT_EQ(bubbleText(), "NOPE.");
    EXPECT_EQ(scene->locomotion.walkTarget, 960 - 520); // away from the bomb on his right
    EXPECT_EQ(scene->locomotion.walkSpeed, 480);

    // Past the bomb's share the next candidate (the hobby) is chosen; at the very end nothing is.
    scene->settle();
    EXPECT_EQ(order().front(), "flee");
    EXPECT_EQ(order().at(1), "hobby");
    scene->pickBehaviour([](double) { return 500.0; });
    EXPECT_EQ(scene->mode, ZibScene::Mode::hobby);
    scene->settle();
    scene->pickBehaviour([](double t) { return t; });
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    EXPECT_EQ(scene->timer, 1);
}

TEST_F(Behaviour, FoodByHungerAndGifts) {
    auto biscuit = put("biscuit", 1200);
    struct Case {
        double hunger;
        bool gift;
        double weight; // 0: not in the list
    };
    for (const Case c : {Case{25, false, 0}, Case{26, false, 2.2}, Case{70, false, 99},
                         Case{71, false, 161.2}, Case{0, true, 300}, Case{100, true, 165 + 60 + 300}}) {
        scene->memory->data.hunger = c.hunger;
        biscuit->gift = c.gift;
        const auto w = weights();
        if (c.weight == 0)
            EXPECT_FALSE(w.contains("eat")) << c.hunger;
        else
            EXPECT_NEAR(w.at("eat"), c.weight, 1e-9) << c.hunger;
    }
    biscuit->held = true; // in the user's hand: not on offer
    EXPECT_FALSE(weights().contains("eat"));
}

TEST_F(Behaviour, HungerAboveEightyStopsThePlay) {
    put("ball", 1200);
    put("trampoline", 1400)->resting = true;
    put("cannon", 1600)->resting = true;
    scene->memory->data.hunger = 80;
    auto w = weights();
    EXPECT_EQ(w.at("kick"), 50 * 0.9 + 20);
    EXPECT_EQ(w.at("bounce"), 50 * 0.7 + 8);
    EXPECT_EQ(w.at("cannon"), 50 * 0.5 + 4);
    scene->reactions.lastCannon = 900; // fired within the last two minutes
    EXPECT_FALSE(weights().contains("cannon"));
    scene->memory->data.hunger = 81;
    w = weights();
    EXPECT_FALSE(w.contains("kick") || w.contains("bounce") || w.contains("cannon"));
}

TEST_F(Behaviour, TemperAndToys) {
    auto ball = put("ball", 1200);
    scene->memory->data.mood = -36;
    EXPECT_EQ(weights().at("hurl"), 74);
    scene->memory->data.mood = 0;
    EXPECT_FALSE(weights().contains("hurl"));
    scene->rageUntil = scene->now + 5; // enraged at mood 0: weight 20
    EXPECT_EQ(weights().at("hurl"), 20);
    scene->rageUntil = 0;

    // Portals only in pairs and not straight after a trip.
    put("portal_a", 300)->resting = true;
    EXPECT_FALSE(weights().contains("portal"));
    put("portal_b", 1700)->resting = true;
    EXPECT_EQ(weights().at("portal"), 50 * 0.3 + 5);
    scene->reactions.portalQuiet = scene->now + 1;
    EXPECT_FALSE(weights().contains("portal"));

    // Furniture to shove once bored enough and on the floor.
    put("tv", 1500)->resting = true;
    EXPECT_EQ(weights().at("shove"), 50 * 0.25);
    scene->memory->data.boredom = 30;
    EXPECT_FALSE(weights().contains("shove"));
    (void)ball;
}

TEST_F(Behaviour, StayingPutNeverDraws) {
    scene->extras.stay = true;
    int draws = 0;
    const auto draw = [&](double t) {
        ++draws;
        return t / 2;
    };
    scene->pickBehaviour(draw);
    ASSERT_TRUE(scene->extras.staySpot);
    EXPECT_EQ(*scene->extras.staySpot, scene->me->pos);
    EXPECT_EQ(scene->timer, 1);
    for (int i = 0; i < 50; ++i) {
        scene->mode = ZibScene::Mode::idle;
        scene->pickBehaviour(draw);
        EXPECT_NE(scene->mode, ZibScene::Mode::walk); // he is on his spot: nowhere to go
        scene->settle();
    }
    EXPECT_EQ(draws, 0);
}

TEST_F(Behaviour, TheIdleTimerRunsTheChooser) {
    scene->typing.lastTyped = scene->now; // no nap
    scene->mode = ZibScene::Mode::idle;
    scene->timer = 0.5;
    run(0.4);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    bool changed = false;
    for (int i = 0; i < 30 * 20 && !changed; ++i) {
        const double before = scene->timer;
        run(1.0 / 30);
        changed = scene->mode != ZibScene::Mode::idle || scene->timer > before;
    }
    EXPECT_TRUE(changed);
}

TEST_F(Behaviour, RageRunsFromEndToEndUnlessStayingPut) {
    scene->typing.lastTyped = scene->now; // no nap
    scene->rageUntil = scene->now + 30;
    scene->mode = ZibScene::Mode::idle;
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::walk);
    EXPECT_EQ(scene->locomotion.walkSpeed, 560);
    scene->settle();
    scene->extras.stay = true;
    scene->extras.staySpot = scene->me->pos;
    scene->timer = 100;
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
}

TEST_F(Behaviour, TheEverydayActions) {
    // Each action run on its own from the same start: standing at x 500 of 1920 on the floor, facing
    // right, nothing said lately.
    struct Case {
        const char* name;
        ZibScene::Mode mode;
        QString line;         // what he says at once ("" for nothing)
        QPointF vel;          // for the jumps
        double spin;          // radians per second, for the jumps
        double target, speed; // for the walks to a fixed place; 0 for none
        double timer;         // -1: not checked
    };
    const double flip = -2 * std::numbers::pi / (7.0 / 9.0);
    using M = ZibScene::Mode;
    const Case cases[] = {
        {"hop", M::air, "", {0, 520}, 0, 0, 0, -1},
        {"backflip", M::air, "", {0, 700}, flip, 0, 0, -1},
        {"dash", M::walk, "Coming through.", {}, 0, 1920 - 40, 520, -1},
        {"wall", M::walk, "", {}, 0, 30, 480, -1},
        {"chase", M::chase, "Come here, you.", {}, 0, 0, 0, 5},
        {"squat", M::squat, "", {}, 0, 0, 0, 1.3},
        {"grow", M::idle, "I AM ENORMOUS.", {}, 0, 0, 0, 2},
        {"shrink", M::idle, "oh no, I've shrunk", {}, 0, 0, 0, 2},
        {"muse", M::idle, "", {}, 0, 0, 0, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->mode = M::idle;
        scene->timer = 0;
        scene->me->pos = {500, 30};
        scene->me->vel = {0, 0};
        scene->me->spin = 0;
        scene->me->rig->facing = 1;
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        scene->chooser.lastResize = -1000;
        scene->locomotion.thrown = true;
        bool ran = false;
        for (const auto& b : scene->behaviours())
            if (std::string(b.name) == c.name) {
                b.action();
                ran = true;
            }
        ASSERT_TRUE(ran);
        EXPECT_EQ(scene->mode, c.mode);
        if (std::string(c.name) == "muse")
            EXPECT_TRUE(QStringList({"Hm.", "Right.", "It's quiet.", "Just having a walk.", "Don't mind me."})
                            .contains(bubbleText()));
        else
            EXPECT_EQ(bubbleText(), c.line);
        if (c.mode == M::air) {
            EXPECT_EQ(scene->me->vel, c.vel);
            EXPECT_NEAR(scene->me->spin, c.spin, 1e-9);
            EXPECT_FALSE(scene->locomotion.thrown);
        }
        if (c.speed > 0) {
            EXPECT_EQ(scene->locomotion.walkTarget, c.target);
            EXPECT_EQ(scene->locomotion.walkSpeed, c.speed);
            EXPECT_EQ(scene->locomotion.bonk, std::string(c.name) == "wall");
        }
        if (c.timer >= 0) EXPECT_DOUBLE_EQ(scene->timer, c.timer);
        if (std::string(c.name) == "grow" || std::string(c.name) == "shrink")
            EXPECT_EQ(scene->chooser.lastResize, scene->now);
        scene->me->rig->removeAllActions();
        scene->me->rig->setScale(1);
        scene->me->rig->squash->removeAllActions();
    }

    // The wander and the moonwalk share one target drawn within the walking range.
    for (int i = 0; i < 20; ++i) {
        scene->mode = M::idle;
        const auto list = scene->behaviours();
        for (const auto& b : list)
            if (std::string(b.name) == "wander") b.action();
        const double wanderTarget = scene->locomotion.walkTarget;
        EXPECT_GE(scene->locomotion.walkSpeed, 60);
        EXPECT_LE(scene->locomotion.walkSpeed, 120);
        scene->speech.lastSay = -1000;
        for (const auto& b : list)
            if (std::string(b.name) == "moonwalk") b.action();
        EXPECT_EQ(scene->locomotion.walkTarget, wanderTarget);
        EXPECT_EQ(scene->locomotion.walkSpeed, 90);
        EXPECT_TRUE(scene->locomotion.moonwalk);
    }
}
