#include "BazPeer.h"
#include "SceneFixture.h"

#include "gfx/SpriteBook.h"
#include "kit/SpriteNode.h"
#include "scene/Lines.h"
#include "services/Settings.h"
#include "services/Sound.h"

#include <QJsonArray>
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
        Sound::onPlay = [this](const QString& name) { sounds << name; };
    }
    void TearDown() override {
        Sound::onPlay = nullptr;
        SceneFixture::TearDown();
    }
    // Runs the chooser's candidate `name` (a walk to a thing), puts him where that walk ends and
    // lets the arrival happen there, without frames; whether the candidate was on the list.
    bool doOnArrival(const char* name) {
        for (const auto& b : scene->behaviours()) {
            if (std::string(b.name) != name) continue;
            b.action();
            scene->me->pos.setX(scene->locomotion.walkTarget);
            const auto arrive = scene->locomotion.onArrive;
            if (arrive) arrive();
            return true;
        }
        return false;
    }
    // Frames until he is idle again (the walk ended), at most `limit` seconds.
    void until(ZibScene::Mode mode, double limit = 5) {
        for (int i = 0; i < limit * 30 && scene->mode != mode; ++i)
            run(1.0 / 30);
    }
    QStringList sounds;
};

} // namespace

TEST_F(Actions, SettleLetsGoOfHimButNotOfWhatElseIsHeld) {
    scene->me->pos = {700, 700}; // held above the ledge
    scene->mode = ZibScene::Mode::grabbed;
    scene->pointer.held = ZibScene::Held::me;
    scene->needs.hobby = Lines::hobbies[0];
    scene->reactions.koPending = true;
    scene->me->vel = {300, -200};
    auto& rig = *scene->me->rig;
    rig.setScale(2);
    rig.zRotation = 1.2;
    rig.squash->xScale = 1.12, rig.squash->yScale = 0.78;
    scene->settle();
    EXPECT_EQ(scene->me->vel, QPointF(0, 0));
    EXPECT_EQ(rig.xScale, 1);
    EXPECT_EQ(rig.yScale, 1);
    EXPECT_EQ(rig.zRotation, 0);
    EXPECT_EQ(rig.squash->xScale, 1);
    EXPECT_EQ(rig.squash->yScale, 1);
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

    // Asleep in his house: he comes out.
    scene->things->spawn("house", {1500, 30});
    scene->goIndoors();
    ASSERT_TRUE(scene->extras.indoors);
    scene->settle();
    EXPECT_FALSE(scene->extras.indoors);
    EXPECT_FALSE(scene->me->rig->hidden || scene->me->shadow->hidden);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);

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
    EXPECT_EQ(scene->locomotion.walkSpeed, 480);
    bomb->node->position.setX(1201);
    scene->flee(bomb);
    EXPECT_EQ(scene->locomotion.walkTarget, 680);
    EXPECT_EQ(scene->locomotion.walkSpeed, 480);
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
    EXPECT_EQ(scene->timer, 1);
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
    // 90 s old, up to 39 a dance while music plays, up to 45 a snowball while festive, else a stand of
    // 2 ... 5 s. A copy of the random source tells which r comes next.
    enum class Band { talk, hobby, dance, snowball, stand };
    scene->sensors = std::make_unique<Sensors>(Sensors::Facilities{});
    std::set<int> seen;
    for (std::uint64_t seed = 0; seed < 2400; ++seed) {
        const bool hobbyDue = seed % 2, music = seed / 2 % 2, festive = seed / 4 % 2;
        scene->extras.stay = true;
        scene->extras.staySpot = scene->me->pos;
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 0;
        scene->needs.hobby.reset();
        scene->needs.lastHobby = hobbyDue ? scene->now - 90.5 : scene->now - 90;
        scene->sensors->audioPlaying = music;
        Settings::christmas.set(festive);
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        Random::shared().seed(seed);
        Random probe = Random::shared();
        const int r = probe.integer(0, 99);
        const Band want = r <= 17                         ? Band::talk
                          : r <= 31 && hobbyDue           ? Band::hobby
                          : r >= 32 && r <= 39 && music   ? Band::dance
                          : r >= 40 && r <= 45 && festive ? Band::snowball
                                                          : Band::stand;
        scene->stayBehaviour();
        const auto ball = scene->things->first("snowball");
        const Band got = scene->mode == ZibScene::Mode::hobby   ? Band::hobby
                         : scene->mode == ZibScene::Mode::dance ? Band::dance
                         : ball                                 ? Band::snowball
                         : !bubbleText().isEmpty()              ? Band::talk
                                                                : Band::stand;
        ASSERT_EQ(got, want) << "r " << r << (hobbyDue ? " hobby due" : "") << (music ? " music" : "")
                             << (festive ? " festive" : "");
        if (got == Band::talk) {
            EXPECT_EQ(scene->timer, 2);
            EXPECT_TRUE(
                QStringList({"Hm.", "Still here.", "It's quiet.", "Don't mind me."}).contains(bubbleText()));
            EXPECT_EQ(lastSituation(),
                      "You have been told to stay put in one spot, and you are staying. Pass "
                      "comment on what they are up to.");
        }
        if (got == Band::dance) {
            EXPECT_EQ(scene->timer, 6);
        }
        if (got == Band::snowball) scene->things->remove(ball, false);
        if (got == Band::stand) {
            EXPECT_GE(scene->timer, 2);
            EXPECT_LE(scene->timer, 5);
        }
        if (got == Band::hobby) scene->needs.hobby.reset();
        seen.insert(r);
    }
    for (int edge : {17, 18, 31, 32, 39, 40, 45, 46})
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

TEST_F(Actions, AKickSendsTheBallAtBazOrAtSomethingBreakableWhenCross) {
    auto& d = scene->memory->data;
    auto ball = scene->things->spawn("ball", {1300, 30});
    struct Case {
        const char* what;
        std::optional<double> bazX;
        double mood;
        std::optional<double> pintX; // something breakable about
        int direction;               // 0: either way
    };
    const Case cases[] = {
        {"calm, nothing about", {}, 0, {}, 0},
        {"cross, a pint on his left", {}, -36, 600, -1},
        {"cross, a pint on his right", {}, -36, 1700, +1},
        {"not quite cross, a pint on his left", {}, -35, 600, 0},
        {"Baz on his right", 1600, 0, {}, +1},
        {"Baz on his left, cross, a pint on his right", 800, -50, 1700, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bazX) {
            scene->baz().summon();
            scene->baz().rival()->actor.pos.setX(*c.bazX);
        }
        Thing::Ptr pint;
        if (c.pintX) pint = scene->things->spawn("pint", {*c.pintX, 30});
        std::set<int> directions;
        double minX = 1e9, maxX = 0, minY = 1e9, maxY = 0;
        int goals = 0;
        sounds.clear();
        for (int i = 0; i < 300; ++i) {
            ball->node->position = {1300, 30 + ball->height / 2};
            ball->vel = {0, 0};
            ball->resting = true;
            ball->riding = Thing::Ride{7, 0};
            scene->me->pos = {1200, 30};
            scene->me->bubble.reset();
            scene->speech.lastSay = -1000;
            d.boredom = 50;
            d.mood = c.mood;
            d.hunger = 30;
            ASSERT_TRUE(doOnArrival("kick"));
            const int dir = ball->vel.x() > 0 ? 1 : -1;
            directions.insert(dir);
            EXPECT_EQ(scene->me->rig->facing, dir);
            minX = std::min(minX, std::abs(ball->vel.x())), maxX = std::max(maxX, std::abs(ball->vel.x()));
            minY = std::min(minY, ball->vel.y()), maxY = std::max(maxY, ball->vel.y());
            EXPECT_FALSE(ball->resting || ball->riding);
            EXPECT_EQ(ball->quietUntil, scene->now + 0.5);
            EXPECT_EQ(d.boredom, 44);
            if (bubbleText() == "Goal.") ++goals;
            EXPECT_EQ(sounds.count("kick"), i + 1);
        }
        const std::set<int> either{-1, 1};
        EXPECT_EQ(directions, c.direction ? std::set<int>{c.direction} : either);
        // Speeds drawn from 450 ... 880 sideways and 450 ... 920 up.
        EXPECT_GE(minX, 450);
        EXPECT_LT(minX, 465);
        EXPECT_LE(maxX, 880);
        EXPECT_GT(maxX, 865);
        EXPECT_GE(minY, 450);
        EXPECT_LT(minY, 470);
        EXPECT_LE(maxY, 920);
        EXPECT_GT(maxY, 900);
        EXPECT_GT(goals, 50) << "one kick in four";
        EXPECT_LT(goals, 100);
        if (pint) scene->things->remove(pint, false);
        BazPeer::remove(scene->baz());
    }
}

TEST_F(Actions, AHurlLiftsTheThingAndThrowsItAtSomethingBreakable) {
    auto& d = scene->memory->data;
    struct Case {
        const char* what;
        double hisX;
        std::optional<double> pintX;
        int direction;
    };
    const Case cases[] = {{"left half, nothing breakable", 700, {}, +1},
                          {"right half, nothing breakable", 1200, {}, -1},
                          {"a pint on his left", 700, 300, -1},
                          {"a pint on his right", 1200, 1800, +1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Thing::Ptr pint;
        if (c.pintX) pint = scene->things->spawn("pint", {*c.pintX, 30});
        double minX = 1e9, maxX = 0, minY = 1e9, maxY = 0;
        for (int i = 0; i < 300; ++i) {
            auto ball = scene->things->spawn("ball", {c.hisX + 100, 30});
            ball->resting = true;
            scene->me->pos = {c.hisX, 30};
            scene->me->bubble.reset();
            scene->speech.lastSay = -1000;
            d.mood = -40;
            d.hunger = 90; // no kick for the ball: only the hurl
            ASSERT_TRUE(doOnArrival("hurl"));
            EXPECT_EQ(scene->me->rig->facing, c.direction);
            EXPECT_EQ(ball->vel.x() > 0 ? 1 : -1, c.direction);
            // Lifted over his head: 60 above his feet, its middle for a round ball.
            EXPECT_EQ(ball->node->position, QPointF(scene->me->pos.x(), 30 + 60 + ball->height / 2));
            minX = std::min(minX, std::abs(ball->vel.x())), maxX = std::max(maxX, std::abs(ball->vel.x()));
            minY = std::min(minY, ball->vel.y()), maxY = std::max(maxY, ball->vel.y());
            EXPECT_FALSE(ball->resting);
            EXPECT_EQ(ball->quietUntil, scene->now + 0.5);
            EXPECT_EQ(d.mood, -32);
            EXPECT_EQ(bubbleText(), "RIGHT.");
            scene->things->remove(ball, false);
        }
        EXPECT_GE(minX, 900);
        EXPECT_LT(minX, 920);
        EXPECT_LE(maxX, 1350);
        EXPECT_GT(maxX, 1330);
        EXPECT_GE(minY, 250);
        EXPECT_LT(minY, 265);
        EXPECT_LE(maxY, 600);
        EXPECT_GT(maxY, 585);
        if (pint) scene->things->remove(pint, false);
    }
}

TEST_F(Actions, AShovePushesFurnitureTowardTheMiddleAndEndsWithASave) {
    auto& d = scene->memory->data;
    for (const double bedX : {1300.0, 500.0}) {
        SCOPED_TRACE(bedX);
        const int toward = bedX < 960 ? 1 : -1;
        double least = 1e9, most = 0;
        for (int i = 0; i < 300; ++i) {
            auto bed = scene->things->spawn("bed", {bedX, 30});
            bed->resting = true;
            scene->me->pos = {bedX - 150, 30};
            scene->locomotion.riding.reset();
            d.boredom = 50;
            ASSERT_TRUE(doOnArrival("shove"));
            EXPECT_EQ(scene->locomotion.pushing, bed);
            EXPECT_EQ(scene->me->rig->facing, toward);
            EXPECT_EQ(scene->mode, ZibScene::Mode::walk);
            EXPECT_EQ(scene->locomotion.walkSpeed, 60);
            const double by = (scene->locomotion.walkTarget - scene->me->pos.x()) * toward;
            least = std::min(least, by), most = std::max(most, by);
            ASSERT_TRUE(scene->locomotion.onArrive);
            Settings::things.set(QJsonArray{});
            scene->locomotion.onArrive();
            EXPECT_FALSE(scene->locomotion.pushing);
            EXPECT_EQ(d.boredom, 45);
            EXPECT_EQ(Settings::things.value().size(), 1) << "the bed is saved where it was pushed";
            scene->things->remove(bed, false);
        }
        // Pushed 80 ... 220 points along.
        EXPECT_GE(least, 80);
        EXPECT_LT(least, 90);
        EXPECT_LE(most, 220);
        EXPECT_GT(most, 210);
    }
}

TEST_F(Actions, PursueTellsHisLevelAndArrivalByTheirEdges) {
    // Within 26 points up or down the thing is on his level: he walks to it.
    for (const auto& [above, walks] : {std::pair{25.9, true}, std::pair{26.0, false}}) {
        SCOPED_TRACE(above);
        ASSERT_TRUE(settle());
        scene->me->pos = {1200, 30};
        auto biscuit = scene->things->spawn("biscuit", {900, 30 + above});
        scene->pursue(biscuit, [] {});
        EXPECT_EQ(scene->mode, walks ? ZibScene::Mode::walk : ZibScene::Mode::air);
        scene->things->remove(biscuit, false);
    }
    // Otherwise he leaps to the surface found 4 points above the thing's foot: the ledge at 580 when
    // the thing stands less than 5 points below its top.
    for (const auto& [foot, lands] : {std::pair{575.5, 580.0}, std::pair{575.0, 30.0}}) {
        SCOPED_TRACE(foot);
        ASSERT_TRUE(settle());
        scene->me->pos = {1200, 30};
        scene->locomotion.riding.reset();
        auto biscuit = scene->things->spawn("biscuit", {700, foot});
        biscuit->resting = true;
        scene->pursue(biscuit, [] {});
        EXPECT_EQ(scene->mode, ZibScene::Mode::air);
        until(ZibScene::Mode::idle);
        EXPECT_EQ(scene->me->pos.y(), lands);
        scene->things->remove(biscuit, false);
    }
    // On arrival the action runs when he stands less than half its width + 44 to its side and less than
    // 44 below or above its foot.
    struct Case {
        double side, above; // where he stands, from the middle of its width and from its foot
        bool runs;
    };
    auto biscuit = scene->things->spawn("biscuit", {900, 30});
    biscuit->resting = true;
    const double half = biscuit->width / 2;
    for (const Case c : {Case{half + 43.9, 0, true}, Case{half + 44, 0, false}, Case{-half - 43.9, 0, true},
                         Case{-half - 44, 0, false}, Case{0, 43.9, true}, Case{0, 44, false},
                         Case{0, -43.9, true}, Case{0, -44, false}}) {
        SCOPED_TRACE(testing::Message() << c.side << " to the side, " << c.above << " above");
        scene->me->pos = {1200, 30};
        biscuit->node->position = {900, 30};
        int done = 0;
        scene->pursue(biscuit, [&] { ++done; });
        ASSERT_TRUE(scene->locomotion.onArrive);
        scene->me->pos = {900 + c.side, 30};
        biscuit->node->position = {900, 30 + c.above};
        scene->locomotion.onArrive();
        EXPECT_EQ(done, c.runs ? 1 : 0);
    }
}

TEST_F(Actions, EatingByKind) {
    auto& d = scene->memory->data;
    const QString happy = " It is exactly what you had been wanting, so you are properly happy for once.";
    const QString pleased = " You are quietly pleased.";
    struct Case {
        const char* key;
        const char* wish; // the key of a pending wish, "" for none
        QString situation;
        QString fallback; // "" for a line of the pint table
        QStringList stickers;
    };
    const Case cases[] = {
        {"pint",
         "pint",
         "You just drank the pint they bought you, in one go. You are now drunk." + happy,
         "",
         {"firstBite", "drunk"}},
        {"pint",
         "",
         "You just drank the pint they bought you, in one go. You are now drunk." + pleased,
         "",
         {"firstBite", "drunk"}},
        {"dinner",
         "dinner",
         "You just ate the whole dinner they bought you. You are full." + happy,
         "Right. That was actually lovely.",
         {"firstBite"}},
        {"dinner",
         "pint",
         "You just ate the whole dinner they bought you. You are full." + pleased,
         "Right. That was actually lovely.",
         {"firstBite"}},
        {"fruit",
         "",
         "You just ate an apple that fell off the plant you have been watering yourself.",
         "Grew that myself.",
         {"firstBite", "orchard"}},
        {"biscuit",
         "biscuit",
         "You just ate the biscuit they bought you." + happy,
         "...Fine. That was decent.",
         {"firstBite"}},
        {"goldbiscuit",
         "biscuit",
         "You just ate the biscuit they bought you." + happy,
         "...Fine. That was decent.",
         {"firstBite"}},
        {"goldbiscuit",
         "",
         "You just ate the biscuit they bought you." + pleased,
         "...Fine. That was decent.",
         {"firstBite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " wished for " << c.wish);
        Defaults::shared().remove(Settings::stickers.name());
        Achievements::reloadShared();
        scene->needs.wish.reset();
        if (*c.wish) scene->needs.wish = Lines::Wish{c.wish, c.wish};
        d.mood = 0;
        remarks.clear();
        sounds.clear();
        scene->me->bubble.reset();
        scene->speech.lastSay = scene->now; // a forced remark: it comes all the same
        const qint64 eats = Achievements::shared().count("eats");
        scene->eat(scene->things->spawn(c.key, {1200, 30}));
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_EQ(remarks[0].situation, c.situation);
        if (c.fallback.isEmpty()) {
            EXPECT_TRUE(Lines::pint.contains(remarks[0].fallback)) << remarks[0].fallback.toStdString();
        } else {
            EXPECT_EQ(remarks[0].fallback, c.fallback);
        }
        EXPECT_EQ(scene->needs.wish.has_value(), *c.wish && !QString(c.situation).endsWith(happy));
        EXPECT_EQ(sounds.count("pop"), 1);
        for (const char* id : {"firstBite", "drunk", "orchard", "glutton"})
            EXPECT_EQ(Achievements::shared().earned().contains(id), c.stickers.contains(id)) << id;
        EXPECT_EQ(Achievements::shared().count("eats"), eats + 1);
    }
    // "nom" floats up from him in white, once per bite.
    int noms = 0;
    std::function<void(const kit::Node&)> walk = [&](const kit::Node& node) {
        for (const auto& child : node.children()) {
            if (auto l = std::dynamic_pointer_cast<kit::LabelNode>(child); l && l->text == "nom") {
                ++noms;
                EXPECT_EQ(l->fontColour, QColor(Qt::white));
            }
            walk(*child);
        }
    };
    walk(*scene);
    EXPECT_EQ(noms, int(std::size(cases)));
}

TEST_F(Actions, TheGluttonStickerComesWithTheTwentyFifthBite) {
    auto& stickers = Achievements::shared();
    stickers.bump("eats", 23);
    scene->speech.muted = true; // his mouth moves 0.9 s for the bite alone, without a line after it
    scene->eat(scene->things->spawn("biscuit", {1200, 30}));
    EXPECT_EQ(scene->me->rig->talkUntil, scene->now + 0.9);
    EXPECT_EQ(stickers.count("eats"), 24);
    EXPECT_FALSE(stickers.earned().contains("glutton"));
    scene->eat(scene->things->spawn("biscuit", {1200, 30}));
    EXPECT_TRUE(stickers.earned().contains("glutton"));
}

TEST_F(Actions, TheFirstTipsyLineIsDrawnSevenToElevenSecondsAfterAPint) {
    double least = 1e9, most = 0;
    for (int i = 0; i < 300; ++i) {
        scene->eat(scene->things->spawn("pint", {1200, 30}));
        least = std::min(least, scene->needs.nextSlur - scene->now);
        most = std::max(most, scene->needs.nextSlur - scene->now);
    }
    EXPECT_GE(least, 7);
    EXPECT_LT(least, 7.1);
    EXPECT_LE(most, 11);
    EXPECT_GT(most, 10.9);
}

TEST_F(Actions, AGrantedWishCheersHimAndTheNextComesFifteenToThirtyMinutesLater) {
    auto& d = scene->memory->data;
    for (const char* key : {"hat", "pint", "portals"}) {
        SCOPED_TRACE(key);
        d.mood = 0;
        scene->needs.wish = Lines::Wish{key, "it"};
        const double before = scene->needs.nextWish;
        EXPECT_EQ(scene->wished("dinner"), " You are quietly pleased.") << "another key changes nothing";
        EXPECT_TRUE(scene->needs.wish);
        EXPECT_EQ(scene->needs.nextWish, before);
        EXPECT_EQ(d.mood, 0);
        // The one draw this makes: uniform 900 ... 1800 s from now.
        Random probe = Random::shared();
        const double next = scene->now + probe.uniform(900, 1800);
        EXPECT_EQ(scene->wished(key),
                  " It is exactly what you had been wanting, so you are properly happy for once.");
        EXPECT_FALSE(scene->needs.wish);
        EXPECT_EQ(scene->needs.nextWish, next);
        EXPECT_EQ(d.mood, 30);
    }
    d.mood = 90;
    scene->needs.wish = Lines::Wish{"pint", "a pint"};
    scene->wished("pint");
    EXPECT_EQ(d.mood, 100) << "mood goes no higher than 100";
}

TEST_F(Actions, AFloatingSpriteRisesAboveHisHeadAndFades) {
    const auto sprites = [this] {
        std::vector<kit::SpriteNode::Ptr> out;
        for (const auto& stage : scene->locomotion.stages)
            for (const auto& child : stage.root->children())
                if (auto s = std::dynamic_pointer_cast<kit::SpriteNode>(child); s && s->zPosition == 20)
                    out.push_back(s);
        return out;
    };
    const auto puff = SpriteBook::shared().texture("puff");
    double least = 1e9, most = -1e9;
    for (int i = 0; i < 200; ++i) {
        scene->me->rig->yScale = i % 2 ? 1 : 0.5;
        ASSERT_TRUE(sprites().empty());
        scene->extras.indoors = true;
        scene->leaveHouse(); // a puff as he steps out
        const auto all = sprites();
        ASSERT_EQ(all.size(), 1u);
        const auto& s = *all[0];
        EXPECT_EQ(s.size, puff->size());
        EXPECT_EQ(s.anchorPoint, QPointF(0.5, 0));
        EXPECT_EQ(s.xScale, 3);
        EXPECT_EQ(s.yScale, 3);
        EXPECT_EQ(s.position.y(), scene->me->pos.y() + 78 * scene->me->rig->yScale);
        least = std::min(least, s.position.x() - scene->me->pos.x());
        most = std::max(most, s.position.x() - scene->me->pos.x());
        const QPointF start = s.position;
        all[0]->advanceActions(0.35);
        EXPECT_NEAR(s.position.y() - start.y(), 15, 1e-6) << "30 up in 0.7 s";
        EXPECT_EQ(s.position.x(), start.x()) << "straight up";
        EXPECT_NEAR(s.alpha, 0.5, 1e-6);
        all[0]->advanceActions(0.34);
        EXPECT_EQ(sprites().size(), 1u);
        all[0]->advanceActions(0.02);
        EXPECT_TRUE(sprites().empty());
    }
    // Up to 22 points to either side.
    EXPECT_GE(least, -22);
    EXPECT_LT(least, -20);
    EXPECT_LE(most, 22);
    EXPECT_GT(most, 20);
}

TEST_F(Actions, APintsLineIsNeverTheOneLastPickedForPints) {
    // The pint lines share one memory of the last line picked, under "pint".
    for (int i = 0; i < 150; ++i) {
        const QString last = Lines::pick(Lines::pint, "pint");
        remarks.clear();
        scene->eat(scene->things->spawn("pint", {1200, 30}));
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_NE(remarks[0].fallback, last);
    }
}

TEST_F(Actions, AHurledThingThatDoesNotRollIsLiftedBySixtyPoints) {
    auto duck = scene->things->spawn("duck", {1300, 30});
    duck->resting = true;
    scene->memory->data.mood = -40;
    scene->memory->data.hunger = 90;
    ASSERT_TRUE(doOnArrival("hurl"));
    EXPECT_EQ(duck->node->position, QPointF(scene->me->pos.x(), 30 + 60));
}

TEST_F(Actions, AShoveGoesTowardTheMiddleFromEitherSideOfIt) {
    for (const auto& [x, toward] : {std::pair{959.0, 1}, std::pair{960.0, -1}}) {
        SCOPED_TRACE(x);
        auto bed = scene->things->spawn("bed", {x, 30});
        bed->resting = true;
        scene->me->pos = {x - 150, 30};
        scene->memory->data.boredom = 50;
        ASSERT_TRUE(doOnArrival("shove"));
        EXPECT_EQ(scene->me->rig->facing, toward);
        scene->locomotion.onArrive = nullptr;
        scene->locomotion.pushing = nullptr;
        scene->things->remove(bed, false);
    }
}

TEST_F(Actions, ClimbingIntoACannonArmsItForNineTenthsOfASecond) {
    auto cannon = scene->things->spawn("cannon", {1300, 30});
    scene->mode = ZibScene::Mode::walk;
    scene->locomotion.onArrive = [] {};
    scene->locomotion.riding = ZibScene::Riding{7, 400, "Editor"};
    scene->climbIn(cannon);
    EXPECT_TRUE(cannon->holdsCritter);
    EXPECT_EQ(cannon->fireAt, scene->now + 0.9);
    EXPECT_EQ(scene->reactions.lastCannon, scene->now);
    EXPECT_FALSE(scene->locomotion.onArrive || scene->locomotion.riding || scene->locomotion.pushing);
    EXPECT_TRUE(scene->me->rig->hidden && scene->me->shadow->hidden);
    EXPECT_EQ(scene->mode, ZibScene::Mode::inCannon);

    // A cannon that is loaded or already holds him is refused.
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded);
        auto other = scene->things->spawn("cannon", {1500, 30});
        if (loaded)
            other->loaded = scene->things->spawn("biscuit", {1500, 30});
        else
            other->holdsCritter = true;
        scene->climbIn(other);
        EXPECT_FALSE(other->fireAt);
    }
}

TEST_F(Actions, AChaseWithMischiefStealsAtOnce) {
    scene->mischief = false;
    Settings::mischief.set(false);
    scene->beginChase();
    EXPECT_TRUE(scene->mischief);
    EXPECT_TRUE(Settings::mischief.value());
    EXPECT_EQ(scene->mode, ZibScene::Mode::chase);
    EXPECT_EQ(scene->timer, 4);
}

TEST_F(Actions, StayingPutByItsEdges) {
    // His spot's surface is the one found 6 points above it; he leaps back when more than 26 points off
    // its height, walks back when more than 14 to the side, and fetches food that is no gift only when
    // hunger is above 60.
    struct Case {
        const char* what;
        QPointF spot, him;
        double hunger;
        bool food;
        ZibScene::Mode mode; // air: a leap, walk: a walk, idle: neither (he stays where he is)
    };
    using M = ZibScene::Mode;
    const Case cases[] = {
        {"spot 7 below the ledge: the floor", {700, 573}, {700, 30}, 10, false, M::idle},
        {"spot 6.5 below the ledge: the ledge", {700, 573.5}, {700, 30}, 10, false, M::air},
        {"26 above his floor", {1200, 30}, {1200, 56}, 10, false, M::idle},
        {"26.5 above his floor", {1200, 30}, {1200, 56.5}, 10, false, M::air},
        {"14 to the side", {1200, 30}, {1214, 30}, 10, false, M::idle},
        {"14.5 to the side", {1200, 30}, {1214.5, 30}, 10, false, M::walk},
        {"food at hunger 60", {1200, 30}, {1200, 30}, 60, true, M::idle},
        {"food at hunger 61", {1200, 30}, {1200, 30}, 61, true, M::walk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->settle();
        scene->extras.stay = true;
        scene->extras.staySpot = c.spot;
        scene->me->pos = c.him;
        scene->memory->data.hunger = c.hunger;
        scene->needs.lastHobby = scene->now; // no hobby: he talks or stands
        Thing::Ptr food;
        if (c.food) food = scene->things->spawn("biscuit", {1400, 30});
        scene->stayBehaviour();
        EXPECT_EQ(scene->mode, c.mode);
        if (food) scene->things->remove(food, false);
    }
}
