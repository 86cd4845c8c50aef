#include "SceneFixture.h"

#include "kit/FlakesNode.h"
#include "kit/Renderer.h"
#include "kit/SpriteNode.h"
#include "services/LocalClock.h"
#include "services/Settings.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

class Seasons : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startQuiet();
    }
    // Snowflakes: white squares of the snow nodes at z 1.
    int flakes() const {
        int n = 0;
        for (const auto& stage : scene->locomotion.stages)
            for (const auto& child : stage.root->children())
                if (auto s = std::dynamic_pointer_cast<kit::FlakesNode>(child);
                    s && s->colour == Qt::white && s->zPosition == 1)
                    n += int(s->flakes().size());
        return n;
    }
    void busyUser() {
        scene->typing.lastTyped = scene->now;
        scene->extras.lastMouseMove = scene->now;
    }
};

TEST_F(Seasons, ChristmasAndSnowSwitchesDecideTheSeason) {
    struct Case {
        int month;
        std::optional<bool> christmas;
        std::optional<bool> snow;
        bool festive;
        bool snowing;
    };
    const Case cases[] = {
        {5, {}, {}, false, false}, {12, {}, {}, true, true},       {12, false, {}, false, false},
        {5, true, {}, true, true}, {12, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "month " << c.month);
        calendar = QDateTime(QDate(2024, c.month, 10), QTime(12, 0));
        auto& d = Defaults::shared();
        d.remove("christmas");
        d.remove("snow");
        if (c.christmas) Settings::christmas.set(*c.christmas);
        if (c.snow) Settings::snow.set(*c.snow);
        EXPECT_EQ(scene->festive(), c.festive);
        const int before = flakes();
        run(1);
        EXPECT_EQ(flakes() > before, c.festive && c.snowing);
        const auto names = [this] {
            QStringList out;
            for (const auto& b : scene->behaviours())
                out << b.name;
            return out;
        }();
        EXPECT_EQ(names.contains("snowball"), c.festive);
        EXPECT_EQ(names.contains("snowman"), c.festive);
    }
}

// On the app's own clock (read as a number each frame, its date made once a minute) the season still
// comes at local midnight of the first of December and goes with a clock set back.
TEST_F(Seasons, TheSeasonOnTheSharedClockTurnsAtLocalMidnight) {
    LocalClock& clock = LocalClock::shared();
    const auto keepMs = clock.utcMilliseconds;
    const auto keepOffset = clock.offsetAt;
    qint64 at = 0;
    clock.utcMilliseconds = [&] { return at; };
    clock.offsetAt = [](qint64) { return -5 * 3600; };
    scene->localClock = nullptr; // the shared clock
    auto utc = [](int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::UTC).toMSecsSinceEpoch();
    };
    const struct {
        qint64 at;
        bool festive;
    } steps[] = {
        {utc(12, 1, 4, 59, 59), false}, // 23:59:59 on the 30th of November at -5 h
        {utc(12, 1, 5, 0, 0), true},    // midnight
        {utc(11, 20, 5, 0, 30), false}, // the clock set back to November
        {utc(12, 31, 12, 0, 0), true},  {utc(1, 1, 5, 0, 0), false}, // set back to the first of January
    };
    for (const auto& s : steps) {
        at = s.at;
        EXPECT_EQ(scene->festive(), s.festive)
            << QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString().toStdString();
    }
    clock.utcMilliseconds = keepMs;
    clock.offsetAt = keepOffset;
}

TEST_F(Seasons, TheSeasonIsToldToTheLanguageModel) {
    scene->ownsHat = scene->hatOn = true;
    const auto lines = [this] { return scene->situation("x").split('\n'); };
    EXPECT_FALSE(lines().join('\n').contains("Season"));
    Settings::christmas.set(true);
    EXPECT_TRUE(lines().contains("Season: it is the run-up to Christmas and it is snowing on the screen."));
    EXPECT_TRUE(lines().contains("You are wearing: a Santa hat."));
    Settings::snow.set(false);
    EXPECT_TRUE(lines().contains("Season: it is the run-up to Christmas."));
}

TEST_F(Seasons, TheSnowmanIsBuiltInEightSecondsThenThrowsWalksOrMelts) {
    Settings::christmas.set(true);
    Settings::snow.set(false);
    scene->buildSnowman();
    ASSERT_EQ(scene->mode, ZibScene::Mode::walk);
    EXPECT_EQ(scene->locomotion.walkSpeed, 100);
    for (int i = 0; i < 30 * 30 && !scene->extras.building; ++i)
        run(1.0 / 30);
    ASSERT_TRUE(scene->extras.building);
    const auto snowman = scene->extras.snowman;
    ASSERT_TRUE(snowman);
    EXPECT_NEAR(std::abs(snowman->node->position.x() - scene->me->pos.x()), 54, 0.5);
    EXPECT_EQ(scene->mode, ZibScene::Mode::hobby);
    run(3.5);
    EXPECT_EQ(scene->extras.snowmanStage, 2);
    run(3);
    EXPECT_EQ(scene->extras.snowmanStage, 3);
    scene->memory->data.boredom = 50;
    run(2);
    EXPECT_FALSE(scene->extras.building);
    EXPECT_TRUE(Achievements::shared().earned().contains("snowman"));
    EXPECT_NEAR(scene->memory->data.boredom, 25, 1); // the needs tick moves it a little
    EXPECT_EQ(bubbleText(), "There. Snowman.");

    // Standing: snowballs in its first 230 s only, lower stages from 240 s and 300 s, a puddle after 340 s.
    const auto thrownIn = [&](double from, double to) {
        scene->extras.snowmanAt = scene->now - from;
        int balls = 0;
        for (double t = from; t < to; t += 1.1) {
            scene->mode = ZibScene::Mode::idle;
            scene->timer = 100;
            scene->extras.snowmanWalking = 0;
            snowman->held = false;
            run(1.1);
            for (const auto& thing : std::vector<Thing::Ptr>(scene->things->all))
                if (thing->kind.key == "snowball") {
                    ++balls;
                    scene->things->remove(thing, false);
                }
        }
        return balls;
    };
    EXPECT_GT(thrownIn(0, 200), 0);
    EXPECT_EQ(thrownIn(231, 239), 0);
    scene->extras.snowmanAt = scene->now - 241;
    run(1.1);
    EXPECT_EQ(scene->extras.snowmanStage, 2);
    scene->extras.snowmanAt = scene->now - 301;
    run(1.1);
    EXPECT_EQ(scene->extras.snowmanStage, 1);
    scene->extras.snowmanAt = scene->now - 341;
    run(1.1);
    EXPECT_TRUE(snowman->gone);
    EXPECT_FALSE(scene->extras.snowman);
    const auto puddle = scene->things->first("puddle");
    ASSERT_TRUE(puddle);
    EXPECT_NEAR(*puddle->expires, scene->now + 45, 1.2);
}

TEST_F(Seasons, PickingHimUpMidBuildLeavesItUnfinishedAndHarmless) {
    Settings::christmas.set(true);
    scene->buildSnowman();
    for (int i = 0; i < 30 * 30 && !scene->extras.building; ++i)
        run(1.0 / 30);
    run(4);
    ASSERT_EQ(scene->extras.snowmanStage, 2);
    pointAt(scene->me->pos + QPointF(0, 30));
    scene->mouseDown(0);
    run(1.0 / 30);
    EXPECT_FALSE(scene->extras.building);
    EXPECT_FALSE(Achievements::shared().earned().contains("snowman"));
    scene->mouseUp(1);
    ASSERT_TRUE(settle());
    const auto snowman = scene->extras.snowman;
    ASSERT_TRUE(snowman);
    for (int i = 0; i < 200; ++i) {
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 100;
        run(1.1);
    }
    EXPECT_FALSE(scene->things->first("snowball"));
    EXPECT_EQ(scene->extras.snowmanWalking, 0);
    EXPECT_EQ(scene->extras.snowmanStage, 2);
}

TEST_F(Seasons, ThePointerComingBackMidBuildDoesNotCatchHim) {
    Settings::christmas.set(true);
    Settings::snow.set(false);
    scene->buildSnowman();
    for (int i = 0; i < 30 * 30 && !scene->extras.building; ++i)
        run(1.0 / 30);
    ASSERT_TRUE(scene->extras.building);
    pointAt(scene->me->pos + QPointF(400, 30)); // away, so its return would count
    run(1);
    ASSERT_TRUE(scene->needs.hobbyArmed);
    pointAt(scene->me->pos + QPointF(10, 30)); // back beside him
    run(1);
    EXPECT_EQ(scene->mode, ZibScene::Mode::hobby);
    EXPECT_TRUE(scene->extras.building);
    EXPECT_FALSE(Achievements::shared().earned().contains("caught"));
    pointAt(scene->me->pos + QPointF(400, 30));
    run(7);
    EXPECT_TRUE(Achievements::shared().earned().contains("snowman"));
    EXPECT_FALSE(Achievements::shared().earned().contains("caught"));
}

TEST_F(Seasons, AWalkingSnowmanHopsAwayAndIsGoneWithinTwelveSeconds) {
    auto snowman = scene->things->spawn("snowman", {400, 30});
    snowman->resting = true;
    scene->extras.snowman = snowman;
    scene->extras.snowmanWalking = -1;
    snowman->held = true;
    run(2);
    EXPECT_NEAR(snowman->node->position.x(), 200, 5);
    EXPECT_GE(snowman->bottom(), 30);
    run(2);
    EXPECT_TRUE(snowman->gone) << "past x 20";
    EXPECT_FALSE(scene->extras.snowman);
    EXPECT_EQ(scene->extras.snowmanWalking, 0);
}

TEST_F(Seasons, NightFallsAfterFourIdleMinutesAndBreaksWithinASecondOfTheUser) {
    const auto night = [this] {
        int n = 0;
        for (const auto& child : scene->locomotion.ownRoot->children())
            if (child->zPosition == 2 && child->hasAction("twinkle")) ++n;
        return n;
    };
    scene->typing.lastTyped = scene->now - 239;
    scene->extras.lastMouseMove = scene->now - 239;
    run(1.1);
    EXPECT_FALSE(scene->extras.night);
    run(1.1);
    ASSERT_TRUE(scene->extras.night);
    EXPECT_EQ(scene->extras.nightNodes.size(), 27u);
    EXPECT_EQ(night(), 26) << "26 stars twinkle";
    run(2.1);
    EXPECT_NEAR(scene->extras.nightNodes[0]->alpha, 1, 0.01) << "the moon faded in over 2 s";

    pointAt({500, 500}); // the user moves the mouse
    run(1.0 / 30);
    pointAt({520, 500});
    run(1.1);
    EXPECT_FALSE(scene->extras.night);
    EXPECT_TRUE(scene->extras.nightNodes.empty());
    run(0.7);
    EXPECT_EQ(night(), 0);
}

TEST_F(Seasons, TheTreeGivesOnePresentADayAndThreeOnChristmasDay) {
    Settings::christmas.set(true);
    Settings::snow.set(false);
    auto tree = scene->things->spawn("tree", {800, 30});
    tree->resting = true;
    const auto presents = [this] {
        return std::count_if(scene->things->all.begin(), scene->things->all.end(),
                             [](const Thing::Ptr& t) { return t->kind.key == "present"; });
    };
    calendar = QDateTime(QDate(2024, 12, 24), QTime(20, 0));
    run(1.1);
    EXPECT_EQ(presents(), 1);
    EXPECT_EQ(Settings::lastPresent.value(), "2024-12-24");
    run(3);
    EXPECT_EQ(presents(), 1);

    // Restarting the same day gives none.
    scene.reset();
    make();
    scene->start();
    tree = scene->things->first("tree");
    if (!tree) tree = scene->things->spawn("tree", {800, 30});
    tree->resting = true;
    const qint64 kept = presents();
    run(2.2);
    EXPECT_EQ(presents(), kept);

    calendar = QDateTime(QDate(2024, 12, 25), QTime(8, 0));
    run(1.1);
    EXPECT_EQ(presents(), kept + 3);
}

TEST_F(Seasons, FireworksAreFiveBurstsOfEighteen) {
    const auto sparks = [this] {
        int n = 0;
        for (const auto& child : scene->locomotion.ownRoot->children())
            if (auto s = std::dynamic_pointer_cast<kit::SpriteNode>(child);
                s && child->zPosition == 70 && !s->texture && s->size == QSizeF(6, 6))
                ++n;
        return n;
    };
    scene->fireworks();
    run(1.0 / 30);
    EXPECT_EQ(sparks(), 18);
    run(1.5);
    EXPECT_EQ(sparks(), 3 * 18) << "each burst lasts 1 s: those of 0.7, 1.05 and 1.4 s remain";
    run(2);
    EXPECT_EQ(sparks(), 0);
}

// Falling snow and twinkling stars are scenery: ambient, and changing together on ten frames a second,
// so that an overlay drawing 30 frames a second repaints them on one frame in three.
TEST_F(Seasons, SnowAndStarsChangeTogetherTenTimesASecond) {
    Settings::christmas.set(true);
    scene->typing.lastTyped = scene->now - 241;
    scene->extras.lastMouseMove = scene->now - 241;
    run(4.5); // night has fallen, the moon is up and flakes are falling
    ASSERT_TRUE(scene->extras.night);
    // Each star and the moon by node, each flake by its snow node and id.
    using Look = std::map<std::pair<const kit::Node*, quint64>, std::pair<QPointF, double>>;
    const auto look = [this] {
        Look out;
        for (const auto& stage : scene->locomotion.stages)
            for (const auto& child : stage.root->children())
                if (child->zPosition == 1 || child->zPosition == 2) {
                    EXPECT_TRUE(child->ambient);
                    if (auto snow = std::dynamic_pointer_cast<kit::FlakesNode>(child))
                        for (const auto& f : snow->flakes())
                            out[{child.get(), f.id}] = {child->position + f.centre, f.alpha};
                    else
                        out[{child.get(), 0}] = {child->position, child->alpha};
                }
        return out;
    };
    Look before = look();
    ASSERT_GT(before.size(), 27u + 10);
    int changed = 0;
    for (int frame = 0; frame < 60; ++frame) {
        run(1.0 / 30);
        const Look now = look();
        bool moved = false;
        for (const auto& [node, was] : before)
            if (auto it = now.find(node); it != now.end() && it->second != was) moved = true;
        changed += moved;
        before = now;
    }
    EXPECT_GE(changed, 19);
    EXPECT_LE(changed, 21) << "two seconds of frames, ten steps a second";
}

// Scenery moves in steps of the scene clock, whether the overlay draws every 1/30 s (he is awake) or rests
// and calls the scene every 0.05 s. Either way a flake falls from 6 points above the screen's top to the
// floor at one speed (70-120 points a second, drifting at most 60 points sideways), stays there while it
// fades over 0.8 s, and is gone; at every moment it is within a 0.1 s step of the smooth fall.
TEST_F(Seasons, AFlakeFallsToTheFloorAtOneSpeedThenFadesOverPointEightSeconds) {
    for (const double step : {1.0 / 30, 0.05}) {
        SCOPED_TRACE(step);
        Settings::christmas.set(true);
        struct Sample {
            double t;
            QPointF at;
            double alpha;
        };
        struct Flake {
            std::pair<const kit::Node*, quint64> key; // its snow node and its id there
            double born;
            double side = 0;
            std::vector<Sample> samples;
            double gone = -1;
        };
        std::vector<Flake> followed;
        // Each flake as its snow node shows it now, by snow node and id.
        const auto shown = [this] {
            std::map<std::pair<const kit::Node*, quint64>, std::pair<QPointF, kit::FlakesNode::Flake>> out;
            for (const auto& child : scene->locomotion.ownRoot->children())
                if (auto s = std::dynamic_pointer_cast<kit::FlakesNode>(child); s && s->zPosition == 1)
                    for (const auto& f : s->flakes())
                        out[{s.get(), f.id}] = {s->position + f.centre, f};
            return out;
        };
        std::set<std::pair<const kit::Node*, quint64>> seen; // flakes of the last round are not followed
        for (const auto& [key, flake] : shown())
            seen.insert(key);
        const double start = clock, top = 1080 + 6, floor = 30, fall = top - floor;
        while (clock < start + 17) {
            clock += step;
            scene->frame(clock);
            const auto now = shown();
            for (const auto& [key, flake] : now)
                if (seen.insert(key).second && clock < start + 1.5)
                    followed.push_back({key, clock, flake.second.side, {}});
            for (auto& f : followed) {
                if (f.gone >= 0) continue;
                if (const auto it = now.find(f.key); it == now.end())
                    f.gone = clock;
                else
                    f.samples.push_back({clock, it->second.first, it->second.second.alpha});
            }
        }
        ASSERT_GE(followed.size(), 8u) << "one flake every 0.14 s";
        for (const auto& f : followed) {
            const double side = f.side, shown = side == 6 ? 0.9 : 0.65;
            EXPECT_TRUE(side == 3 || side == 6);
            const Sample& first = f.samples.front();
            EXPECT_DOUBLE_EQ(first.at.y(), top);
            EXPECT_DOUBLE_EQ(first.alpha, shown);
            const auto landed = std::find_if(f.samples.begin(), f.samples.end(),
                                             [&](const Sample& s) { return s.at.y() <= floor + 1e-9; });
            ASSERT_NE(landed, f.samples.end()) << "reached the floor";
            const double falling = landed->t - f.born, speed = fall / falling,
                         drift = landed->at.x() - first.at.x();
            EXPECT_GE(speed, 70 * 0.98);
            EXPECT_LE(speed, 120 / 0.98);
            EXPECT_LE(std::abs(drift), 60);
            for (auto s = f.samples.begin(); s != landed; ++s) {
                const double smooth = top - std::min(fall, speed * (s->t - f.born));
                EXPECT_NEAR(s->at.y(), smooth, speed * (0.1 + step)) << "within a step of the smooth fall";
                EXPECT_NEAR(s->at.x() - first.at.x(), drift * (top - s->at.y()) / fall, 1e-6)
                    << "a straight line";
                EXPECT_DOUBLE_EQ(s->alpha, shown);
            }
            for (auto s = landed; s != f.samples.end(); ++s) {
                EXPECT_EQ(s->at, landed->at);
                const double faded = shown * std::max(0.0, 1 - (s->t - landed->t) / 0.8);
                EXPECT_NEAR(s->alpha, faded, shown * (0.1 + step) / 0.8);
            }
            ASSERT_GE(f.gone, 0) << "removed";
            EXPECT_NEAR(f.gone - landed->t, 0.8, 0.1 + 2 * step);
        }
    }
}

// Each star twinkles for ever between 0.25 and 1 at its own pace (0.6-2.4 s each way), reaching both
// ends within a 0.1 s step, after fading in over 2 s.
TEST_F(Seasons, EachStarTwinklesBetweenAQuarterAndWholeAtItsOwnPace) {
    scene->typing.lastTyped = scene->now - 241;
    scene->extras.lastMouseMove = scene->now - 241;
    for (int frame = 0; frame < 90 && !scene->extras.night; ++frame)
        run(1.0 / 30);
    ASSERT_TRUE(scene->extras.night);
    const auto& nodes = scene->extras.nightNodes;
    ASSERT_EQ(nodes.size(), 27u);
    const double fell = clock;
    std::vector<std::vector<double>> alphas(nodes.size());
    for (int frame = 0; frame < 12 * 20; ++frame) { // 12 s in the resting overlay's 0.05 s steps
        clock += 0.05;
        scene->frame(clock);
        for (size_t i = 1; i < nodes.size(); ++i) {
            EXPECT_LE(nodes[i]->alpha, std::min(1.0, (clock - fell) / 2) + 1e-9) << "fading in over 2 s";
            if (clock - fell > 2.1) alphas[i].push_back(nodes[i]->alpha);
        }
    }
    for (size_t i = 1; i < nodes.size(); ++i) {
        const auto [lo, hi] = std::minmax_element(alphas[i].begin(), alphas[i].end());
        // Its pace: the largest change from one 0.1 s step to the next is 0.75 / d of a second.
        double steepest = 0;
        for (size_t k = 1; k < alphas[i].size(); ++k)
            steepest = std::max(steepest, std::abs(alphas[i][k] - alphas[i][k - 1]));
        const double d = 0.075 / steepest;
        EXPECT_GE(d, 0.6 - 1e-6);
        EXPECT_LE(d, 2.4 + 1e-6);
        EXPECT_GE(*lo, 0.25 - 1e-9);
        EXPECT_LE(*lo, 0.25 + steepest + 1e-9) << "reaches a quarter";
        EXPECT_LE(*hi, 1 + 1e-9);
        EXPECT_GE(*hi, 1 - steepest - 1e-9) << "and back to whole";
    }
}

// The night sky as a resting overlay draws it, tick after tick on one picture (only what changed painted
// again, the stars copied from the pictures kept for their levels), is at every tick the picture a fresh
// render of the scene gives: through the stars' fading in and their first twinkles.
TEST_F(Seasons, TheNightSkyDrawnTickByTickIsWhatAFreshRenderDraws) {
    scene->typing.lastTyped = scene->now - 241;
    scene->extras.lastMouseMove = scene->now - 241;
    run(1.1);
    ASSERT_TRUE(scene->extras.night);
    const QRectF view(QPointF(0, 0), scene->size);
    kit::Renderer renderer(view, 1);
    QImage picture(view.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    renderer.repaint(*scene, picture);
    for (int tick = 1; tick <= 40; ++tick) {
        for (int step = 0; step < 2; ++step) {
            clock += 0.05;
            scene->frame(clock);
        }
        renderer.repaint(*scene, picture);
        if (tick % 8 == 0) {
            ASSERT_EQ(picture, kit::Renderer::image(*scene, view)) << "tick " << tick;
        }
    }
    // Most ticks fade every star from one level to another without making its item again (a tick that
    // builds the list whole, as when a "z" comes or goes, compares them all anew).
    EXPECT_GE(renderer.listCounts().itemsFaded, 26u * 20);
}

// A finished snowman at its ages, checked in one once-a-second step each: stage 3 up to 240 s, 2 up
// to 300 s, 1 up to 340 s, then a puddle for 45 s.
TEST_F(Seasons, TheStandingSnowmanAgesAtItsEdges) {
    Settings::christmas.set(true);
    Settings::snow.set(false);
    struct Case {
        double age;
        int stage; // 0: melted
    };
    const Case cases[] = {{239.9, 3}, {240.1, 2}, {299.9, 2}, {300.1, 1}, {339.9, 1}, {340.1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        remarks.clear();
        scene->speech.lastSay = -1000;
        scene->me->bubble.reset();
        auto snowman = scene->things->spawn("snowman", {1500, 30});
        snowman->resting = true;
        snowman->setSprite("snowman_3");
        scene->extras.snowman = snowman;
        scene->extras.snowmanStage = 3;
        scene->extras.building = false;
        scene->extras.snowmanWalking = 0;
        scene->extras.snowmanAt = scene->now + 1.0 / 30 - c.age;
        scene->extras.slowAccum = 1;
        busyUser();
        run(1.0 / 30);
        if (c.stage) {
            EXPECT_FALSE(snowman->gone);
            EXPECT_EQ(scene->extras.snowmanStage, c.stage);
            EXPECT_EQ(snowman->node->texture,
                      SpriteBook::shared().texture(QString("snowman_%1").arg(c.stage)));
            continue;
        }
        EXPECT_TRUE(snowman->gone);
        EXPECT_FALSE(scene->extras.snowman);
        const auto puddle = scene->things->first("puddle");
        ASSERT_TRUE(puddle);
        EXPECT_NEAR(*puddle->expires, scene->now + 45, 1e-9);
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_EQ(remarks.back().situation, "The snowman you built has melted into a puddle.");
        EXPECT_EQ(remarks.back().fallback, "He's melted.");
    }
}

// The snowman's snowball leaves 30 points to his side and 0.7 of its height up, at 1.6 times his
// distance a second (500 to 1100) and 340 up, a gift that lasts 5 s.
TEST_F(Seasons, TheSnowmansSnowballFliesByHisDistance) {
    Settings::christmas.set(true);
    Settings::snow.set(false);
    struct Case {
        double dx; // his x from the snowman's
        double speed;
    };
    for (const Case c : {Case{300, 500}, Case{-500, 800}, Case{700, 1100}}) {
        SCOPED_TRACE(c.dx);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        auto snowman = scene->things->spawn("snowman", {900, 30});
        snowman->resting = true;
        scene->extras.snowman = snowman;
        scene->extras.snowmanStage = 3;
        scene->extras.building = false;
        Thing::Ptr ball;
        for (int i = 0; i < 2000 && !ball; ++i) {
            scene->settle();
            scene->mode = ZibScene::Mode::idle;
            scene->timer = 100;
            scene->me->pos = {900 + c.dx, 30};
            scene->extras.snowmanWalking = 0;
            snowman->held = false;
            scene->extras.snowmanAt = scene->now - 100;
            scene->extras.slowAccum = 1;
            busyUser();
            sounds.clear();
            run(1.0 / 30);
            ball = scene->things->first("snowball");
        }
        ASSERT_TRUE(ball);
        const double s = c.dx > 0 ? 1 : -1;
        EXPECT_TRUE(ball->gift);
        EXPECT_TRUE(sounds.contains("kick"));
        EXPECT_NEAR(*ball->expires, scene->now + 5, 1e-9);
        EXPECT_NEAR(ball->quietUntil, scene->now + 0.1, 1e-9);
        EXPECT_NEAR(ball->vel.x(), c.speed * s, 1e-6);
        EXPECT_EQ(ball->vel.y(), 340);
        EXPECT_EQ(ball->node->position.x(), 900 + 30 * s);
        EXPECT_NEAR(ball->bottom(), 30 + 0.7 * snowman->height, 1e-9);
    }
}

// His own snowball: from 20 points toward the target and 50 up, at 650 to 950 toward it and 320 to 520
// up; 4 less boredom and a second before he does anything else.
TEST_F(Seasons, HisSnowballFliesAtThePointer) {
    std::vector<double> across, up;
    for (const double side : {1.0, -1.0}) {
        for (int i = 0; i < 150; ++i) {
            for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
                scene->things->remove(t, false);
            scene->me->pos = {960, 30};
            scene->memory->data.boredom = 2;
            scene->cursor = {960 + side * 300, 30};
            sounds.clear();
            scene->throwSnowball();
            auto ball = scene->things->first("snowball");
            ASSERT_TRUE(ball);
            EXPECT_EQ(ball->node->position.x(), 960 + 20 * side);
            EXPECT_EQ(ball->bottom(), 30 + 50);
            EXPECT_EQ(ball->vel.x() > 0, side > 0);
            across.push_back(std::abs(ball->vel.x()));
            up.push_back(ball->vel.y());
            EXPECT_EQ(*ball->expires, scene->now + 5);
            EXPECT_EQ(ball->quietUntil, scene->now + 0.25);
            EXPECT_EQ(scene->me->rig->facing, side);
            EXPECT_EQ(scene->me->rig->talkUntil, scene->now + 0.2);
            EXPECT_EQ(scene->memory->data.boredom, 0);
            EXPECT_EQ(scene->timer, 1);
            EXPECT_TRUE(sounds.contains("kick"));
        }
    }
    expectSpread(across, 650, 950, 10);
    expectSpread(up, 320, 520, 7);
}

// The night sky: the moon 140 from the right and 150 from the top at 6 times its size, 26 stars at 3
// times theirs between 20 points from the sides and 0.45 of the height up to 40 below the top.
TEST_F(Seasons, TheNightSkysMoonAndStarsKeepTheirPlaces) {
    scene->nightFalls();
    const auto moons = sprites("moon");
    ASSERT_EQ(moons.size(), 1u);
    EXPECT_EQ(moons[0]->position, QPointF(1920 - 140, 1080 - 150));
    EXPECT_EQ(moons[0]->xScale, 6);
    const auto stars = sprites("star");
    ASSERT_EQ(stars.size(), 26u);
    double left = 1e9, right = 0, low = 1e9, high = 0;
    for (const auto& star : stars) {
        EXPECT_EQ(star->xScale, 3);
        left = std::min(left, star->position.x());
        right = std::max(right, star->position.x());
        low = std::min(low, star->position.y());
        high = std::max(high, star->position.y());
    }
    EXPECT_GE(left, 20);
    EXPECT_LE(right, 1920 - 20);
    EXPECT_GE(low, 0.45 * 1080);
    EXPECT_LE(high, 1080 - 40);
    EXPECT_LT(left, 300);
    EXPECT_GT(right, 1620);
    EXPECT_LT(low, 0.45 * 1080 + 100);
    EXPECT_GT(high, 1080 - 140);
}

// On Christmas Day the tree's three presents stand 60 points above its bottom, 30 left of it, 4 left
// and 22 right.
TEST_F(Seasons, ThePresentsStandUnderTheTreeInTheirPlaces) {
    Settings::christmas.set(true);
    Settings::snow.set(false);
    calendar = QDateTime(QDate(2026, 12, 25), QTime(10, 0));
    auto tree = scene->things->spawn("tree", {1000, 30});
    tree->resting = true;
    scene->extras.slowAccum = 1;
    busyUser();
    run(1.0 / 30);
    std::vector<double> xs;
    for (const auto& t : scene->things->all)
        if (t->kind.key == "present") {
            xs.push_back(t->node->position.x() - 1000);
            EXPECT_NEAR(t->bottom(), tree->bottom() + 60, 1e-9);
        }
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{-30, -4, 22}));
}

} // namespace
