#include "tools/Lab.h"

#include "kit/LabelNode.h"
#include "scene/ZibScene.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

int countNodes(const kit::Node& node) {
    int n = 1;
    for (const auto& child : node.children())
        n += countNodes(*child);
    return n;
}

// Whether an animal visitor was on screen at any frame of the last checked run.
bool sawVisitor = false;

// A lab scene on the 1280 x 720 pretend screen, stepped like a contact sheet: 1/30 s from 1000 s.
class LabScene : public ::testing::Test {
protected:
    void SetUp() override {
        Random::shared().seed(7);
        userSettings = Defaults::shared().path();
        Lab::begin(true);
        Achievements::reloadShared();
        scene = Lab::makeScene();
        for (double budget = 3; budget > 0; budget -= 1.0 / 30) // he falls in and lands
            step();
    }
    void TearDown() override {
        scene.reset();
        Lab::end();
        Achievements::reloadShared();
    }
    void step() {
        clock += 1.0 / 30;
        scene->frame(clock);
    }
    // Frames for `seconds`, failing at the first broken invariant: his feet on a support unless he
    // flies, is held or is away; his needs in range; no runaway growth of the node tree.
    void runChecked(double seconds, int nodeCap) {
        int unsupported = 0;
        sawVisitor = false;
        for (int i = 0; i < int(std::lround(seconds * 30)); ++i) {
            step();
            sawVisitor = sawVisitor || !scene->extras.visitors.empty();
            const auto& d = scene->memory->data;
            ASSERT_TRUE(d.hunger >= 0 && d.hunger <= 100) << i;
            ASSERT_TRUE(d.boredom >= 0 && d.boredom <= 100) << i;
            ASSERT_TRUE(d.mood >= -100 && d.mood <= 100) << i;
            const QPointF feet = scene->me->pos;
            ASSERT_TRUE(std::isfinite(feet.x()) && std::isfinite(feet.y())) << i;
            const auto mode = scene->mode;
            const bool aloft = mode == ZibScene::Mode::air || mode == ZibScene::Mode::grabbed ||
                               mode == ZibScene::Mode::inCannon || mode == ZibScene::Mode::away ||
                               scene->extras.indoors;
            const bool standing =
                std::abs(scene->world.below({feet.x(), feet.y() + 0.5}).y - feet.y()) <= 3.5;
            unsupported = (aloft || standing) ? 0 : unsupported + 1;
            ASSERT_LT(unsupported, 3) << "standing on nothing at frame " << i << " in mode " << int(mode);
            ASSERT_LT(countNodes(*scene), nodeCap) << i;
        }
    }

    QString userSettings;
    std::shared_ptr<ZibScene> scene;
    double clock = 1000;
};

struct Row {
    const char* name;
    // What the scenario must have done by the end; empty: only the invariants.
    std::function<void(ZibScene&)> check;
    // What it must have done at once, before any frame.
    std::function<void(ZibScene&)> atOnce = {};
};

std::vector<Thing::Ptr> kind(ZibScene& s, const char* key) {
    std::vector<Thing::Ptr> out;
    for (const auto& t : s.things->all)
        if (t->kind.key == QLatin1String(key)) out.push_back(t);
    return out;
}

const Row rows[] = {
    {"cat", [](ZibScene&) { EXPECT_TRUE(sawVisitor) << "the cat came"; }},
    {"magpie", [](ZibScene&) { EXPECT_TRUE(sawVisitor) << "the magpie came"; }},
    {"pigeon", [](ZibScene&) { EXPECT_TRUE(sawVisitor) << "the pigeon came"; }},
    {"baz", [](ZibScene& s) { EXPECT_TRUE(s.baz.rival) << "Baz is here"; }},
    {"knock", {}},
    {"stranger", [](ZibScene& s) { EXPECT_EQ(kind(s, "biscuit").size(), 1u); }},
    {"blackhole", {}},
    {"dropin", {}},
    {"leave", [](ZibScene&) { EXPECT_FALSE(Lab::asDeveloper); }},
    {"leavehole", [](ZibScene&) { EXPECT_TRUE(Lab::asDeveloper); }},
    {"things",
     {},
     [](ZibScene& s) {
         for (const char* k : {"ball", "trampoline", "fan", "plant", "tv", "bed", "duck", "house", "cannon"})
             EXPECT_EQ(kind(s, k).size(), 1u) << k;
     }},
    {"food",
     [](ZibScene& s) {
         for (const char* k : {"biscuit", "dinner", "pint"})
             for (const auto& t : kind(s, k))
                 EXPECT_TRUE(t->gift) << k;
     }},
    {"bomb",
     {},
     [](ZibScene& s) {
         EXPECT_EQ(s.typing.points, 0) << "raised to 400, then paid";
         EXPECT_EQ(kind(s, "bomb").size(), 1u);
     }},
    {"piano",
     {},
     [](ZibScene& s) {
         EXPECT_EQ(s.typing.points, 0) << "raised to 200, then paid";
         EXPECT_EQ(kind(s, "piano").size(), 1u);
     }},
    {"shoot",
     {},
     [](ZibScene& s) {
         EXPECT_EQ(s.typing.points, 0) << "raised to 100, then paid";
         EXPECT_EQ(Lab::pointer, s.me->pos + QPointF(300, 200)) << "the shot comes from there";
     }},
    {"wardrobe",
     [](ZibScene& s) {
         const std::map<QString, QString> worn = {{"hat", "w_wizard"},
                                                  {"eyes", "w_monocle"},
                                                  {"neck", "w_tash"},
                                                  {"back", "w_cape"},
                                                  {"outfit", "w_tux"}};
         EXPECT_EQ(s.me->rig->wear, worn);
         EXPECT_EQ(s.me->rig->shoeColour, 0xFFD23Fu);
     }},
    {"wardrobe2",
     [](ZibScene& s) {
         const std::map<QString, QString> worn = {{"hat", "w_headphones"},
                                                  {"eyes", "w_hearts"},
                                                  {"neck", "w_scarf"},
                                                  {"back", "w_angel"},
                                                  {"outfit", "w_bee"}};
         EXPECT_EQ(s.me->rig->wear, worn);
         EXPECT_FALSE(s.me->rig->shoeColour);
     }},
    {"snowman",
     [](ZibScene& s) {
         EXPECT_EQ(Settings::christmas.stored(), true);
         EXPECT_TRUE(s.extras.snowman) << "he built one";
     }},
    {"snow",
     [](ZibScene& s) {
         EXPECT_EQ(Settings::christmas.stored(), true);
         EXPECT_EQ(Settings::snow.stored(), true);
         EXPECT_EQ(kind(s, "tree").size(), 1u);
     }},
    {"night", {}, [](ZibScene& s) { EXPECT_TRUE(s.extras.night); }},
    {"hobby", {}},
    {"sizes",
     [](ZibScene& s) {
         EXPECT_TRUE(s.baz.rival);
         for (const char* k : {"snowman", "house", "tree", "tv", "bed", "plant", "piano", "duck", "ball"})
             EXPECT_EQ(kind(s, k).size(), 1u) << k;
     }},
};

} // namespace

TEST(LabScenarioList, TwentyTwoInOrderWithTheirLines) {
    ASSERT_EQ(Lab::scenarios().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_STREQ(Lab::scenarios()[i].name, rows[i].name) << i;
    EXPECT_STREQ(Lab::scenarios()[4].what, "A friend's zib knocks, with a postcard and a pint");
    EXPECT_STREQ(Lab::scenarios()[21].what, "Everyone and everything side by side");
}

// Every scenario, set off in a fresh lab scene, runs 14 s without a broken invariant, does what it
// says, and leaves the node tree no bigger after a further 10 s than it was.
TEST_F(LabScene, EachScenarioRunsToItsEndWithoutBreakingAnything) {
    const int baseline = countNodes(*scene);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        testing::internal::CaptureStderr();
        Lab::run(QString::fromLatin1(row.name), *scene);
        if (row.atOnce) row.atOnce(*scene);
        runChecked(14, baseline + 900);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("No scenario called"), std::string::npos);
        if (HasFatalFailure()) return;
        if (row.check) row.check(*scene);
        const int after = countNodes(*scene);
        runChecked(10, baseline + 900);
        EXPECT_LE(countNodes(*scene), after + 25) << "the tree keeps growing";
    }
}

TEST_F(LabScene, ThingsStandInARowOnTheWideScreen) {
    Lab::run("things", *scene);
    ASSERT_EQ(scene->things->all.size(), 9u);
    EXPECT_DOUBLE_EQ(scene->things->all.front()->node->position.x(), 90);
    EXPECT_EQ(scene->things->all.back()->kind.key, "cannon");
    EXPECT_DOUBLE_EQ(scene->things->all.back()->node->position.x(), 1170);
}

TEST_F(LabScene, ChaosRaisesThePointsOnlyToItsPrice) {
    scene->typing.points = 1000;
    Lab::run("bomb", *scene);
    EXPECT_EQ(scene->typing.points, 600) << "1000 untouched, then the bomb's 400";
    scene->typing.points = 50;
    Lab::run("bomb", *scene);
    EXPECT_EQ(scene->typing.points, 0);
}

TEST_F(LabScene, UnknownNamesChangeNothingAndListTheNames) {
    const size_t things = scene->things->all.size();
    testing::internal::CaptureStderr();
    Lab::run("Cat", *scene);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err, "No scenario called Cat. Try: cat, magpie, pigeon, baz, knock, stranger, blackhole, dropin, "
             "leave, leavehole, things, food, bomb, piano, shoot, wardrobe, wardrobe2, snowman, snow, night, "
             "hobby, sizes\n");
    EXPECT_EQ(scene->things->all.size(), things);
    EXPECT_FALSE(scene->baz.rival);
}

// The scenarios' writes go to the lab's own store; the user's settings file is untouched, byte for byte.
TEST(LabIsolation, ScenariosNeverChangeTheUsersSettings) {
    QTemporaryDir user;
    const QString userFile = user.path() + "/defaults.json";
    const QString before = Defaults::shared().path();
    Defaults::redirect(userFile);
    Settings::christmas.set(false);
    Settings::lastParcel.set(QStringLiteral("2026-12-01"));
    Settings::muted.set(true);
    QFile file(userFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    Lab::begin(true);
    EXPECT_NE(Defaults::shared().path(), userFile);
    {
        auto scene = Lab::makeScene();
        for (const char* name : {"snowman", "snow", "pigeon"})
            Lab::run(name, *scene);
        EXPECT_EQ(Settings::christmas.stored(), true);
        EXPECT_FALSE(Settings::lastParcel.stored());
        EXPECT_EQ(Settings::muted.stored(), false);
        for (int i = 0; i < 60; ++i)
            scene->frame(1000 + i / 30.0);
    }
    Lab::end();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(Defaults::shared().path(), userFile);
    Defaults::redirect(before);
}
