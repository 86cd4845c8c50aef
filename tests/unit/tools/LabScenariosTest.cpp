#include "tools/Lab.h"

#include "kit/LabelNode.h"
#include "scene/Stage.h"
#include "scene/ZibScene.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "support/NodeCount.h"
#include "tools/LabVisits.h"
#include "visits/VisitState.h"
#include "visits/Visits.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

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
        // One fixed afternoon in December: what the scenes do must not follow the wall clock (a sticker
        // of the small hours, the season) into other random draws.
        scene->localClock = [] { return QDateTime(QDate(2026, 12, 17), QTime(14, 0)); };
        for (double budget = 3; budget > 0; budget -= 1.0 / 30) // he falls in and lands
            step();
    }
    void TearDown() override {
        scene.reset();
        Lab::end();
        Lab::host = nullptr; // the trip's switches are process-wide: leave them as other tests expect
        Lab::asDeveloper = false;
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
            // A rider keeps his window a few points past its end (World::hold), where below() no longer sees
            // it.
            const auto& riding = scene->locomotion.riding;
            const auto held = riding ? scene->world.hold(riding->id, feet.x()) : std::nullopt;
            const bool onHeldWindow = held && std::abs(held->y - feet.y()) <= 3.5;
            unsupported = (aloft || standing || onHeldWindow) ? 0 : unsupported + 1;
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

VisitState& visitState(ZibScene& s) {
    return *LabVisits::visitsOf(s)->state;
}
qint64 counted(const char* key) {
    return Achievements::shared().count(QString::fromLatin1(key));
}
// A knock was answered (3 s after it, headless) and the guest is still here at the end.
void guestIn(ZibScene& s, const char* pet, std::optional<QString> code, bool stranger) {
    auto& v = visitState(s);
    ASSERT_TRUE(v.guest) << "let in";
    ASSERT_TRUE(v.caller);
    EXPECT_EQ(v.caller->pet, QString::fromLatin1(pet));
    EXPECT_EQ(v.callerCode, code);
    EXPECT_EQ(v.callerStranger, stranger);
    EXPECT_TRUE(v.door) << "his door stays open while the guest is here";
    EXPECT_EQ(counted("guests"), 1);
}
// A trip to the pretend friend: away, let in 2 s after stepping through, home 6 s later.
void backHome(ZibScene& s) {
    EXPECT_NE(s.mode, ZibScene::Mode::away) << "home";
    EXPECT_FALSE(visitState(s).carrying) << "the knock record is spent";
    EXPECT_FALSE(visitState(s).outbound);
    EXPECT_EQ(counted("trips"), 1);
}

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
    {"baz", [](ZibScene& s) { EXPECT_TRUE(s.baz().rival()) << "Baz is here"; }},
    {"knock",
     [](ZibScene& s) {
         guestIn(s, "Gerald", std::nullopt, false);
         EXPECT_TRUE(visitState(s).delivered) << "the postcard at 5 s";
     },
     [](ZibScene& s) {
         EXPECT_TRUE(visitState(s).door) << "the door is there at once";
         EXPECT_FALSE(visitState(s).guest) << "nobody has answered yet";
     }},
    {"stranger",
     [](ZibScene& s) {
         EXPECT_GE(kind(s, "biscuit").size() + std::size_t(visitState(s).nicking != nullptr), 1u);
         guestIn(s, "Pip", QStringLiteral("ZIB-1A2B3C4D"), true);
     },
     [](ZibScene& s) { EXPECT_EQ(kind(s, "biscuit").size(), 1u); }},
    {"blackhole",
     [](ZibScene& s) {
         guestIn(s, "Nebula", QStringLiteral("ZIB-00DE7E10"), true);
         EXPECT_EQ(visitState(s).caller->entrance, QStringLiteral("blackhole"));
     }},
    {"dropin",
     [](ZibScene& s) {
         guestIn(s, "Nebula", std::nullopt, false);
         EXPECT_EQ(visitState(s).caller->shower, true);
         EXPECT_TRUE(visitState(s).delivered) << "the presents at 4 s";
     }},
    {"leave",
     [](ZibScene& s) {
         EXPECT_FALSE(Lab::asDeveloper);
         backHome(s);
     },
     [](ZibScene& s) {
         EXPECT_TRUE(Lab::host) << "the pretend host stands in for the friend";
         ASSERT_TRUE(visitState(s).destination);
         EXPECT_EQ(visitState(s).destination->code, QStringLiteral("LAB-0000"));
         EXPECT_EQ(visitState(s).carrying->note, QStringLiteral("Hello from the lab"));
         EXPECT_EQ(visitState(s).carrying->gift, QStringLiteral("biscuit"));
     }},
    {"leavehole",
     [](ZibScene& s) {
         EXPECT_TRUE(Lab::asDeveloper);
         backHome(s);
     }},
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
         EXPECT_TRUE(s.baz().rival());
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
    EXPECT_FALSE(scene->baz().rival());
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

// The visits keep their times on the scene's clock: a headless knock is let in 3 s after it; a trip is
// let in 2 s after he steps through his door (by 6 s) and comes home 6 s after that.
TEST_F(LabScene, VisitsKeepTheirTimes) {
    auto& v = visitState(*scene);
    const double knockedAt = clock;
    Lab::run("knock", *scene);
    ASSERT_FALSE(v.buttons.empty()) << "the door knocks with its buttons";
    while (!v.guest && clock - knockedAt < 5)
        step();
    EXPECT_NEAR(clock - knockedAt, 3, 0.05) << "let in after 3 s";

    TearDown();
    SetUp();
    auto& w = visitState(*scene);
    const double setOff = clock;
    Lab::run("leave", *scene);
    while (scene->mode != ZibScene::Mode::away && clock - setOff < 7)
        step();
    const double through = clock;
    EXPECT_LE(through - setOff, 6.05) << "through his door by 6 s";
    while (!w.letIn && clock - through < 5)
        step();
    EXPECT_NEAR(clock - through, 2, 0.05) << "let in";
    const double letIn = clock;
    while (scene->mode == ZibScene::Mode::away && clock - letIn < 10)
        step();
    EXPECT_NEAR(clock - letIn, 6, 0.05) << "home with the farewell";
    EXPECT_EQ(counted("trips"), 1);
}

// The film's developer knock: a black hole at the staged spot, the door up without a word from him,
// nobody answering, and the scene no longer muted afterwards.
TEST_F(LabScene, TheDevelopersKnockOpensAHoleAtTheStagedSpot) {
    LabVisits::holeAt(318, 566);
    ASSERT_EQ(Stage::hole, QPointF(318, 566));
    LabVisits::developerKnock(*scene);
    auto& v = visitState(*scene);
    ASSERT_TRUE(v.door);
    EXPECT_EQ(v.door->position, QPointF(318, Lab::floor + 566));
    ASSERT_TRUE(v.caller);
    EXPECT_EQ(v.caller->pet, "Nebula");
    EXPECT_FALSE(v.caller->gift);
    EXPECT_FALSE(v.caller->preset);
    EXPECT_FALSE(v.callerCode);
    EXPECT_FALSE(scene->speech.muted);
    for (int i = 0; i < 6 * 30; ++i)
        step();
    EXPECT_FALSE(v.guest) << "nothing answers this door";
    Stage::hole.reset();
}

// "leave", then "leavehole" while he is still out: the second trip is refused, but the switch for black
// holes is already on, so he leaves by a plain door and comes home from the first trip through a hole.
TEST_F(LabScene, ASecondTripWhileAwayIsRefusedAndTheFirstComesHomeThroughAHole) {
    const auto doorsNamedBlackHole = [this] {
        std::vector<kit::Node::Ptr> found;
        std::function<void(const kit::Node&)> walk = [&](const kit::Node& node) {
            for (const auto& child : node.children()) {
                if (child->name == Doors::blackHoleName) found.push_back(child);
                walk(*child);
            }
        };
        walk(*scene);
        return found;
    };
    auto& v = visitState(*scene);
    Lab::run("leave", *scene);
    ASSERT_TRUE(v.ownDoor);
    EXPECT_NE(v.ownDoor->name, Doors::blackHoleName) << "out by a plain door";
    const double setOff = clock;
    while (scene->mode != ZibScene::Mode::away && clock - setOff < 7)
        step();
    ASSERT_EQ(scene->mode, ZibScene::Mode::away);

    Lab::run("leavehole", *scene);
    EXPECT_TRUE(Lab::asDeveloper);
    ASSERT_TRUE(v.carrying) << "still on the first trip";
    EXPECT_EQ(v.carrying->note, QStringLiteral("Hello from the lab"));
    EXPECT_FALSE(v.leavingBy) << "no second departure";
    EXPECT_FALSE(v.ownDoor) << "no second door";
    EXPECT_TRUE(doorsNamedBlackHole().empty());

    const double away = clock;
    while (scene->mode == ZibScene::Mode::away && clock - away < 10)
        step();
    ASSERT_NE(scene->mode, ZibScene::Mode::away) << "home";
    const auto holes = doorsNamedBlackHole();
    ASSERT_EQ(holes.size(), 1u) << "home through a black hole";
    EXPECT_DOUBLE_EQ(holes.front()->position.x(), v.homeSpot.x());
    EXPECT_EQ(counted("trips"), 1) << "one trip";
}
