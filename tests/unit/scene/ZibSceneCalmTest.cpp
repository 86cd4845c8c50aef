#include "SceneFixture.h"

#include "kit/Renderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

class Calm : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        quiet();
    }
    // startQuiet(), and his mouth has stopped moving after his landing line.
    void quiet() {
        startQuiet();
        if (!HasFatalFailure()) scene->me->rig->talkUntil = 0;
    }
    // His sleeping "z"s now on screen.
    std::vector<kit::LabelNode::Ptr> zs() const {
        std::vector<kit::LabelNode::Ptr> out;
        for (const auto& stage : scene->locomotion.stages)
            for (const auto& child : stage.root->children())
                if (auto label = std::dynamic_pointer_cast<kit::LabelNode>(child);
                    label && label->text == "z")
                    out.push_back(label);
        return out;
    }
};

// While he stands or sleeps and is not talking or drunk, his own changes are ambient: an overlay that
// rests keeps resting while he breathes, blinks and looks about.
TEST_F(Calm, HisOwnChangesAreAmbientOnlyWhileHeStandsOrSleepsQuietly) {
    struct Case {
        const char* name;
        std::function<void(ZibScene&)> arrange;
        bool calm;
    };
    const Case cases[] = {
        {"standing", [](ZibScene&) {}, true},
        {"asleep", [](ZibScene& s) { s.fallAsleep(); }, true},
        {"at a hobby", [](ZibScene& s) { s.beginHobby(Lines::hobbies.front()); }, true},
        {"talking", [](ZibScene& s) { s.me->say(QStringLiteral("Hm."), s.now); }, false},
        {"drunk", [](ZibScene& s) { s.drunkUntil = s.now + 10; }, false},
        {"enraged", [](ZibScene& s) { s.rageUntil = s.now + 10; }, false},
        {"walking", [](ZibScene& s) { s.walk(s.me->pos.x() + 400, 100); }, false},
    };
    for (const auto& c : cases) {
        quiet();
        scene->extras.stay = true; // he stays where the case puts him
        scene->timer = 100;        // and picks nothing else meanwhile
        c.arrange(*scene);
        run(1.0 / 30);
        EXPECT_EQ(scene->calm(), c.calm) << c.name;
        EXPECT_EQ(scene->me->rig->ambient, c.calm) << c.name;
    }
}

// Asleep he breathes and floats a "z" every 1.2 s. Those are drawn at the rate they change, ten steps a
// second of scene time, and all of them are ambient: the overlay rests. Drawn by a resting overlay (once
// every 0.1 s) every step of every "z" is on screen once: eight, each higher and fainter.
TEST_F(Calm, ASleepingPetLetsTheOverlayRestAndShowsEachStepOfHisSleep) {
    scene->extras.stay = true;
    scene->fallAsleep();
    run(4); // his landing line's bubble has faded
    ASSERT_EQ(scene->mode, ZibScene::Mode::sleep);
    kit::Renderer renderer(QRectF(0, 0, 1920, 1080), 1);
    renderer.update(*scene);

    // An awake overlay's thirty frames a second: at most ten of them change, and none wakes it.
    int drawn = 0;
    for (int frame = 0; frame < 6 * 30; ++frame) {
        run(1.0 / 30);
        ASSERT_TRUE(scene->resting());
        if (renderer.update(*scene).isEmpty()) continue;
        ++drawn;
        EXPECT_TRUE(renderer.ambientOnly()) << "frame " << frame;
    }
    // Five z's of eight steps each on the tenth-of-a-second steps of the scene clock, and his breathing
    // in or out now and then: no more than a resting overlay draws.
    EXPECT_GE(drawn, 5 * 8);
    EXPECT_LE(drawn, 6 * 10) << "frames that change in six seconds";

    // A resting overlay: two scene frames of 0.05 s per drawing, half a frame away from the steps.
    const double phase = std::fmod(scene->now, 0.05);
    clock += phase < 0.025 ? 0.025 - phase : 0.075 - phase;
    scene->frame(clock);
    std::vector<kit::LabelNode::Ptr> made; // the z's made while watching
    // Height and alpha as drawn, of every z seen: each is held here, so that no later z takes the place
    // of one gone before it (the allocator reuses a freed node's address).
    std::map<kit::LabelNode::Ptr, std::vector<std::pair<double, double>>> steps;
    std::set<double> breaths;
    for (int drawing = 0; drawing < 50; ++drawing) {
        const auto before = zs();
        for (int i = 0; i < 2; ++i) {
            clock += 0.05;
            scene->frame(clock);
        }
        const QRegion dirty = renderer.update(*scene);
        EXPECT_TRUE(dirty.isEmpty() || renderer.ambientOnly()) << "drawing " << drawing;
        for (const auto& z : zs()) {
            if (drawing > 0 && std::find(made.begin(), made.end(), z) == made.end() &&
                std::find(before.begin(), before.end(), z) == before.end())
                made.push_back(z);
            if (z->alpha > 0) steps[z].push_back({z->position.y(), z->alpha});
        }
        breaths.insert(scene->me->rig->upper->position.y());
    }
    EXPECT_EQ(breaths.size(), 2u) << "breathing in and out";
    int whole = 0;
    for (const auto& z : made) {
        if (z->parent()) continue; // still rising at the end
        ++whole;
        const auto& seen = steps[z];
        ASSERT_EQ(seen.size(), 8u);
        for (size_t k = 0; k < seen.size(); ++k) {
            EXPECT_NEAR(seen[k].first - seen[0].first, 34.0 * k / 8, 1e-6) << "step " << k;
            EXPECT_NEAR(seen[k].second, 1 - k / 8.0, 1e-6) << "step " << k;
        }
    }
    EXPECT_GE(whole, 3) << "five seconds hold at least three whole z's";
}

// Asleep he foresees every change of his picture, so an overlay that wakes when the scene says (at most
// a quarter of a second apart, catching up on the 0.05 s steps in between) wakes only for the steps of
// his "z"s and breath: not on the step a "z" is made (it shows from the next) nor after it is hidden.
// Every step of every "z" is still drawn.
TEST_F(Calm, AsleepTheOverlayWakesOnlyForTheStepsOfHisZs) {
    scene->extras.stay = true;
    scene->timer = 100;
    scene->fallAsleep();
    run(4);
    ASSERT_EQ(scene->mode, ZibScene::Mode::sleep);
    kit::Renderer renderer(QRectF(0, 0, 1920, 1080), 1);
    renderer.update(*scene);
    std::vector<kit::LabelNode::Ptr> made;
    std::map<const kit::Node*, std::set<std::pair<double, double>>> steps; // height, alpha as drawn
    int wakes = 0;
    const double end = clock + 12;
    while (clock < end) {
        ASSERT_TRUE(scene->foreseesAll());
        const double wait = std::clamp(scene->stillFor(), 0.1, 0.25) + 0.001;
        const int frames = int(std::ceil(wait / 0.05 - 1e-9));
        for (int i = 1; i <= frames; ++i)
            scene->frame(clock + wait * i / frames);
        clock += wait;
        ++wakes;
        renderer.update(*scene);
        for (const auto& z : zs()) {
            if (std::find(made.begin(), made.end(), z) == made.end()) made.push_back(z);
            if (z->alpha > 0) steps[z.get()].insert({z->position.y(), z->alpha});
        }
    }
    EXPECT_LE(wakes, 10 * 10 + 2) << "ten wake-ups a 1.2 s z, not twelve";
    int whole = 0;
    for (const auto& z : made)
        if (!z->parent() && steps[z.get()].size() == 8) ++whole;
    EXPECT_GE(whole, 8) << "each z shows its eight steps";
}

// Between his changes the scene tells how long its picture stays as it is, and a resting overlay sleeps
// that long: standing or asleep, nothing it shows changes before the time it gave (a blink, a breath, a
// "z"'s step would otherwise be missed), and standing he is still long enough for that to pay.
TEST_F(Calm, NothingChangesBeforeTheStillTimeTheSceneGives) {
    for (const bool asleep : {false, true}) {
        quiet();
        scene->extras.stay = true;
        scene->timer = 100;           // he picks nothing else meanwhile
        scene->needs.lastHobby = 1e9; // nor a hobby
        if (asleep) scene->fallAsleep();
        run(4);
        ASSERT_TRUE(scene->calm()) << asleep;
        kit::Renderer renderer(QRectF(0, 0, 1920, 1080), 1);
        renderer.update(*scene);
        double promised = 0; // scene time before which nothing may change
        int frames = 0, still = 0, changes = 0;
        for (; frames < 12 * 100; ++frames) {
            clock += 0.01;
            scene->frame(clock);
            if (!renderer.update(*scene).isEmpty()) {
                ++changes;
                EXPECT_GE(scene->now, promised - 1e-9)
                    << (asleep ? "asleep" : "standing") << " at " << frames;
            }
            const double s = scene->stillFor();
            promised = std::max(promised, scene->now + s);
            if (s >= 0.2) ++still;
        }
        EXPECT_EQ(scene->mode, asleep ? ZibScene::Mode::sleep : ZibScene::Mode::idle);
        EXPECT_GE(changes, asleep ? 8 * 8 : 8) << "blinks and breaths, and asleep each z's steps";
        if (!asleep) {
            EXPECT_GT(still, frames / 2) << "standing he is mostly still";
        }
    }

    // Nothing to tell while he answers to the pointer, talks, or the night sky twinkles.
    struct Case {
        const char* name;
        std::function<void(ZibScene&)> arrange;
    };
    const Case cases[] = {
        {"pointer near", [this](ZibScene& s) { pointAt(s.me->pos + QPointF(150, 60)); }},
        {"talking", [](ZibScene& s) { s.me->say(QStringLiteral("Hm."), s.now); }},
        {"night", [](ZibScene& s) { s.nightFalls(); }},
    };
    for (const auto& c : cases) {
        quiet();
        scene->extras.stay = true;
        scene->timer = 100;
        run(1.0 / 30);
        ASSERT_GT(scene->stillFor(), 0) << c.name;
        c.arrange(*scene);
        run(1.0 / 30);
        EXPECT_EQ(scene->stillFor(), 0) << c.name;
        pointAt({-4000, -4000});
    }
}

} // namespace
