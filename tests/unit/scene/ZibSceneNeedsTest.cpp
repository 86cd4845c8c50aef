#include "SceneFixture.h"

#include "scene/Lines.h"
#include "services/Achievements.h"
#include "services/Stats.h"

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
    const Case cases[] = {
        {171, 84, true}, {171, 86, false}, {171, 85.5, false}, {169, 50, false}, {500, 0, true}};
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

// Hunger fills in 14400 s and boredom in 5400 s; the mood's target loses what hunger is above 60 and
// 0.7 of what boredom is above 60.
TEST_F(Needs, TheirRatesAndTheMoodsTargetAtItsEdges) {
    auto& d = scene->memory->data;
    d.hunger = d.boredom = 0;
    d.mood = 10;
    scene->tickNeeds(54);
    EXPECT_NEAR(d.boredom, 1, 1e-12);
    EXPECT_NEAR(d.hunger, 54.0 / 144, 1e-12);
    struct Case {
        double hunger, boredom, target;
    };
    for (const Case c : {Case{60.5, 0, 9.5}, Case{0, 60.5, 10 - 0.35}, Case{59.5, 59.5, 10}}) {
        SCOPED_TRACE(testing::Message() << c.hunger << "/" << c.boredom);
        d.hunger = c.hunger;
        d.boredom = c.boredom;
        d.mood = 0;
        scene->tickNeeds(0.001);
        EXPECT_NEAR(d.mood, c.target * 0.001 / 300, 1e-9);
    }
}

// The 20-s tick saves the memory and the statistics only when their last save is over 30 s old.
TEST_F(Needs, SavesWaitForThirtySecondsOfWallClock) {
    QDateTime clock = QDateTime::currentDateTime();
    auto& stats = Stats::shared();
    const auto statsNow = stats.now;
    scene->memory->now = [&] { return clock; };
    stats.now = [&] { return clock; };
    for (const double ago : {29.9, 30.1}) {
        SCOPED_TRACE(ago);
        const QDateTime last = clock.addMSecs(qint64(-ago * 1000));
        scene->memory->lastSave = last;
        stats.lastSave = last;
        scene->needs.needAccum = 20;
        scene->tickNeeds(0.001);
        EXPECT_EQ(scene->memory->lastSave != last, ago > 30);
        EXPECT_EQ(stats.lastSave != last, ago > 30);
    }
    stats.now = statsNow;
}

// Wishes: what he can wish for, by what is about; a wish lapses after 1800 s, and the next one comes
// 900 to 1800 s later.
TEST_F(Needs, WhatHeWishesForAndWhenAWishLapses) {
    const QStringList treats{"a proper dinner", "a pint", "a biscuit"};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList labels;
    };
    const QStringList all{"plant", "bed", "tv", "trampoline", "fan", "cannon"};
    const Case cases[] = {
        {"everything about",
         [&] {
             scene->ownsHat = true;
             for (const auto& k : all + QStringList{"ball"})
                 scene->things->spawn(k, {300, 30});
         },
         treats},
        {"no football",
         [&] {
             scene->ownsHat = true;
             for (const auto& k : all)
                 scene->things->spawn(k, {300, 30});
         },
         treats + QStringList{"a football"}},
        {"no hat",
         [&] {
             for (const auto& k : all + QStringList{"ball"})
                 scene->things->spawn(k, {300, 30});
         },
         treats + QStringList{"a party hat"}},
        {"nothing at all", [] {},
         treats + QStringList{"a football", "a party hat", "a plant", "a bed", "a telly", "a trampoline",
                              "a fan", "a cannon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        scene->ownsHat = false;
        c.arrange();
        QSet<QString> seen;
        for (int i = 0; i < 120; ++i) {
            scene->needs.wish.reset();
            scene->needs.nextWish = scene->now - 1;
            scene->needs.needAccum = 20;
            scene->tickNeeds(0.001);
            ASSERT_TRUE(scene->needs.wish);
            seen.insert(scene->needs.wish->label);
            EXPECT_EQ(remarks.back().situation,
                      "You have decided you really want " + scene->needs.wish->label + ". Mention it.");
        }
        EXPECT_EQ(seen, QSet<QString>(c.labels.begin(), c.labels.end()));
    }

    auto& d = scene->memory->data;
    for (const double age : {1799.9, 1800.1}) {
        SCOPED_TRACE(age);
        scene->needs.wish = Lines::Wish{"pint", "a pint"};
        scene->needs.wishAt = scene->now + 0.001 - age;
        scene->needs.nextWish = 1e9;
        d.mood = -95;
        d.hunger = d.boredom = 0;
        scene->needs.needAccum = 20;
        scene->tickNeeds(0.001);
        EXPECT_EQ(!scene->needs.wish, age > 1800);
        EXPECT_NEAR(d.mood, age > 1800 ? -100 : -95, 0.01);
    }
    std::vector<double> next;
    for (int i = 0; i < 200; ++i) {
        scene->needs.wish = Lines::Wish{"pint", "a pint"};
        scene->needs.wishAt = scene->now - 2000;
        scene->needs.needAccum = 20;
        scene->tickNeeds(0.001);
        next.push_back(scene->needs.nextWish - scene->now);
    }
    expectSpread(next, 900, 1800, 20);
}

// The nags: hunger above 70 every 300 s at most, floating a white "grrrgl"; else boredom above 70 every
// 420 s at most.
TEST_F(Needs, NagsAtTheirLevelsAndGaps) {
    struct Case {
        double hunger, boredom;
        double hungerAgo, boredAgo; // seconds since each nag
        const char* said;           // the fallback, or nullptr
    };
    const Case cases[] = {
        {70.5, 0, 300.1, 1000, "I'm starving, for what it's worth."},
        {69.5, 0, 1000, 1000, nullptr},
        {75, 0, 299.9, 1000, nullptr},
        {0, 70.5, 1000, 420.1, "I'm bored."},
        {0, 69.5, 1000, 1000, nullptr},
        {0, 75, 1000, 419.9, nullptr},
    };
    auto& d = scene->memory->data;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.hunger << "/" << c.boredom << " " << c.hungerAgo << "/" << c.boredAgo);
        remarks.clear();
        scene->speech.lastSay = -1000;
        scene->me->bubble.reset();
        d.hunger = c.hunger;
        d.boredom = c.boredom;
        scene->needs.lastHungerNag = scene->now + 0.001 - c.hungerAgo;
        scene->needs.lastBoredNag = scene->now + 0.001 - c.boredAgo;
        const size_t grumbles = floating("grrrgl").size();
        scene->needs.needAccum = 20;
        scene->tickNeeds(0.001);
        if (!c.said) {
            EXPECT_TRUE(remarks.empty());
            continue;
        }
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_EQ(remarks.back().fallback, c.said);
        const bool hungry = c.hunger > 70;
        EXPECT_EQ(remarks.back().situation,
                  hungry ? "Your stomach is rumbling. You are hungry and have not been fed."
                         : "You are bored. Nothing has happened for ages.");
        EXPECT_EQ(floating("grrrgl").size(), grumbles + (hungry ? 1 : 0));
        if (hungry) {
            EXPECT_EQ(floating("grrrgl").back()->fontColour, QColor(Qt::white));
        }
    }
}

// Tipsy lines come 9 to 15 s apart, and only a line scheduled within the 45 s spell is said.
TEST_F(Needs, TipsyLinesKeepTheirRhythmWithinTheSpell) {
    std::vector<double> next;
    for (int i = 0; i < 300; ++i) {
        scene->drunkUntil = scene->now + 40;
        scene->needs.nextSlur = scene->now - 1;
        scene->me->bubble.reset();
        scene->tickNeeds(0.001);
        next.push_back(scene->needs.nextSlur - scene->now);
    }
    expectSpread(next, 9, 15, 0.1);

    scene->now += 100;
    QString said;
    ZibScene::onSpeak = [&](bool, const QString& line) { said = line; };
    for (const double scheduled : {44.9, 45.1}) { // seconds before the spell ends
        SCOPED_TRACE(scheduled);
        said.clear();
        scene->me->bubble.reset();
        scene->drunkUntil = scene->now + 10;
        scene->needs.nextSlur = scene->drunkUntil - scheduled;
        scene->tickNeeds(0.001);
        EXPECT_EQ(Lines::tipsy.contains(said), scheduled < 45);
    }
    ZibScene::onSpeak = nullptr;
}

// For a hobby he walks at 90 to 56 right of the telly, or 34 right of the plant, and faces left there.
TEST_F(Needs, AHobbyByTheTellyOrThePlant) {
    struct Case {
        const char* key;
        double offset;
        const char* doing;
    };
    for (const Case c :
         {Case{"tv", 56, "watching your little telly"}, Case{"plant", 34, "watering your plant"}}) {
        SCOPED_TRACE(c.key);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        auto t = scene->things->spawn(c.key, {600, 30});
        t->resting = true;
        scene->typing.lastTyped = scene->now + 1e6; // no nap
        for (int i = 0; i < 50 && scene->mode != ZibScene::Mode::walk; ++i) {
            scene->mode = ZibScene::Mode::idle;
            scene->startHobby();
        }
        ASSERT_EQ(scene->mode, ZibScene::Mode::walk);
        EXPECT_EQ(scene->locomotion.walkTarget, 600 + c.offset);
        EXPECT_EQ(scene->locomotion.walkSpeed, 90);
        EXPECT_EQ(scene->needs.lastHobby, scene->now);
        for (int i = 0; i < 30 * 20 && scene->mode == ZibScene::Mode::walk; ++i)
            run(1.0 / 30);
        ASSERT_EQ(scene->mode, ZibScene::Mode::hobby);
        EXPECT_EQ(scene->me->rig->facing, -1);
        ASSERT_TRUE(scene->needs.hobby);
        EXPECT_EQ(scene->needs.hobby->doing, c.doing);
        scene->needs.hobby.reset();
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {1200, 30};
    }
}

// A poo counts for the plant within 90 points of it.
TEST_F(Needs, APooWithinNinetyPointsFeedsThePlant) {
    for (const double dx : {90.0, -90.0, 90.5}) {
        SCOPED_TRACE(dx);
        Defaults::shared().set("waterings", 0);
        auto plant = scene->things->spawn("plant", {800, 30});
        auto poo = scene->things->spawn("poo", {800 + dx, 30});
        scene->waterPlant(plant);
        const bool fed = std::abs(dx) <= 90;
        EXPECT_EQ(poo->gone, fed);
        EXPECT_EQ(Defaults::shared().integer("waterings"), fed ? 3 : 1);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
    }
}

// During a hobby the pointer arms the catch beyond 170 points of his middle (30 above his feet) and
// catches him within 85 of it.
TEST_F(Needs, ThePointerArmsAndCatchesAroundHisMiddle) {
    struct Case {
        double armAt;  // the pointer's first stop straight above his middle
        double nearAt; // its second
        bool caught;
    };
    const Case cases[] = {{170.5, 84.5, true}, {169.5, 50, false}, {400, 85.5, false}, {400, -84.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.armAt << " " << c.nearAt);
        scene->settle();
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {960, 30};
        scene->typing.lastTyped = scene->now + 1e6;
        pointAt({960, 60 + 100});
        run(1.0 / 30);
        scene->beginHobby(Lines::hobbies.at(0));
        ASSERT_FALSE(scene->needs.hobbyArmed);
        scene->timer = 60;
        pointAt({960, 60 + c.armAt});
        run(1.0 / 30);
        pointAt({960, 60 + c.nearAt});
        run(1.0 / 30);
        EXPECT_EQ(scene->mode == ZibScene::Mode::air, c.caught);
    }
}

// During a hobby: 25 to 70 s of it, boredom falling by 0.4 a second, a murmur every 2.6 s in white at
// 0.85; caught, the prop flies off away from the pointer and he jumps 400 up.
TEST_F(Needs, TheHobbysPaceAndTheFlungProp) {
    std::vector<double> lengths;
    for (int i = 0; i < 400; ++i) {
        scene->beginHobby(Lines::hobbies.at(0));
        lengths.push_back(scene->timer);
    }
    expectSpread(lengths, 25, 70, 0.5);

    const auto yarn = Lines::hobbies.at(3);
    pointAt(scene->me->pos + QPointF(1000, 0));
    scene->typing.lastTyped = scene->now + 1e6;
    scene->beginHobby(yarn);
    scene->timer = 60;
    auto& d = scene->memory->data;
    d.boredom = 50;
    auto murmurs = [&] { return floating("click").size() + floating("clack").size(); };
    run(2.6 - 1.0 / 60);
    EXPECT_EQ(murmurs(), 0u);
    EXPECT_NEAR(d.boredom, 50 - 2.6 * 0.4 + 2.6 * 100 / 5400, 0.02);
    run(2.0 / 30);
    ASSERT_EQ(murmurs(), 1u);
    for (const char* word : {"click", "clack"})
        for (const auto& label : floating(word))
            EXPECT_EQ(label->fontColour, QColor::fromRgbF(1, 1, 1, 0.85));

    // Caught: the prop is flung away from the pointer; he is not.
    for (const double side : {-1.0, 0.0, 1.0}) {
        SCOPED_TRACE(side);
        scene->settle();
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {960, 30};
        pointAt({960 + side * 300, 400});
        run(1.0 / 30);
        scene->beginHobby(yarn);
        pointAt({960 + side * 50, 60});
        run(1.0 / 30);
        ASSERT_EQ(scene->mode, ZibScene::Mode::air);
        EXPECT_EQ(scene->me->vel.x(), 0);
        EXPECT_NEAR(scene->me->vel.y(), 400, 1800.0 / 30 + 1e-9); // at most a frame of falling since
        EXPECT_EQ(scene->me->spin, 0);
        const auto flungYarn = [&] {
            const auto texture = SpriteBook::shared().texture("yarn");
            return find<kit::SpriteNode>(
                [&](const kit::SpriteNode& n) { return n.texture == texture && n.zPosition == 30; });
        };
        auto flung = flungYarn();
        ASSERT_EQ(flung.size(), 1u);
        const double s = side <= 0 ? 1 : -1;
        // Drawn at his feet + 20 and already one frame (1/15) on its half-second way.
        EXPECT_NEAR(flung[0]->position.x(), 960 + 160 * s / 15, 1e-6);
        EXPECT_NEAR(flung[0]->position.y(), 50 + 220.0 / 15, 1e-6);
        EXPECT_NEAR(flung[0]->zRotation, 6 * s / 15, 1e-6);
        EXPECT_EQ(flung[0]->anchorPoint, QPointF(0.5, 0));
        EXPECT_EQ(flung[0]->xScale, 3);
        run(13.0 / 30);
        ASSERT_EQ(flungYarn().size(), 1u);
        EXPECT_NEAR(flung[0]->position.x(), 960 + 160 * s * 14 / 15, 1e-6);
        EXPECT_NEAR(flung[0]->position.y(), 50 + 220.0 * 14 / 15, 1e-6);
        EXPECT_NEAR(flung[0]->zRotation, 6 * s * 14 / 15, 1e-6);
        run(2.0 / 30);
        EXPECT_TRUE(flungYarn().empty());
        EXPECT_EQ(scene->locomotion.landingRemark->situation,
                  "They just caught you quietly knitting when you thought nobody was watching. You are "
                  "embarrassed and defensive about it.");
    }
}
