#include "SceneFixture.h"

#include "scene/Lines.h"

#include <set>

namespace {

class Actions : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        desktop->setWindows({window(7, QRectF(400, 500, 600, 400))}); // a ledge at y 580
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->typing.lastTyped = scene->now; // no nap
        scene->me->pos = {1200, 30};
        scene->locomotion.riding.reset();
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
    }
    // Frames until he is idle again (the walk ended), at most `limit` seconds.
    void until(ZibScene::Mode mode, double limit = 5) {
        for (int i = 0; i < limit * 30 && scene->mode != mode; ++i)
            run(1.0 / 30);
    }
};

} // namespace

TEST_F(Actions, SettleLetsGoOfHimButNotOfWhatElseIsHeld) {
    scene->me->pos = {700, 700}; // held above the ledge
    scene->mode = ZibScene::Mode::grabbed;
    scene->pointer.held = ZibScene::Held::me;
    scene->needs.hobby = Lines::hobbies[0];
    scene->reactions.koPending = true;
    scene->settle();
    EXPECT_EQ(scene->me->pos.y(), 580);
    ASSERT_TRUE(scene->locomotion.riding);
    EXPECT_EQ(scene->locomotion.riding->id, 7);
    EXPECT_FALSE(scene->pointer.held);
    EXPECT_FALSE(scene->needs.hobby || scene->reactions.koPending);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    EXPECT_EQ(scene->timer, 1.5);

    auto ball = scene->things->spawn("ball", {300, 300});
    scene->pointer.held = ZibScene::Held::thing;
    scene->pointer.heldThing = ball;
    scene->mode = ZibScene::Mode::air;
    scene->settle();
    EXPECT_EQ(scene->pointer.held, ZibScene::Held::thing);

    scene->mode = ZibScene::Mode::inCannon; // left alone in the cannon
    scene->settle();
    EXPECT_EQ(scene->mode, ZibScene::Mode::inCannon);
}

TEST_F(Actions, PursueWalksOnHisLevelAndLeapsOtherwise) {
    int done = 0;
    auto near = scene->things->spawn("biscuit", {900, 50}); // 20 above his feet: his level
    scene->pursue(near, [&] { ++done; });
    EXPECT_EQ(scene->mode, ZibScene::Mode::walk);
    EXPECT_EQ(scene->locomotion.walkSpeed, 240);
    EXPECT_NEAR(scene->locomotion.walkTarget, 900 + near->width / 2 + 8, 1e-9); // stops on his own side
    near->resting = true;
    until(ZibScene::Mode::idle);
    EXPECT_EQ(done, 1);

    // Picked up meanwhile: nothing on arrival.
    scene->pursue(near, [&] { ++done; });
    near->held = true;
    until(ZibScene::Mode::idle);
    EXPECT_EQ(done, 1);
    near->held = false;

    // On the ledge: a leap onto it, no action.
    auto high = scene->things->spawn("biscuit", {700, 580});
    high->resting = true;
    scene->pursue(high, [&] { ++done; });
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_FALSE(scene->locomotion.onArrive);
    until(ZibScene::Mode::idle);
    EXPECT_EQ(scene->me->pos.y(), 580);
    EXPECT_EQ(done, 1);
}

TEST_F(Actions, EatingAPintThatWasWished) {
    auto& d = scene->memory->data;
    d.hunger = 50;
    d.boredom = 50;
    d.mood = 0;
    scene->needs.wish = Lines::Wish{"pint", "a pint"};
    scene->eat(scene->things->spawn("pint", {1200, 30}));
    EXPECT_NEAR(d.mood, 10 * 0.25 + 5 + 30, 1e-9);
    EXPECT_EQ(d.boredom, 25);
    EXPECT_EQ(d.hunger, 40);
    EXPECT_FALSE(scene->needs.wish);
    EXPECT_EQ(scene->drunkUntil, scene->now + 45);
    EXPECT_GE(scene->needs.nextSlur, scene->now + 7);
    EXPECT_LE(scene->needs.nextSlur, scene->now + 11);
    EXPECT_TRUE(Lines::pint.contains(bubbleText()));
    EXPECT_TRUE(scene->things->all.empty());

    struct Case {
        const char* key;
        double hunger, hungerAfter, moodGain;
        const char* line;
    };
    for (const Case c : {Case{"dinner", 20, 0, 80 * 0.25 + 5, "Right. That was actually lovely."},
                         Case{"goldbiscuit", 50, 0, 60 * 0.25 + 5 + 40, "...Fine. That was decent."},
                         Case{"fruit", 50, 30, 20 * 0.25 + 5, "Grew that myself."}}) {
        d.hunger = c.hunger;
        d.mood = 0;
        scene->eat(scene->things->spawn(c.key, {1200, 30}));
        EXPECT_EQ(d.hunger, c.hungerAfter) << c.key;
        EXPECT_NEAR(d.mood, c.moodGain, 1e-9) << c.key;
        EXPECT_EQ(bubbleText(), c.line) << c.key;
    }
}

TEST_F(Actions, FleeRunsAwayAndStopsShortOfTheEdge) {
    auto bomb = scene->things->spawn("bomb", {1200, 30});
    scene->flee(bomb);
    EXPECT_EQ(bubbleText(), "NOPE.");
    EXPECT_EQ(scene->locomotion.walkTarget, 1720); // level with it: to the right
    scene->me->pos = {1700, 30};
    bomb->node->position.setX(1600);
    scene->flee(bomb);
    EXPECT_EQ(scene->locomotion.walkTarget, 1890);
}

TEST_F(Actions, ClimbingIntoAnArmedCannonDoesNothing) {
    auto cannon = scene->things->spawn("cannon", {1300, 30});
    cannon->fireAt = scene->now + 5;
    scene->mode = ZibScene::Mode::idle;
    scene->climbIn(cannon);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    EXPECT_FALSE(cannon->holdsCritter);
    EXPECT_FALSE(scene->me->rig->hidden);
}

TEST_F(Actions, StayingPutKeepsToTheSpot) {
    scene->extras.stay = true;
    scene->mode = ZibScene::Mode::idle;
    scene->stayBehaviour(); // no spot yet: this one is it
    ASSERT_TRUE(scene->extras.staySpot);
    EXPECT_EQ(Defaults::shared().number("stayX"), 1200);
    EXPECT_EQ(Defaults::shared().number("stayY"), 30);

    scene->me->pos = {1500, 30};
    scene->stayBehaviour();
    EXPECT_EQ(scene->mode, ZibScene::Mode::walk);
    EXPECT_EQ(scene->locomotion.walkTarget, 1200);
    EXPECT_EQ(scene->locomotion.walkSpeed, 170);

    scene->extras.staySpot = QPointF(700, 580); // on the ledge
    scene->me->pos = {700, 30};
    scene->stayBehaviour();
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    until(ZibScene::Mode::idle);
    EXPECT_EQ(scene->me->pos.y(), 580);

    // Food he is given is fetched even when he is not hungry.
    scene->memory->data.hunger = 10;
    auto gift = scene->things->spawn("biscuit", {760, 580});
    gift->gift = true;
    scene->stayBehaviour();
    EXPECT_EQ(scene->mode, ZibScene::Mode::walk);
    EXPECT_TRUE(scene->locomotion.onArrive);
}

TEST_F(Actions, OnHisSpotHeTalksPlaysOrStandsByOneDraw) {
    // The draw r of 0 ... 99: up to 17 a remark (timer 2), up to 31 a hobby when the last one is over
    // 90 s old, else a stand of 2 ... 5 s. A copy of the random source tells which r comes next.
    enum class Band { talk, hobby, stand };
    std::set<int> seen;
    for (std::uint64_t seed = 0; seed < 1500; ++seed) {
        scene->extras.stay = true;
        scene->extras.staySpot = scene->me->pos;
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 0;
        scene->needs.hobby.reset();
        scene->needs.lastHobby = seed % 2 ? scene->now - 91 : scene->now - 89;
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        Random::shared().seed(seed);
        Random probe = Random::shared();
        const int r = probe.integer(0, 99);
        const bool hobbyDue = seed % 2;
        const Band want = r <= 17 ? Band::talk : r <= 31 && hobbyDue ? Band::hobby : Band::stand;
        scene->stayBehaviour();
        const Band got = scene->mode == ZibScene::Mode::hobby ? Band::hobby
                         : !bubbleText().isEmpty()            ? Band::talk
                                                              : Band::stand;
        ASSERT_EQ(got, want) << "r " << r << (hobbyDue ? " hobby due" : "");
        if (got == Band::talk) EXPECT_EQ(scene->timer, 2);
        if (got == Band::stand) {
            EXPECT_GE(scene->timer, 2);
            EXPECT_LE(scene->timer, 5);
        }
        if (got == Band::hobby) scene->needs.hobby.reset();
        seen.insert(r);
    }
    for (int edge : {17, 18, 31, 32})
        EXPECT_TRUE(seen.contains(edge)) << edge;
}

TEST_F(SceneFixture, TheStaySpotComesBackAfterARestart) {
    Defaults::shared().set("stayPut", true);
    Defaults::shared().set("stayX", 640.0);
    Defaults::shared().set("stayY", 30.0);
    make();
    scene->start();
    EXPECT_TRUE(scene->extras.stay);
    ASSERT_TRUE(scene->extras.staySpot);
    EXPECT_EQ(*scene->extras.staySpot, QPointF(640, 30));
}
