#include "BazPeer.h"
#include "SceneFixture.h"

#include "services/Settings.h"
#include "services/Sound.h"

#include <map>
#include <numbers>
#include <set>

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
        scene->sensors = std::make_unique<Sensors>(Sensors::Facilities{});
        Sound::onPlay = [this](const QString& name) { sounds << name; };
    }
    void TearDown() override {
        Sound::onPlay = nullptr;
        SceneFixture::TearDown();
    }
    // Runs the candidate `name` of a freshly built list; whether it was on the list.
    bool act(const std::string& name) {
        for (const auto& b : scene->behaviours())
            if (b.name == name) {
                b.action();
                return true;
            }
        return false;
    }
    // Back to the situation above: nothing on screen, no Baz, no season, no music.
    void reset() {
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        BazPeer::remove(scene->baz());
        Defaults::shared().remove(Settings::christmas.name());
        auto& d = scene->memory->data;
        d.hunger = 30;
        d.boredom = 50;
        d.mood = 0;
        scene->rageUntil = 0;
        scene->locomotion.riding.reset();
        scene->typing.lastTyped = 0;
        scene->needs.lastHobby = -1000;
        scene->chooser.lastResize = -1000;
        scene->reactions.lastCannon = -1000;
        scene->reactions.portalQuiet = 0;
        scene->extras.snowman = nullptr;
        scene->extras.lastSnowman = -1000;
        scene->sensors->audioPlaying = false;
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
    QStringList sounds;
};

} // namespace

TEST_F(Behaviour, CandidatesAndWeightsBySituation) {
    // Standing on the floor with nothing about: hunger 30, boredom 50, mood 0, no sound, not festive,
    // long after his last typing, hobby and resize.
    const std::map<std::string, double> everyday = {
        {"hobby", 45}, {"wander", 30},  {"muse", 14}, {"hop", 5},   {"backflip", 4},
        {"climb", 11}, {"dash", 4},     {"chase", 6}, {"squat", 3}, {"grow", 1},
        {"shrink", 1}, {"moonwalk", 5}, {"wall", 3},  {"stand", 8}};
    EXPECT_EQ(total(everyday), 140);
    const auto resting = [this](const QString& key, double x) {
        auto t = put(key, x);
        t->resting = true;
        return t;
    };
    auto& d = scene->memory->data;
    struct Situation {
        const char* what;
        std::function<void()> arrange;
        std::map<std::string, double> change; // added, changed, or (weight 0) left out
    };
    const Situation situations[] = {
        {"nothing about", [] {}, {}},
        {"a bomb", [&] { put("bomb", 1500); }, {{"flee", 500}}},
        {"food at hunger 25", [&] { put("biscuit", 1200), d.hunger = 25; }, {}},
        {"food at hunger 26", [&] { put("biscuit", 1200), d.hunger = 26; }, {{"eat", 2.2}}},
        {"food at hunger 70", [&] { put("biscuit", 1200), d.hunger = 70; }, {{"eat", 99}}},
        {"food at hunger 71", [&] { put("biscuit", 1200), d.hunger = 71; }, {{"eat", 46 * 2.2 + 60}}},
        {"bought food at hunger 0", [&] { put("biscuit", 1200)->gift = true, d.hunger = 0; }, {{"eat", 300}}},
        {"something worth half a bite", [&] { put("duck", 1200)->kind.food = 0.5; }, {{"eat", 11}}},
        {"food in the user's hand", [&] { put("biscuit", 1200)->held = true, d.hunger = 90; }, {}},
        {"a parcel", [&] { put("parcel", 1200); }, {{"parcel", 220}}},
        {"a parcel in the user's hand", [&] { put("parcel", 1200)->held = true; }, {}},
        {"a coin", [&] { put("coin", 1200); }, {{"coin", 140}}},
        {"a present", [&] { put("present", 1200); }, {{"present", 220}}},
        {"festive", [&] { Settings::christmas.set(true); }, {{"snowball", 7}, {"snowman", 7}}},
        {"festive with Baz about",
         [&] {
             Settings::christmas.set(true);
             scene->baz().summon();
             d.boredom = 50;
         },
         {{"snowball", 22}, {"snowman", 7}}},
        {"festive, a snowman begun 600 s ago",
         [&] { Settings::christmas.set(true), scene->extras.lastSnowman = scene->now - 600; },
         {{"snowball", 7}}},
        {"festive, a snowman begun 601 s ago",
         [&] { Settings::christmas.set(true), scene->extras.lastSnowman = scene->now - 601; },
         {{"snowball", 7}, {"snowman", 7}}},
        {"festive with a snowman standing",
         [&] { Settings::christmas.set(true), scene->extras.snowman = resting("snowman", 300); },
         {{"snowball", 7}}},
        {"a football at hunger 80", [&] { put("ball", 1200), d.hunger = 80; }, {{"kick", 65}}},
        {"a football at hunger 81", [&] { put("ball", 1200), d.hunger = 81; }, {}},
        {"a football in the user's hand", [&] { put("ball", 1200)->held = true; }, {}},
        {"a resting trampoline", [&] { resting("trampoline", 1400); }, {{"bounce", 43}, {"shove", 12.5}}},
        {"a trampoline in the air", [&] { put("trampoline", 1400); }, {}},
        {"a resting trampoline at hunger 81",
         [&] { resting("trampoline", 1400), d.hunger = 81; },
         {{"shove", 12.5}}},
        {"a cannon last ridden 121 s ago",
         [&] { resting("cannon", 1600), scene->reactions.lastCannon = scene->now - 121; },
         {{"cannon", 29}, {"shove", 12.5}}},
        {"a cannon last ridden 120 s ago",
         [&] { resting("cannon", 1600), scene->reactions.lastCannon = scene->now - 120; },
         {{"shove", 12.5}}},
        {"a loaded cannon",
         [&] {
             auto biscuit = put("biscuit", 1600);
             biscuit->held = true;
             resting("cannon", 1600)->loaded = biscuit;
         },
         {{"shove", 12.5}}},
        {"a cannon at hunger 81", [&] { resting("cannon", 1600), d.hunger = 81; }, {{"shove", 12.5}}},
        {"one portal", [&] { resting("portal_a", 300); }, {}},
        {"a pair of portals", [&] { resting("portal_a", 300), resting("portal_b", 1700); }, {{"portal", 20}}},
        {"a pair of portals just after a trip",
         [&] {
             resting("portal_a", 300), resting("portal_b", 1700);
             scene->reactions.portalQuiet = scene->now + 0.1;
         },
         {}},
        {"mood -36 and a football", [&] { put("ball", 1200), d.mood = -36; }, {{"kick", 65}, {"hurl", 74}}},
        {"mood -35 and a football", [&] { put("ball", 1200), d.mood = -35; }, {{"kick", 65}}},
        {"enraged at mood 0 with a football",
         [&] { put("ball", 1200), scene->rageUntil = scene->now + 1; },
         {{"kick", 65}, {"hurl", 20}}},
        {"mood -36 and only food", [&] { put("biscuit", 1200), d.mood = -36; }, {{"eat", 11}}},
        {"mood -36 and a telly (mass 6)",
         [&] { resting("tv", 1200), d.mood = -36; },
         {{"hurl", 74}, {"shove", 12.5}}},
        {"mood -36 and a resting fan (mass 5)",
         [&] { resting("fan", 1200), d.mood = -36; },
         {{"hurl", 74}, {"shove", 12.5}}},
        {"mood -36 and a trampoline (mass 8)",
         [&] { resting("trampoline", 1200), d.mood = -36; },
         {{"bounce", 43}, {"shove", 12.5}}},
        {"a telly at boredom 30", [&] { resting("tv", 1200), d.boredom = 30; }, {}},
        {"a telly at boredom 31", [&] { resting("tv", 1200), d.boredom = 31; }, {{"shove", 7.75}}},
        {"a snowman (mass 3, not kept)", [&] { resting("snowman", 1200); }, {}},
        {"a plant (mass 2)", [&] { resting("plant", 1200); }, {{"shove", 12.5}}},
        {"mood -36 and a thing of mass 6.01", [&] { put("duck", 1200)->kind.mass = 6.01, d.mood = -36; }, {}},
        {"a telly on a window",
         [&] {
             resting("tv", 1200)->riding = Thing::Ride{7, 0};
         },
         {}},
        {"boredom 70", [&] { d.boredom = 70; }, {}},
        {"boredom 71", [&] { d.boredom = 71; }, {{"chase", 31}}},
        {"riding a window with a telly about",
         [&] {
             resting("tv", 1200);
             scene->locomotion.riding = ZibScene::Riding{7, 0, "Editor"};
         },
         {{"wall", 0}}},
        {"typed 40 s ago", [&] { scene->typing.lastTyped = scene->now - 40; }, {{"hobby", 9}}},
        {"typed 40.5 s ago", [&] { scene->typing.lastTyped = scene->now - 40.5; }, {}},
        {"a hobby begun 90 s ago", [&] { scene->needs.lastHobby = scene->now - 90; }, {{"hobby", 0}}},
        {"a hobby begun 90.5 s ago", [&] { scene->needs.lastHobby = scene->now - 90.5; }, {}},
        {"resized 600 s ago",
         [&] { scene->chooser.lastResize = scene->now - 600; },
         {{"grow", 0}, {"shrink", 0}}},
        {"resized 600.5 s ago", [&] { scene->chooser.lastResize = scene->now - 600.5; }, {}},
        {"music playing", [&] { scene->sensors->audioPlaying = true; }, {{"dance", 6}}},
    };
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.what);
        reset();
        s.arrange();
        std::map<std::string, double> expected = everyday;
        for (const auto& [name, weight] : s.change)
            if (weight == 0)
                expected.erase(name);
            else
                expected[name] = weight;
        const auto w = weights();
        std::vector<std::string> names, expectedNames;
        for (const auto& [name, weight] : w)
            names.push_back(name);
        for (const auto& [name, weight] : expected)
            expectedNames.push_back(name);
        ASSERT_EQ(names, expectedNames);
        for (const auto& [name, weight] : expected)
            EXPECT_NEAR(w.at(name), weight, 1e-9) << name;
    }

    // The list is built in the table's order: the draw walks it that way.
    reset();
    Settings::christmas.set(true);
    put("bomb", 1500);
    put("biscuit", 1200)->gift = true;
    put("parcel", 1300);
    put("coin", 1250);
    put("present", 1350);
    put("ball", 1100);
    resting("trampoline", 1400);
    resting("cannon", 1600);
    resting("portal_a", 300), resting("portal_b", 1700);
    d.mood = -40;
    scene->sensors->audioPlaying = true;
    const std::vector<std::string> listOrder = {
        "flee",   "eat",    "parcel", "coin",     "present", "snowball", "kick",
        "bounce", "cannon", "portal", "hurl",     "shove",   "hobby",    "snowman",
        "wander", "muse",   "hop",    "backflip", "climb",   "dash",     "chase",
        "squat",  "grow",   "shrink", "moonwalk", "wall",    "dance",    "stand"};
    EXPECT_EQ(order(), listOrder);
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
        {"moonwalk", M::walk, "Smooth.", {}, 0, 0, 0, -1},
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
        sounds.clear();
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
        EXPECT_EQ(sounds.count("jump"), c.mode == M::air ? 1 : 0);
        if (c.speed > 0) {
            EXPECT_EQ(scene->locomotion.walkTarget, c.target);
            EXPECT_EQ(scene->locomotion.walkSpeed, c.speed);
            EXPECT_EQ(scene->locomotion.bonk, std::string(c.name) == "wall");
        }
        if (c.timer >= 0) {
            EXPECT_DOUBLE_EQ(scene->timer, c.timer);
        }
        if (std::string(c.name) == "grow" || std::string(c.name) == "shrink") {
            EXPECT_EQ(scene->chooser.lastResize, scene->now);
        }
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

TEST_F(Behaviour, WhileAChatWithBazRunsOrIsAwaitedHeOnlyWaitsASecond) {
    for (const bool awaited : {false, true}) {
        SCOPED_TRACE(awaited);
        scene->settle();
        scene->timer = 0;
        auto& baz = BazPeer::state(scene->baz());
        baz.convo.clear();
        baz.waitingExchange = awaited;
        if (!awaited) baz.convo = {{1, "Alright?"}};
        int draws = 0;
        scene->pickBehaviour([&](double t) {
            ++draws;
            return t / 2;
        });
        EXPECT_EQ(draws, 0);
        EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
        EXPECT_EQ(scene->timer, 1);
    }
}

TEST_F(Behaviour, HeDancesToMusicForSixSeconds) {
    scene->sensors->audioPlaying = true;
    scene->memory->data.boredom = 50;
    for (const auto& b : scene->behaviours())
        if (std::string(b.name) == "dance") b.action();
    EXPECT_EQ(scene->mode, ZibScene::Mode::dance);
    EXPECT_EQ(scene->timer, 6);
    EXPECT_EQ(scene->memory->data.boredom, 40);
}

TEST_F(Behaviour, DashAndWallRunByWhichHalfHeStandsIn) {
    struct Case {
        const char* name;
        double x, target, speed;
    };
    for (const Case c : {Case{"dash", 959, 1920 - 40, 520}, Case{"dash", 960, 40, 520},
                         Case{"wall", 959, 30, 480}, Case{"wall", 960, 1920 - 30, 480}}) {
        SCOPED_TRACE(testing::Message() << c.name << " from " << c.x);
        scene->settle();
        scene->me->pos = {c.x, 30};
        ASSERT_TRUE(act(c.name));
        EXPECT_EQ(scene->locomotion.walkTarget, c.target);
        EXPECT_EQ(scene->locomotion.walkSpeed, c.speed);
    }
}

TEST_F(Behaviour, OnAWindowTheDashRunsOffEitherEnd) {
    desktop->setWindows({window(7, QRectF(400, 500, 600, 400))}); // a ledge at y 580, x 400 ... 1000
    run(0.5);
    std::set<double> targets;
    for (int i = 0; i < 40; ++i) {
        scene->settle();
        scene->me->pos = {700, 580};
        scene->locomotion.riding = ZibScene::Riding{7, 400, "Editor"};
        const auto range = scene->walkRange();
        ASSERT_EQ(range, std::make_pair(418.0, 982.0));
        scene->me->bubble.reset();
        ASSERT_TRUE(act("dash"));
        EXPECT_EQ(bubbleText(), "") << "no word on a ledge";
        EXPECT_EQ(scene->locomotion.walkSpeed, 480);
        targets.insert(scene->locomotion.walkTarget);
    }
    EXPECT_EQ(targets, (std::set<double>{418 - 80, 982 + 80}));
}

TEST_F(Behaviour, MusingAndStandingDrawTheirLinesAndTimes) {
    std::set<QString> lines;
    for (int i = 0; i < 60; ++i) {
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        remarks.clear();
        ASSERT_TRUE(act("muse"));
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_EQ(remarks[0].situation,
                  "You are wandering about with nothing to do. Pass comment on what they are up to.");
        lines.insert(remarks[0].fallback);
    }
    EXPECT_EQ(lines,
              (std::set<QString>{"Hm.", "Right.", "It's quiet.", "Just having a walk.", "Don't mind me."}));

    // Each draws one number when it runs: the wander's speed 60 ... 120, the stand's 2 ... 4 s.
    for (int i = 0; i < 5; ++i) {
        auto list = scene->behaviours();
        const auto run = [&](const std::string& name) {
            for (const auto& b : list)
                if (b.name == name) b.action();
        };
        Random probe = Random::shared();
        const double speed = probe.uniform(60, 120);
        run("wander");
        EXPECT_EQ(scene->locomotion.walkSpeed, speed);
        scene->settle();
        probe = Random::shared();
        const double timer = probe.uniform(2, 4);
        run("stand");
        EXPECT_EQ(scene->timer, timer);
    }
}

TEST_F(Behaviour, SquatGrowAndShrinkTakeTheirTimes) {
    auto& rig = *scene->me->rig;
    ASSERT_TRUE(act("squat"));
    rig.squash->advanceActions(0.14);
    EXPECT_GT(rig.squash->xScale, 1.1);
    EXPECT_LT(rig.squash->xScale, 1.12);
    rig.squash->advanceActions(0.02);
    EXPECT_DOUBLE_EQ(rig.squash->xScale, 1.12);
    EXPECT_DOUBLE_EQ(rig.squash->yScale, 0.78);
    for (const auto& [name, scale] : {std::pair{"grow", 2.0}, std::pair{"shrink", 0.5}}) {
        SCOPED_TRACE(name);
        scene->settle();
        scene->chooser.lastResize = -1000;
        ASSERT_TRUE(act(name));
        // 0.3 s to the new size, 4 s there, 0.3 s back.
        rig.advanceActions(0.29);
        EXPECT_NE(rig.xScale, scale);
        rig.advanceActions(0.02);
        EXPECT_DOUBLE_EQ(rig.xScale, scale);
        rig.advanceActions(3.98);
        EXPECT_DOUBLE_EQ(rig.yScale, scale);
        rig.advanceActions(0.02);
        EXPECT_NE(rig.yScale, scale);
        rig.advanceActions(0.27);
        EXPECT_NE(rig.xScale, 1);
        rig.advanceActions(0.03);
        EXPECT_DOUBLE_EQ(rig.xScale, 1);
    }
}

TEST_F(Behaviour, TheBounceStartsAFreshCountAndLeapsOntoTheTrampoline) {
    auto tramp = put("trampoline", 1400);
    tramp->resting = true;
    scene->reactions.bounces = 3;
    scene->me->pos = {1000, 30};
    ASSERT_TRUE(act("bounce"));
    EXPECT_EQ(scene->reactions.bounces, 0);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_EQ(scene->me->rig->facing, 1);
    EXPECT_NEAR(scene->me->vel.x(), 400 / 0.7, 1e-9) << "a leap of 0.7 s to its foot";
}
