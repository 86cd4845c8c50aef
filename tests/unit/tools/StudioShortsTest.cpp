#include "tools/Lab.h"
#include "tools/Studio.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    const char* name;
    const char* titleStart;
    Studio::Layout layout;
    double length;
    int tune;
    Studio::CloseUp closeUp;
    std::vector<Studio::Music> music;
    double drone;                  // -1: none
    std::vector<const char*> cues; // in the order a film runs them
    bool pointer;
};

using L = Studio::Layout;

const std::vector<Expected>& expected() {
    static const std::vector<Expected> rows = {
        {"piano",
         "A Quiet ",
         L::onWindow,
         11.8,
         0,
         {2.9, 8.0, {270, 620}, 2.0},
         {{0, 3.3, 1.0}, {7.0, 8.7, 0.55}},
         8.7,
         {"line Working.", "piano", "developer knock", "line Oh? What's this?"},
         false},
        {"pint",
         "One Pint",
         L::onGround,
         12.0,
         1,
         {2.4, 12, {270, 300}, 1.5},
         {{0, 12, 0.8}},
         -1,
         {"drop pint", "line Just the one.", "fetch pint", "line I love this panel. I mean that.",
          "line Is the screen spinning, or is that me?"},
         false},
        {"bomb",
         "New Hat",
         L::onGround,
         12.5,
         2,
         {1.6, 12.5, {270, 369}, 1.3},
         {{0, 5.4, 1.0}},
         -1,
         {"line New hat. Good day so far.", "bomb"},
         false},
        {"cat",
         "The Cat",
         L::onGround,
         12.0,
         1,
         {1.6, 12, {240, 330}, 1.5},
         {{0, 12, 0.8}},
         -1,
         {"due cat", "line Nobody invited a cat.", "line Fine. It can stay."},
         false},
        {"knock",
         "Someone's at the Door",
         L::onGround,
         13.5,
         3,
         {1.4, 13.5, {220, 330}, 1.5},
         {{0, 13.5, 0.8}},
         -1,
         {"scenario knock"},
         false},
        {"dropin",
         "A Hole in Space",
         L::bare,
         13.0,
         0,
         {1.0, 13, {270, 369}, 1.3},
         {{0, 1.0, 0.9}},
         1.0,
         {"hole dropin"},
         false},
        {"cannon",
         "Not Getting in That",
         L::onGround,
         10.5,
         2,
         {1.2, 10.5, {270, 369}, 1.3},
         {{0, 4.5, 0.9}},
         -1,
         {"drop cannon", "line I'm not getting in that.", "fetch cannon"},
         false},
        {"baz",
         "Baz",
         L::onGround,
         13.0,
         3,
         {1.6, 13, {250, 330}, 1.5},
         {{0, 13, 0.75}},
         -1,
         {"summon", "banter"},
         false},
        {"magpie",
         "That's M",
         L::onGround,
         9.0,
         1,
         {1.6, 9, {300, 330}, 1.5},
         {{0, 4.4, 0.8}},
         -1,
         {"drop coin", "line Found a coin. Things are looking up.", "due magpie"},
         false},
        {"steal",
         "Mine",
         L::onGround,
         8.5,
         2,
         {1.3, 8.5, {270, 369}, 1.3},
         {{0, 8.5, 0.9}},
         -1,
         {"chase"},
         true},
        {"yeet",
         "Put Me D",
         L::onGround,
         8.5,
         0,
         {0.8, 8.5, {270, 369}, 1.3},
         {{0, 1.6, 1.0}, {6.2, 8.5, 0.6}},
         -1,
         {"press", "release"},
         true},
        {"shoot",
         "Lovely Afternoon",
         L::onGround,
         9.5,
         3,
         {1.6, 9.5, {270, 369}, 1.3},
         {{0, 2.9, 1.0}},
         -1,
         {"line Lovely afternoon.", "scenario shoot"},
         false},
        {"outfits",
         "Outfit Check",
         L::onWindow,
         10.2,
         2,
         {0.9, 10.2, {270, 640}, 2.0},
         {{0, 7.4, 1.0}},
         -1,
         {"line What are you doing?", "outfit 0", "outfit 1", "outfit 2", "outfit 3", "outfit 4", "outfit 5",
          "line Stop that.", "outfit 6", "outfit 7", "outfit 8", "outfit 9", "outfit 10",
          "line This one. Leave it."},
         false},
        {"ghost",
         "Boo",
         L::onGround,
         12.0,
         1,
         {1.6, 12, {250, 330}, 1.5},
         {{0, 12, 0.7}},
         -1,
         {"summon", "line Boo.", "Baz line That's a sheet.", "line It's a ghost.", "Baz line It's my sheet."},
         false},
        {"wizard",
         "Abracadabra",
         L::onWindow,
         10.5,
         3,
         {0.8, 10.5, {270, 640}, 2.0},
         {{0, 3.9, 1.0}},
         -1,
         {"line Watch this.", "line Abracadabra.", "piano", "line Wrong spell."},
         false},
        {"fancy",
         "One Is Not Drunk",
         L::onGround,
         12.0,
         1,
         {1.8, 12, {270, 300}, 1.5},
         {{0, 12, 0.8}},
         -1,
         {"drop pint", "line A small refreshment.", "fetch pint", "line One is not drunk.",
          "line One is having a sit down."},
         false},
        {"bee",
         "I'm a Bee Now",
         L::onGround,
         9.5,
         0,
         {0.5, 9.5, {270, 369}, 1.3},
         {{0, 2.0, 1.0}, {7.0, 9.5, 0.6}},
         -1,
         {"line I'm a bee now. Bees fly.", "press", "release"},
         true},
        {"hero",
         "I'll Handle This",
         L::onGround,
         12.5,
         2,
         {1.6, 12.5, {270, 369}, 1.3},
         {{0, 5.4, 1.0}},
         -1,
         {"line Stand back. I'll handle this.", "bomb"},
         false},
    };
    return rows;
}

} // namespace

TEST(StudioShorts, EighteenRowsAsTabled) {
    const auto& shorts = Studio::shorts();
    ASSERT_EQ(shorts.size(), 18u);
    for (size_t i = 0; i < shorts.size(); ++i) {
        const Studio::Short& s = shorts[i];
        const Expected& e = expected()[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(s.name, e.name);
        EXPECT_TRUE(s.title.startsWith(e.titleStart)) << s.title.toStdString();
        EXPECT_EQ(s.layout, e.layout);
        EXPECT_DOUBLE_EQ(s.length, e.length);
        EXPECT_EQ(s.tune, e.tune);
        ASSERT_EQ(s.closeUps.size(), 1u);
        EXPECT_DOUBLE_EQ(s.closeUps[0].start, e.closeUp.start);
        EXPECT_DOUBLE_EQ(s.closeUps[0].end, e.closeUp.end);
        EXPECT_EQ(s.closeUps[0].at, e.closeUp.at);
        EXPECT_DOUBLE_EQ(s.closeUps[0].zoom, e.closeUp.zoom);
        ASSERT_EQ(s.music.size(), e.music.size());
        for (size_t m = 0; m < s.music.size(); ++m) {
            EXPECT_DOUBLE_EQ(s.music[m].start, e.music[m].start);
            EXPECT_DOUBLE_EQ(s.music[m].end, e.music[m].end);
            EXPECT_DOUBLE_EQ(s.music[m].level, e.music[m].level);
        }
        EXPECT_DOUBLE_EQ(s.drone.value_or(-1), e.drone);
        std::vector<std::string> labels;
        for (const auto& cue : Studio::sortedCues(s))
            labels.push_back(cue.label.toStdString());
        EXPECT_EQ(labels, std::vector<std::string>(e.cues.begin(), e.cues.end()));
        EXPECT_EQ(bool(s.pointer), e.pointer);
        EXPECT_EQ(Studio::find(e.name), &s);
    }
    EXPECT_EQ(Studio::shorts()[0].frameCount(), 708);
    EXPECT_EQ(Studio::find("yeet")->frameCount(), 510);
    EXPECT_EQ(Studio::find("nothing"), nullptr);
}

TEST(StudioShorts, CueTimesAndClothes) {
    auto times = [](const char* name) {
        std::vector<double> out;
        for (const auto& cue : Studio::sortedCues(*Studio::find(name)))
            out.push_back(cue.at);
        return out;
    };
    EXPECT_EQ(times("piano"), (std::vector<double>{1.0, 2.7, 8.7, 9.8}));
    EXPECT_EQ(times("yeet"), (std::vector<double>{1.6, 3.72}));
    EXPECT_EQ(times("bee"), (std::vector<double>{0.5, 2.6, 4.72}));
    const auto outfits = times("outfits");
    ASSERT_EQ(outfits.size(), 14u);
    EXPECT_DOUBLE_EQ(outfits[6], 1.5 + 0.58 * 5); // outfit 5 at 4.4
    EXPECT_DOUBLE_EQ(outfits[7], 4.6);
    EXPECT_DOUBLE_EQ(outfits[12], 1.5 + 0.58 * 10); // outfit 10 at 7.3

    EXPECT_EQ(Studio::find("ghost")->wear, (std::map<QString, QString>{{"outfit", "w_ghost"}}));
    EXPECT_EQ(Studio::find("fancy")->wear.size(), 4u);
    EXPECT_EQ(Studio::find("hero")->shoes, 0xE5484Du);
    EXPECT_FALSE(Studio::find("bee")->shoes);
    EXPECT_TRUE(Studio::find("bomb")->setup);
    EXPECT_FALSE(Studio::find("cat")->setup);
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
