#include "SceneFixture.h"

#include "scene/Lines.h"
#include "services/Achievements.h"

#include <cmath>

namespace {

class Needs : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->mode = ZibScene::Mode::idle;
        scene->needs.nextWish = 1e9;
        scene->needs.needAccum = 0;
        scene->speech.lastSay = -1000;
        scene->me->bubble.reset();
    }
    // The needs tick alone, `seconds` of scene time in steps of `dt`.
    void tick(double seconds, double dt = 0.05) {
        for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) {
            scene->now += dt;
            scene->tickNeeds(dt);
        }
    }
};

} // namespace

TEST_F(Needs, HungerAndBoredomFillAndStop) {
    auto& d = scene->memory->data;
    d.hunger = d.boredom = 0;
    tick(1.45 * 3600, 0.5);
    EXPECT_LT(d.boredom, 100);
    tick(0.1 * 3600, 0.5);
    EXPECT_EQ(d.boredom, 100);
    EXPECT_LT(d.hunger, 100);
    tick(2.5 * 3600, 0.5);
    EXPECT_EQ(d.hunger, 100);
    EXPECT_GE(d.mood, -100);
}

TEST_F(Needs, MoodFollowsItsTarget) {
    auto& d = scene->memory->data;
    struct Case {
        double hunger, boredom, target;
    };
    for (const Case c : {Case{80, 90, -31}, Case{60, 60, 10}, Case{30, 75, -0.5}}) {
        d.hunger = c.hunger;
        d.boredom = c.boredom;
        d.mood = 0;
        scene->tickNeeds(0.001);
        EXPECT_NEAR(d.mood, c.target * 0.001 / 300, 1e-8) << c.hunger << "/" << c.boredom;
    }
}

TEST_F(Needs, TheTwentySecondTickSavesAtMostEveryThirty) {
    QDateTime clock = QDateTime::currentDateTime();
    scene->memory->now = [&] { return clock; };
    scene->memory->lastSave = clock;
    const QDateTime start = clock;
    std::vector<qint64> saves; // seconds after start
    for (int s = 1; s <= 120; ++s) {
        clock = start.addSecs(s);
        const QDateTime before = scene->memory->lastSave;
        scene->now += 1;
        scene->tickNeeds(1);
        if (scene->memory->lastSave != before) saves.push_back(s);
    }
    EXPECT_EQ(saves, (std::vector<qint64>{40, 80, 120}));
}

TEST_F(Needs, WishesComeLapseAndAreGranted) {
    // Everything else already on screen and the hat owned: only the three treats are left to wish for.
    for (const char* key : {"ball", "plant", "bed", "tv", "trampoline", "fan", "cannon"})
        scene->things->spawn(key, {300, 30});
    scene->ownsHat = true;
    for (int i = 0; i < 12; ++i) {
        scene->needs.wish.reset();
        scene->needs.nextWish = scene->now;
        tick(20, 1);
        ASSERT_TRUE(scene->needs.wish);
        EXPECT_TRUE(QStringList({"dinner", "pint", "biscuit"}).contains(scene->needs.wish->key))
            << scene->needs.wish->key.toStdString();
        EXPECT_EQ(bubbleText(), "I could really go for " + scene->needs.wish->label + ".");
    }

    // Ignored for half an hour: it lapses with mood 10 lower.
    auto& d = scene->memory->data;
    d.hunger = d.boredom = 0;
    d.mood = 10; // its own target: the drift adds nothing
    scene->needs.wishAt = scene->now - 1790;
    tick(20, 1);
    EXPECT_FALSE(scene->needs.wish);
    EXPECT_NEAR(d.mood, 0, 1e-6);
    EXPECT_GE(scene->needs.nextWish, scene->now + 880);
    EXPECT_LE(scene->needs.nextWish, scene->now + 1800);

    // Granted by the matching key only.
    scene->needs.wish = Lines::Wish{"pint", "a pint"};
    EXPECT_EQ(scene->wished("biscuit"), " You are quietly pleased.");
    EXPECT_TRUE(scene->needs.wish);
    EXPECT_EQ(scene->wished("pint"),
              " It is exactly what you had been wanting, so you are properly happy for once.");
    EXPECT_FALSE(scene->needs.wish);
    EXPECT_NEAR(d.mood, 30, 1e-6);
}

TEST_F(Needs, HungerNagComesBeforeTheBoredomNag) {
    auto& d = scene->memory->data;
    d.hunger = 75;
    d.boredom = 80;
    tick(20, 1);
    EXPECT_EQ(scene->needs.lastHungerNag, scene->now);
    EXPECT_EQ(scene->needs.lastBoredNag, -1000);
    EXPECT_EQ(bubbleText(), "I'm starving, for what it's worth.");
    tick(20, 1);
    EXPECT_EQ(scene->needs.lastBoredNag, scene->now);
    scene->mode = ZibScene::Mode::sleep; // asleep he keeps his complaints to himself
    scene->needs.lastHungerNag = scene->needs.lastBoredNag = -1000;
    tick(20, 1);
    EXPECT_EQ(scene->needs.lastHungerNag, -1000);
}

TEST_F(Needs, APintMakesHimSlurForFortyFiveSeconds) {
    std::vector<double> said; // seconds after the pint
    ZibScene::onSpeak = [&](bool, const QString& line) {
        if (Lines::tipsy.contains(line)) said.push_back(scene->now);
    };
    const double start = scene->now;
    scene->eat(scene->things->spawn("pint", {960, 30}));
    EXPECT_NEAR(scene->drunkUntil, start + 45, 1e-9);
    for (int i = 0; i < 70 * 20; ++i) {
        scene->me->bubble.reset(); // each line has faded by the next
        scene->now += 0.05;
        scene->tickNeeds(0.05);
    }
    ZibScene::onSpeak = nullptr;
    ASSERT_GE(said.size(), 2u);
    EXPECT_GE(said.front() - start, 7);
    EXPECT_LE(said.front() - start, 11.1);
    for (size_t i = 1; i < said.size(); ++i) {
        EXPECT_GE(said[i] - said[i - 1], 9);
        EXPECT_LE(said[i] - said[i - 1], 15.1);
    }
    EXPECT_LT(said.back() - start, 45);
}

TEST_F(Needs, CaughtAtAHobbyOnlyAfterThePointerLeftAndCameBack) {
    const QPointF feet = scene->me->pos;
    scene->typing.lastTyped = scene->now = 100; // no nap
    pointAt(feet + QPointF(-40, 40));
    run(1.0 / 30);
    scene->beginHobby(Lines::hobbies[0]);
    EXPECT_FALSE(scene->needs.hobbyArmed);
    EXPECT_FALSE(scene->me->rig->prop->hidden);
    run(1);
    EXPECT_EQ(scene->mode, ZibScene::Mode::hobby); // the pointer never left

    pointAt(feet + QPointF(-400, 40));
    run(1.0 / 30);
    EXPECT_TRUE(scene->needs.hobbyArmed);
    const qint64 caught = scene->memory->data.doneToday.value("caught");
    pointAt(feet + QPointF(-40, 40));
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air); // he jumps in fright
    EXPECT_FALSE(scene->needs.hobby);
    EXPECT_TRUE(scene->me->rig->prop->hidden);
    EXPECT_EQ(scene->memory->data.doneToday.value("caught"), caught + 1);
    EXPECT_TRUE(Achievements::shared().earned().contains("caught"));
    ASSERT_TRUE(scene->locomotion.landingRemark);
    EXPECT_TRUE(scene->locomotion.landingRemark->situation.contains("quietly playing on your Game Boy when"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(bubbleText(), "I wasn't... that's not... it's research.");

    // Begun with the pointer far away: armed at once.
    pointAt(feet + QPointF(-400, 40));
    run(1.0 / 30);
    scene->beginHobby(Lines::hobbies[1]);
    EXPECT_TRUE(scene->needs.hobbyArmed);
}

TEST_F(Needs, WateringThePlant) {
    Defaults::shared().set("waterings", 2);
    auto plant = scene->things->spawn("plant", {800, 30});
    auto poo = scene->things->spawn("poo", {850, 30});
    scene->waterPlant(plant);
    EXPECT_TRUE(poo->gone);
    EXPECT_EQ(Defaults::shared().integer("waterings"), 5);
    EXPECT_EQ(scene->mode, ZibScene::Mode::hobby);
    auto far = scene->things->spawn("poo", {1000, 30});
    scene->waterPlant(plant);
    EXPECT_FALSE(far->gone);
    EXPECT_EQ(Defaults::shared().integer("waterings"), 6);
    EXPECT_TRUE(Achievements::shared().earned().contains("gardener"));
}

TEST_F(Needs, AHobbyLastsItsTimeAndIsCaughtOnlyByAPointerThatCameBack) {
    const auto& h = Lines::hobbies.at(0);
    struct Case {
        double startAway; // the pointer's distance from his feet when the hobby starts
        double nowAway;   // then its distance from his middle (30 above his feet)
        bool caught;
    };
    const Case cases[] = {{171, 84, true}, {171, 86, false}, {169, 50, false}, {500, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startAway);
        const QPointF feet = scene->me->pos;
        scene->cursor = feet + QPointF(c.startAway, 0);
        pointAt(scene->cursor);
        scene->beginHobby(h);
        ASSERT_EQ(scene->mode, ZibScene::Mode::hobby);
        EXPECT_EQ(scene->needs.lastHobby, scene->now);
        EXPECT_GE(scene->timer, 25);
        EXPECT_LE(scene->timer, 70);
        EXPECT_EQ(scene->needs.hobbyArmed, c.startAway > 170);
        pointAt(feet + QPointF(c.nowAway, 30));
        run(1.0 / 30);
        EXPECT_EQ(!scene->needs.hobby.has_value(), c.caught);
        scene->needs.hobby.reset();
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = feet;
    }

    // Left alone it ends when its time is up, with an idle time of 2 s.
    pointAt(scene->me->pos + QPointF(1000, 0));
    scene->beginHobby(h);
    scene->timer = 1;
    run(0.9);
    EXPECT_EQ(scene->mode, ZibScene::Mode::hobby);
    run(0.2);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    EXPECT_GT(scene->timer, 1.85);
    EXPECT_LE(scene->timer, 2);
    EXPECT_FALSE(scene->needs.hobby);
    EXPECT_TRUE(scene->me->rig->prop->hidden);
}
