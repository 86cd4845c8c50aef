#include "tools/FilmSet.h"
#include "tools/Lab.h"
#include "tools/Studio.h"

#include "kit/LabelNode.h"
#include "scene/Stage.h"
#include "scene/ZibScene.h"
#include "services/Random.h"
#include "services/Sound.h"

#include <gtest/gtest.h>

namespace {

// One short on its set as the studio films it (Lab mode, headless), run frame by frame without drawing:
// what its cues do to the scene.
class ShortOnSet : public ::testing::Test {
protected:
    void SetUp() override {
        saved = {Lab::size, Lab::floor, Lab::stageWindows, Lab::pointer, Stage::hole};
        Random::shared().seed(11);
        ZibScene::onSpeak = [this](bool isPet, const QString& line) {
            said.push_back({Studio::clock, isPet, line});
        };
        Sound::onPlay = [this](const QString& effect) { played << effect; };
    }
    void TearDown() override {
        set.reset();
        Lab::end();
        ZibScene::onSpeak = nullptr;
        Sound::onPlay = nullptr;
        Studio::dragging = false;
        std::tie(Lab::size, Lab::floor, Lab::stageWindows, Lab::pointer, Stage::hole) = saved;
    }
    void film(const char* name) {
        const Studio::Short* script = Studio::find(name);
        ASSERT_NE(script, nullptr) << name;
        set = std::make_unique<Studio::FilmSet>(*script);
        frame = 0;
    }
    // Runs the frames up to the first whose clock has reached `seconds`: its cues and its update.
    void until(double seconds) {
        while (frame / 60.0 < seconds - 1e-9)
            set->step(frame++);
        set->step(frame++);
    }
    ZibScene& scene() { return set->scene(); }
    static QString bubbleOf(const Critter& critter) {
        if (!critter.bubble) return {};
        auto label = std::dynamic_pointer_cast<kit::LabelNode>(critter.bubble->children().back());
        return label ? label->text : QString();
    }
    // Lines spoken from `from` on (film seconds), "him: ..." or "other: ...".
    QStringList saidSince(double from) const {
        QStringList out;
        for (const auto& s : said)
            if (s.at >= from - 1e-9) out << (s.isPet ? "him: " : "other: ") + s.line;
        return out;
    }
    static const kit::Node* findNamed(const kit::Node& node, const QString& name) {
        if (node.name == name) return &node;
        for (const auto& child : node.children())
            if (const kit::Node* found = findNamed(*child, name)) return found;
        return nullptr;
    }

    struct Said {
        double at;
        bool isPet;
        QString line;
    };
    std::tuple<QSizeF, double, std::optional<std::vector<Surface>>, QPointF, std::optional<QPointF>> saved;
    std::unique_ptr<Studio::FilmSet> set;
    int frame = 0;
    std::vector<Said> said;
    QStringList played;
};

} // namespace

// A line is his, shown at its second; the piano comes down on the house's money; the developer's door
// opens at its fixed spot without a word from him, and he speaks again after it.
TEST_F(ShortOnSet, PianoLinesThePianoAndTheDevelopersDoor) {
    film("piano");
    until(1.0);
    EXPECT_EQ(saidSince(1.0), QStringList{"him: Working."});
    EXPECT_EQ(bubbleOf(*scene().me), "Working.");
    EXPECT_NEAR(scene().speech.lastSay, scene().now - 1.0 / 60, 1e-9) << "set as the cue ran";
    until(2.7);
    EXPECT_TRUE(scene().things->first("piano"));
    EXPECT_EQ(scene().typing.points, 6400 - 200);
    until(8.7);
    EXPECT_EQ(Stage::hole, QPointF(318, 668 - 102));
    const kit::Node* door = findNamed(scene(), Doors::blackHoleName);
    ASSERT_TRUE(door) << "the developer's door";
    EXPECT_NEAR(door->position.x(), 318, 1);
    EXPECT_FALSE(scene().speech.muted);
    EXPECT_EQ(saidSince(8.7), QStringList()) << "the door opens without a word from him";
    until(9.8);
    EXPECT_EQ(saidSince(9.8), QStringList{"him: Oh? What's this?"});
}

// A gift pint lands beside him and he goes for it and drinks it; the lines keep their seconds.
TEST_F(ShortOnSet, PintIsAGiftBesideHimThatHeDrinks) {
    film("pint");
    until(0.6);
    const Thing::Ptr pint = scene().things->first("pint");
    ASSERT_TRUE(pint);
    EXPECT_TRUE(pint->gift);
    EXPECT_DOUBLE_EQ(pint->node->position.x(), 270 + 46);
    until(6.4);
    EXPECT_FALSE(scene().things->first("pint")) << "drunk by now";
    EXPECT_EQ(saidSince(6.4), QStringList{"him: I love this panel. I mean that."});
}

// The set-up puts the party hat on before the film; the bomb is paid for.
TEST_F(ShortOnSet, NewHatOnAndTheBombPaidFor) {
    film("bomb");
    EXPECT_TRUE(scene().ownsHat && scene().hatOn);
    EXPECT_TRUE(scene().me->rig->hatOn);
    until(2.6);
    EXPECT_TRUE(scene().things->first("bomb"));
    EXPECT_EQ(scene().typing.points, 6400 - 400);
}

// Eleven outfits, each a new set of clothes with a pop; yellow shoes on the odd ones, his own on the
// even; "Stop that." falls between the sixth and the seventh.
TEST_F(ShortOnSet, OutfitsChangeWithAPopAndYellowShoesOnOddOnes) {
    film("outfits");
    std::map<QString, QString> last;
    for (int k = 0; k <= 10; ++k) {
        SCOPED_TRACE(k);
        until(1.5 + 0.58 * k);
        const auto& rig = *scene().me->rig;
        EXPECT_FALSE(rig.wear.empty());
        EXPECT_NE(rig.wear, last);
        last = rig.wear;
        EXPECT_EQ(rig.shoeColour, k % 2 ? std::optional<quint32>(0xFFD23F) : std::nullopt);
        EXPECT_EQ(played.count("pop"), k + 1);
        if (k == 5) {
            until(4.6);
            EXPECT_EQ(saidSince(4.6), QStringList{"him: Stop that."});
            EXPECT_EQ(rig.wear, last) << "still the sixth";
        }
    }
    EXPECT_EQ(last.at("hat"), "w_wizard");
}

// The pointer comes down to him; the press picks him up and the drag carries him; the release throws
// him up and to the right.
TEST_F(ShortOnSet, YeetPicksHimUpWithThePointerAndThrowsHim) {
    film("yeet");
    until(1.6);
    EXPECT_EQ(Lab::pointer, QPointF(272, 102 + 28));
    EXPECT_TRUE(Studio::dragging);
    EXPECT_EQ(scene().pointer.held, ZibScene::Held::me);
    until(3.72);
    EXPECT_FALSE(Studio::dragging);
    EXPECT_FALSE(scene().pointer.held);
    EXPECT_EQ(scene().mode, ZibScene::Mode::air);
    EXPECT_GT(scene().me->vel.x(), 0);
    EXPECT_GT(scene().me->vel.y(), 0);
}

// The chase ends the stay the studio put him in.
TEST_F(ShortOnSet, StealEndsHisStayAndChasesThePointer) {
    film("steal");
    EXPECT_TRUE(scene().extras.stay);
    until(2.4);
    EXPECT_FALSE(scene().extras.stay);
    EXPECT_EQ(scene().mode, ZibScene::Mode::chase);
}

// Baz comes when summoned and says his lines from his own bubble.
TEST_F(ShortOnSet, GhostBazIsSummonedAndAnswers) {
    film("ghost");
    EXPECT_EQ(scene().me->rig->wear, (std::map<QString, QString>{{"outfit", "w_ghost"}}));
    until(0.4);
    ASSERT_TRUE(scene().baz().rival());
    until(5.8);
    ASSERT_TRUE(scene().baz().rival());
    EXPECT_EQ(bubbleOf(scene().baz().rival()->actor), "That's a sheet.");
    EXPECT_EQ(saidSince(5.8), QStringList{"other: That's a sheet."});
}

// A coin beside him, then the magpie is due at once; the black hole of "dropin" opens where its cue
// says.
TEST_F(ShortOnSet, MagpieIsCalledForTheCoinAndTheHoleOpensWhereTold) {
    film("magpie");
    until(0.3);
    const Thing::Ptr coin = scene().things->first("coin");
    ASSERT_TRUE(coin);
    EXPECT_FALSE(coin->gift);
    EXPECT_DOUBLE_EQ(coin->node->position.x(), 270 + 90);
    EXPECT_TRUE(scene().extras.visitors.empty());
    until(2.2);
    // Due at once: he came in the cue's own frame.
    ASSERT_EQ(scene().extras.visitors.size(), 1u);
    EXPECT_EQ(scene().extras.visitors.front()->kind, Visitor::Kind::magpie);
    EXPECT_EQ(scene().extras.visitors.front()->goal, coin) << "after the coin";
    set.reset();
    Lab::end();

    film("dropin");
    until(1.0);
    EXPECT_EQ(Stage::hole, QPointF(330, 540 - 102));
}

TEST(StudioPath, EasesBetweenKeysAndHoldsTheEnds) {
    EXPECT_FALSE(Studio::path({})(1.0));
    const auto steal = Studio::path({{0.2, {520, 760}}, {1.2, {330, 420}}, {2.2, {150, 162}}});
    EXPECT_FALSE(steal(0.1));
    EXPECT_EQ(steal(0.2), QPointF(520, 760));
    EXPECT_EQ(steal(0.7), QPointF(425, 590)) << "halfway: the midpoint";
    EXPECT_EQ(steal(1.2), QPointF(330, 420));
    const QPointF eased = *steal(0.45); // a quarter of the way: smoothstep gives 0.15625
    EXPECT_NEAR(eased.x(), 520 - 190 * 0.15625, 1e-9);
    EXPECT_EQ(steal(50), QPointF(150, 162));
    EXPECT_EQ(Studio::path({{1, {3, 4}}})(7), QPointF(3, 4));

    const auto yeet = Studio::find("yeet")->pointer;
    EXPECT_EQ(*yeet(0.85), QPointF(386, 415));
    EXPECT_EQ(*yeet(1.6), QPointF(272, 130)) << "rests between two equal keys";
    EXPECT_EQ(*yeet(5.0), QPointF(500, 700));
    EXPECT_EQ(*yeet(9.0), QPointF(500, 700));
    const auto bee = Studio::find("bee")->pointer;
    EXPECT_EQ(*bee(1.85), QPointF(386, 415)) << "the yeet path a second later";
    EXPECT_FALSE(bee(1.1));
}

TEST(StudioPath, TheStealPointerLeavesThePointerToHisChase) {
    const auto steal = Studio::find("steal")->pointer;
    const QPointF before = Lab::pointer;
    Lab::pointer = {200, 300};
    EXPECT_EQ(*steal(2.4), QPointF(200, 300)) << "it stays where it is";
    EXPECT_FALSE(steal(2.5));
    EXPECT_FALSE(steal(8.9));
    EXPECT_EQ(*steal(9.0), QPointF(150, 162));
    EXPECT_EQ(*steal(0.7), QPointF(425, 590));
    Lab::pointer = {-4000, -4000}; // hidden: the path again
    EXPECT_EQ(*steal(2.4), QPointF(150, 162));
    Lab::pointer = before;
}

TEST(StudioShorts, ListingIsNameTabTitle) {
    const QStringList lines = Studio::listing().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], "piano\tA Quiet Afternoon");
    EXPECT_EQ(lines[17], "hero\tI'll Handle This");
}
