#include "SceneFixture.h"

#include "kit/SpriteNode.h"
#include "services/Settings.h"

#include <map>

namespace {

class Seasons : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startQuiet();
    }
    // Snowflakes: plain white squares at z 1.
    int flakes() const {
        int n = 0;
        for (const auto& stage : scene->locomotion.stages)
            for (const auto& child : stage.root->children())
                if (auto s = std::dynamic_pointer_cast<kit::SpriteNode>(child);
                    s && !s->texture && s->zPosition == 1)
                    ++n;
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
    using Look = std::map<const kit::Node*, std::pair<QPointF, double>>;
    const auto look = [this] {
        Look out;
        for (const auto& stage : scene->locomotion.stages)
            for (const auto& child : stage.root->children())
                if (child->zPosition == 1 || child->zPosition == 2) {
                    EXPECT_TRUE(child->ambient);
                    out[child.get()] = {child->position, child->alpha};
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

} // namespace
