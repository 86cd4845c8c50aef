#include "world/World.h"
#include "desk/PretendDesktop.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "world/WorldDesktop.h"

#include "tools/Lab.h"
#include <QFileInfo>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

World::WindowEntry window(QRectF bounds, int number, QString owner = "Editor") {
    World::WindowEntry e;
    e.layer = 0;
    e.pid = 100 + number;
    e.alpha = 1.0;
    e.bounds = bounds;
    e.number = number;
    e.owner = owner;
    return e;
}

// One 1920x1080 display with a 30-point panel at the bottom.
class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        world.displays = [] {
            return std::vector<World::Display>{{QRectF(0, 0, 1920, 1080), QRectF(0, 30, 1920, 1050)}};
        };
        world.windowList = [this] { return entries; };
        world.ownPid = 42;
        world.configure({0, 0});
    }
    void show(std::vector<World::WindowEntry> list) {
        entries = std::move(list);
        world.refresh();
    }
    World world;
    std::optional<std::vector<World::WindowEntry>> entries;
};

} // namespace

TEST_F(WorldFixture, ConfigureReadsFramesAndFloors) {
    EXPECT_EQ(world.size, QSizeF(1920, 1080));
    EXPECT_EQ(world.floorY, 30);
    EXPECT_EQ(world.primaryHeight, 1080);
    ASSERT_EQ(world.screens.size(), 1u);
    EXPECT_EQ(world.below({500, 500}), world.floorSurface(30));
}

TEST_F(WorldFixture, WindowTopBecomesLedgeInSceneCoordinates) {
    show({window(QRectF(100, 200, 600, 400), 7, "Terminal")});
    ASSERT_EQ(world.platforms.size(), 1u);
    const Surface s = world.platforms[0];
    EXPECT_EQ(s.y, 880);
    EXPECT_EQ(s.minX, 100);
    EXPECT_EQ(s.maxX, 700);
    EXPECT_EQ(s.id, 7);
    EXPECT_EQ(s.originX, 100);
    EXPECT_EQ(s.owner, "Terminal");
}

TEST_F(WorldFixture, EntriesThatMakeNoLedge) {
    struct Case {
        const char* what;
        World::WindowEntry entry;
        bool hides; // whether it still cuts a window behind it
    };
    auto base = window(QRectF(300, 150, 400, 300), 2);
    auto noLayer = base, dock = base, ours = base, clear = base, noBounds = base, narrow = base, low = base,
         nearFloor = base, nearTop = base;
    noLayer.layer.reset();
    dock.layer = 2;
    ours.pid = 42;
    clear.alpha = 0.05;
    noBounds.bounds.reset();
    narrow.bounds = QRectF(300, 150, 159, 300);
    low.bounds = QRectF(300, 150, 400, 79);
    nearFloor.bounds = QRectF(300, 1000, 400, 80); // y = 80: 50 above the floor at 30
    nearTop.bounds = QRectF(300, 115, 400, 300);   // y = 965: 115 below the top
    const std::vector<Case> cases = {
        {"no layer", noLayer, false},  {"dock layer", dock, false},      {"own overlay", ours, false},
        {"transparent", clear, false}, {"no bounds", noBounds, false},   {"159 wide", narrow, false},
        {"79 high", low, false},       {"near floor", nearFloor, false}, {"near top", nearTop, true},
    };
    const auto behind = window(QRectF(200, 180, 700, 400), 3); // ledge at y 900, x 200..900
    for (const auto& c : cases) {
        show({c.entry, behind});
        ASSERT_FALSE(world.platforms.empty()) << c.what;
        for (const auto& s : world.platforms)
            EXPECT_EQ(s.id, 3) << c.what;
        EXPECT_EQ(world.platforms.size(), c.hides ? 2u : 1u) << c.what;
    }
}

TEST_F(WorldFixture, OcclusionCutsAGapTwelveWiderThanTheWindow) {
    const auto back = window(QRectF(100, 300, 800, 400), 1);  // top 300
    const auto front = window(QRectF(400, 200, 200, 149), 2); // bottom 349 > 250, top above
    show({front, back});
    ASSERT_EQ(world.platforms.size(), 3u); // front's own ledge, then back's two pieces
    EXPECT_EQ(world.platforms[0].id, 2);
    EXPECT_EQ(world.platforms[1].minX, 100);
    EXPECT_EQ(world.platforms[1].maxX, 394);
    EXPECT_EQ(world.platforms[2].minX, 606);
    EXPECT_EQ(world.platforms[2].maxX, 900);

    const auto high = window(QRectF(400, 130, 200, 120), 2); // bottom 250 = top - 50: no cut
    show({high, back});
    ASSERT_EQ(world.platforms.size(), 2u);
    EXPECT_EQ(world.platforms[1].id, 1);
    EXPECT_EQ(world.platforms[1].maxX - world.platforms[1].minX, 800);
}

TEST_F(WorldFixture, PiecesUnderNinetyPointsAreDropped) {
    // Left piece 100..(x-6): 89 points wide is dropped, 90 kept.
    for (int width : {89, 90}) {
        const auto back = window(QRectF(100, 300, 800, 400), 1);
        const auto front = window(QRectF(100 + width + 6, 200, 200, 149), 2);
        show({front, back});
        int leftPieces = 0;
        for (const auto& s : world.platforms)
            if (s.id == 1 && s.minX == 100) ++leftPieces;
        EXPECT_EQ(leftPieces, width == 90 ? 1 : 0) << width;
    }
}

TEST_F(WorldFixture, MissingListKeepsLedgesAndEmptyListClears) {
    show({window(QRectF(100, 200, 600, 400), 7)});
    entries.reset();
    world.refresh();
    EXPECT_EQ(world.platforms.size(), 1u);
    show({});
    EXPECT_TRUE(world.platforms.empty());
}

// Ledges are remade only when what they are made from changed; every fact counts, however small the
// change. Each case changes one fact after a refresh, and the ledges must then be those a world that
// never saw the old facts makes.
TEST_F(WorldFixture, AnyChangedFactRemakesTheLedges) {
    using Change = std::function<void(World&, std::vector<World::WindowEntry>&)>;
    const std::vector<World::WindowEntry> start = {window(QRectF(400, 200, 200, 149), 2),
                                                   window(QRectF(100, 300, 800, 400), 1)};
    const std::vector<std::pair<const char*, Change>> cases = {
        {"front moved a point right", [](World&, auto& e) { e[0].bounds->translate(1, 0); }},
        {"back moved a point up", [](World&, auto& e) { e[1].bounds->translate(0, -1); }},
        {"front made clear", [](World&, auto& e) { e[0].alpha = 0.0; }},
        {"front minimised", [](World&, auto& e) { e[0].layer = -1; }},
        {"back renamed", [](World&, auto& e) { e[1].owner = QStringLiteral("Mail"); }},
        {"back renumbered", [](World&, auto& e) { e[1].number = 5; }},
        {"front's bounds unknown", [](World&, auto& e) { e[0].bounds.reset(); }},
        {"front now ours", [](World&, auto& e) { e[0].pid = 42; }},
        {"own pid now the front's", [](World& w, auto&) { w.ownPid = 102; }},
        {"origin moved",
         [](World& w, auto&) {
             w.origin = {-100, 0};
         }},
        {"floor raised under the back's ledge",
         [](World& w, auto&) {
             w.setScreens({{QRectF(0, 0, 1920, 1080), 760}});
         }},
        {"primary shorter", [](World& w, auto&) { w.primaryHeight = 1000; }},
    };
    auto made = [this](std::vector<World::WindowEntry>& list) {
        auto w = std::make_unique<World>();
        w->displays = world.displays;
        w->windowList = [&list] { return list; };
        w->ownPid = 42;
        w->configure({0, 0});
        return w;
    };
    for (const auto& [what, change] : cases) {
        auto keptEntries = start;
        auto kept = made(keptEntries);
        kept->refresh();
        const std::vector<Surface> before = kept->platforms;
        change(*kept, keptEntries);
        kept->refresh();

        auto freshEntries = start;
        auto fresh = made(freshEntries);
        change(*fresh, freshEntries);
        fresh->refresh();
        EXPECT_NE(fresh->platforms, before) << what << ": the change should matter";
        EXPECT_EQ(kept->platforms, fresh->platforms) << what;
    }
}

// A desktop that numbers its window list spares the read while the number stays; a new number, or
// other displays or origin under the same number, make the ledges again.
TEST_F(WorldFixture, AnUnchangedListVersionSparesTheRead) {
    int reads = 0;
    std::optional<quint64> version = 7;
    world.windowList = [&] {
        ++reads;
        return entries;
    };
    world.windowListVersion = [&] { return version; };
    show({window(QRectF(100, 200, 600, 400), 1)});
    EXPECT_EQ(reads, 1);
    world.refresh();
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(world.platforms.size(), 1u);
    EXPECT_EQ(world.platforms[0].minX, 100);

    world.origin = {-100, 0};
    world.refresh();
    EXPECT_EQ(reads, 2);
    ASSERT_EQ(world.platforms.size(), 1u);
    EXPECT_EQ(world.platforms[0].minX, 200);

    entries = {window(QRectF(300, 200, 600, 400), 1)};
    version = 8;
    world.refresh();
    EXPECT_EQ(reads, 3);
    ASSERT_EQ(world.platforms.size(), 1u);
    EXPECT_EQ(world.platforms[0].minX, 400);

    version.reset(); // cannot tell: read every time
    world.refresh();
    world.refresh();
    EXPECT_EQ(reads, 5);
}

TEST_F(WorldFixture, BelowPicksHighestLedgeUnderThePointFrontMostOnTies) {
    world.platforms = {
        {780, 100, 700, 1, 100, "A"}, {780, 100, 700, 2, 100, "B"}, {580, 100, 700, 3, 100, "C"}};
    EXPECT_EQ(world.below({300, 900}).id, 1);
    EXPECT_EQ(world.below({300, 779}).id, 3);   // level with p.y + 1 is ignored...
    EXPECT_EQ(world.below({300, 779.5}).id, 1); // ...just below it counts
    EXPECT_FALSE(world.below({50, 900}).id);
}

TEST_F(WorldFixture, HoldAndClimb) {
    world.platforms = {
        {780, 100, 700, 1, 100, "A"}, {580, 100, 230, 2, 100, "B"}, {580, 300, 431, 3, 300, "C"}};
    EXPECT_TRUE(world.hold(1, 96));
    EXPECT_FALSE(world.hold(1, 95));
    EXPECT_TRUE(world.hold(1, 704));
    EXPECT_FALSE(world.hold(9, 300));
    Random::shared().seed(1);
    for (int i = 0; i < 20; ++i) {
        const auto pick = world.somewhereToClimb(1);
        ASSERT_TRUE(pick);
        EXPECT_EQ(pick->id, 3); // 2 is only 130 wide, 1 is excluded
    }
    world.platforms = {{580, 100, 230, 2, 100, "B"}};
    EXPECT_FALSE(world.somewhereToClimb(std::nullopt));
}

TEST(World, ScreenAtInLShapedArrangement) {
    World w;
    // A wide display at the bottom and a small one above its right half.
    w.setScreens({{QRectF(0, 0, 1920, 1080), 30}, {QRectF(1920, 1080, 1280, 720), 1080}});
    EXPECT_EQ(w.size, QSizeF(3200, 1800));
    EXPECT_EQ(w.screen({100, 100})->frame.left(), 0);
    EXPECT_EQ(w.screen({1920, 1500})->frame.left(), 1920); // left edge belongs to the display
    // In the gap above the first display: x within its span only, nearest vertical middle wins.
    EXPECT_EQ(w.screen({500, 1500})->frame.left(), 0);
    // In the gap beside: x 2500 lies in the second's span only.
    EXPECT_EQ(w.screen({2500, 200})->frame.left(), 1920);
    // Outside every span: nearest horizontal middle.
    EXPECT_EQ(w.screen({5000, 200})->frame.left(), 1920);
    EXPECT_EQ(w.screen({-500, 200})->frame.left(), 0);

    World none;
    EXPECT_FALSE(none.screen({0, 0}));
    none.floorY = 12;
    EXPECT_EQ(none.below({5, 5}), none.floorSurface(12));
}

TEST(World, OntoScreenMovesAPointOnNoDisplayOntoTheNearestOne) {
    World w;
    w.setScreens({{QRectF(0, 0, 1920, 1080), 30}, {QRectF(1920, 1080, 1280, 720), 1080}});
    struct Case {
        QPointF p, onto;
    };
    for (const auto& [p, onto] : std::vector<Case>{
             {{100, 100}, {100, 100}},    // on a display: where it is, even inside the margin
             {{500, 1500}, {500, 1040}},  // above the first display: 40 under its top
             {{2500, 200}, {2500, 1080}}, // beside the first, in the second's span: its bottom edge
             {{5000, 200}, {3160, 1080}}, // right of everything: 40 in from the second's right edge
             {{-500, -50}, {40, 0}},
         })
        EXPECT_EQ(w.ontoScreen(p, 40), onto) << p.x() << ", " << p.y();

    World none;
    EXPECT_EQ(none.ontoScreen({5000, 5}, 40), QPointF(5000, 5));
}

TEST(World, LabModeUsesThePretendScreenAndLedges) {
    Lab::installDesktop();
    World w;
    connectWorld(w, desk::Desktop::shared());
    w.configure({0, 0});
    EXPECT_EQ(w.origin, QPointF(0, 0));
    EXPECT_EQ(w.size, Lab::size);
    EXPECT_EQ(w.floorY, Lab::floor);
    w.refresh();
    ASSERT_EQ(w.platforms.size(), 2u);
    EXPECT_EQ(w.platforms[0].owner, "Notes");
    EXPECT_EQ(w.platforms[1].id, 9002);
    Lab::stageWindows = std::vector<Surface>{};
    w.refresh();
    EXPECT_TRUE(w.platforms.empty());
    Lab::stageWindows.reset();
    desk::Desktop::install(nullptr);
}

TEST(World, ReadsThePretendDesktopInSceneTerms) {
    desk::PretendDesktop desktop;
    desktop.setOwnPid(42);
    // A 1920x1080 primary with a 30-point bottom panel, and a 1280x1024 display to its right whose
    // top is level with the primary's.
    desktop.setScreens({{"a", QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), 1050},
                        {"b", QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024), 1024}});
    desk::WindowInfo mine{1, QRectF(0, 0, 1920, 1080), "pemmet", 42};
    desk::WindowInfo editor{7, QRectF(100, 200, 600, 400), "", 9};
    desktop.setWindows({mine, editor});
    World w;
    connectWorld(w, desktop);
    w.configure({0, 56}); // the union's lower-left corner: the second display reaches 56 lower
    ASSERT_EQ(w.screens.size(), 2u);
    EXPECT_EQ(w.screens[0].frame, QRectF(0, -56, 1920, 1080));
    EXPECT_EQ(w.screens[0].floor, 30 - 56);
    EXPECT_EQ(w.screens[1].frame, QRectF(1920, 0, 1280, 1024));
    EXPECT_EQ(w.screens[1].floor, 0);
    w.refresh();
    ASSERT_EQ(w.platforms.size(), 1u);
    EXPECT_EQ(w.platforms[0].y, 1080 - 200 - 56);
    EXPECT_EQ(w.platforms[0].id, 7);
    EXPECT_EQ(w.platforms[0].owner, "a"); // no owner name known
}

TEST(Lab, BeginUsesAPrivateDataFolderAndThrowAwaySettings) {
    const QString before = Defaults::shared().path();
    Lab::begin(true);
    const QString data = qEnvironmentVariable("PEMMET_DATA_DIR");
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_TRUE(Defaults::shared().path().startsWith(data));
    EXPECT_NE(Defaults::shared().path(), before);
    EXPECT_EQ(QFileInfo(data).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    Lab::end();
    EXPECT_EQ(Defaults::shared().path(), before);
}
