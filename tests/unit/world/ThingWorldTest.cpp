#include "support/LogCapture.h"
#include "tools/Lab.h"
#include "unit/world/ThingFixture.h"

#include "gfx/SpriteBook.h"

#include <QJsonArray>
#include <QJsonObject>
#include <set>

namespace {

using ThingStore = ThingFixture;

QJsonObject entry(const QString& key, double x, std::optional<double> y = std::nullopt,
                  std::optional<double> facing = std::nullopt) {
    QJsonObject o{{"key", key}, {"x", x}};
    if (y) o["y"] = *y;
    if (facing) o["facing"] = *facing;
    return o;
}

} // namespace

TEST(ThingKinds, TableHasEveryKindOnce) {
    const auto& rows = ThingKind::rows();
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(ThingKind::all().size(), 26u);
    std::set<QString> keys;
    for (const auto& k : rows)
        keys.insert(k.key);
    EXPECT_EQ(keys.size(), 26u);

    const ThingKind& ball = ThingKind::all().at("ball");
    EXPECT_TRUE(ball.round);
    EXPECT_DOUBLE_EQ(ball.bounce, 0.65);
    EXPECT_DOUBLE_EQ(ThingKind::all().at("piano").scale, 4);
    EXPECT_DOUBLE_EQ(ThingKind::all().at("house").scale, 6);
    EXPECT_EQ(ThingKind::all().at("duck").name, "rubber duck");
    EXPECT_TRUE(ThingKind::all().at("snowman").breakable);
    EXPECT_FALSE(ThingKind::all().at("snowman").keeps);
    EXPECT_EQ(ThingKind::find("nope"), nullptr);
}

TEST_F(ThingStore, SpawnPlacesTheBottomCentreAndLayers) {
    auto ball = things.spawn("ball", {300, 50}, {10, 20});
    EXPECT_DOUBLE_EQ(ball->node->position.y(), 50 + ball->height / 2);
    EXPECT_DOUBLE_EQ(ball->bottom(), 50);
    EXPECT_EQ(ball->node->anchorPoint, QPointF(0.5, 0.5));
    EXPECT_EQ(ball->vel, QPointF(10, 20));
    EXPECT_DOUBLE_EQ(ball->width, 10 * 3); // a 10-pixel sprite at scale 3
    EXPECT_EQ(ball->node->parent(), scene.get());

    auto bed = things.spawn("bed", {600, 50});
    EXPECT_DOUBLE_EQ(bed->node->position.y(), 50);
    EXPECT_EQ(bed->node->anchorPoint, QPointF(0.5, 0));
    EXPECT_DOUBLE_EQ(bed->node->zPosition, 3); // heavy things behind
    EXPECT_DOUBLE_EQ(ball->node->zPosition, 9);
    EXPECT_DOUBLE_EQ(things.spawn("portal_a", {0, 0})->node->zPosition, 3);
    EXPECT_DOUBLE_EQ(things.spawn("plant", {0, 0})->node->zPosition, 3); // mass exactly 2

    auto odd = things.spawn("wobble", {0, 0});
    EXPECT_EQ(odd->kind.key, "biscuit");
    EXPECT_EQ(odd->node->texture, SpriteBook::shared().texture("wobble"));
    EXPECT_EQ(things.spawn("tree", {0, 0})->node->texture, SpriteBook::shared().texture("tree_a"));
    EXPECT_EQ(things.all.size(), 6u);
    EXPECT_EQ(things.first("bed"), bed);
    EXPECT_EQ(things.first("wobble"), nullptr);
}

TEST_F(ThingStore, PlantSpriteFollowsWaterings) {
    EXPECT_EQ(ThingWorld::plantSprite(), "plant_1");
    const std::vector<std::pair<int, QString>> cases = {{0, "plant_1"}, {2, "plant_1"}, {3, "plant_2"},
                                                        {5, "plant_2"}, {6, "plant_3"}, {100, "plant_3"}};
    for (const auto& [w, sprite] : cases) {
        Defaults::shared().set("waterings", w);
        EXPECT_EQ(ThingWorld::plantSprite(), sprite) << w;
    }
    Defaults::shared().set("waterings", 4);
    EXPECT_EQ(things.spawn("plant", {0, 0})->node->texture, SpriteBook::shared().texture("plant_2"));
}

TEST_F(ThingStore, SetSpriteKeepsSizeAndFacing) {
    auto snowman = things.spawn("snowman", {500, 50});
    const double w = snowman->width, h = snowman->height;
    EXPECT_GT(h, 100); // the finished snowman's box, not a missing sprite's single pixel
    snowman->face(-1);
    snowman->setSprite("snowman_1");
    EXPECT_EQ(snowman->node->texture, SpriteBook::shared().texture("snowman_1"));
    EXPECT_EQ(snowman->node->size, snowman->node->texture->size());
    EXPECT_DOUBLE_EQ(snowman->node->xScale, -5);
    EXPECT_DOUBLE_EQ(snowman->node->yScale, 5);
    EXPECT_DOUBLE_EQ(snowman->width, w);
    EXPECT_DOUBLE_EQ(snowman->height, h);
}

TEST_F(ThingStore, RemovingTwiceChangesNothingTheSecondTime) {
    auto a = things.spawn("ball", {100, 50});
    auto b = things.spawn("duck", {200, 50});
    auto c = things.spawn("coin", {300, 50});
    things.remove(b, false);
    EXPECT_TRUE(b->gone);
    EXPECT_EQ(b->node->parent(), nullptr);
    things.remove(b, true);
    EXPECT_FALSE(b->node->hasActions()); // no second poof
    EXPECT_EQ(things.all, (std::vector<Thing::Ptr>{a, c}));

    things.remove(a, true); // poof: shrinks and fades, then leaves the scene
    EXPECT_EQ(a->node->parent(), scene.get());
    scene->evaluateActions(0.25);
    EXPECT_EQ(a->node->parent(), nullptr);
    EXPECT_NEAR(a->node->xScale, 0.9, 1e-9);
    EXPECT_EQ(things.all, (std::vector<Thing::Ptr>{c}));
}

TEST_F(ThingStore, RemovingALoadedCannonLetsItsShotOut) {
    auto cannon = rest("cannon", 500);
    auto ball = things.spawn("ball", {0, 0});
    cannon->loaded = ball;
    cannon->fireAt = now + 0.7;
    ball->held = true;
    ball->node->hidden = true;
    things.remove(cannon, false);
    EXPECT_FALSE(ball->held);
    EXPECT_FALSE(ball->node->hidden);
    EXPECT_EQ(cannon->loaded, nullptr);
    EXPECT_NEAR(ball->centre().x(), 500, 1e-9);
    run(1);
    EXPECT_TRUE(ball->resting);
    EXPECT_NEAR(ball->bottom(), 50, 1e-9);
}

TEST_F(ThingStore, HitPrefersTheSmallestThingUnderThePointer) {
    auto bed = rest("bed", 500);
    auto coin = rest("coin", 520, 50 + bed->height);
    EXPECT_EQ(things.hit({520, 50 + bed->height + 3}), coin);
    EXPECT_EQ(things.hit({450, 60}), bed);
    // The box is widened by 6 on every side.
    EXPECT_EQ(things.hit({500 + bed->width / 2 + 5.9, 60}), bed);
    EXPECT_EQ(things.hit({500 + bed->width / 2 + 6.1, 60}), nullptr);
    EXPECT_EQ(things.hit({450, 44.1}), bed);
    EXPECT_EQ(things.hit({450, 43.9}), nullptr);
    coin->node->hidden = true;
    EXPECT_EQ(things.hit({520, 50 + bed->height + 3}), bed);
    // Equal sizes: the earlier wins.
    auto first = rest("biscuit", 1000);
    rest("biscuit", 1002);
    EXPECT_EQ(things.hit({1001, 55}), first);
}

TEST_F(ThingStore, OverlapsNeedsRealContact) {
    auto a = rest("parcel", 500); // 12 x 11 pixels at scale 3
    auto b = rest("parcel", 500 + 36 - 2.1);
    EXPECT_TRUE(a->overlaps(*b));
    b->node->position.setX(500 + 36 - 1.9);
    EXPECT_FALSE(a->overlaps(*b));
    b->node->position = {500, 50 + 33 - 2.1}; // resting on it: no contact until 2 points deep
    EXPECT_TRUE(a->overlaps(*b));
    EXPECT_TRUE(b->overlaps(*a));
    b->node->position = {500, 50 + 33 - 1.9};
    EXPECT_FALSE(a->overlaps(*b));
}

TEST_F(ThingStore, RidersFollowTheirWindow) {
    world.platforms = {{400, 300, 900, 7, 300, "Editor"}};
    auto ball = rest("ball", 500, 400);
    ball->riding = Thing::Ride{7, 300};
    auto fan = rest("fan", 600, 400);
    fan->riding = Thing::Ride{7, 300};
    auto loose = rest("duck", 700, 400); // resting but not riding: stays
    auto held = rest("coin", 800, 400);
    held->riding = Thing::Ride{7, 300};
    held->held = true;

    world.platforms = {{520, 350, 950, 7, 350, "Editor"}};
    things.followWindows();
    EXPECT_DOUBLE_EQ(ball->node->position.x(), 550);
    EXPECT_DOUBLE_EQ(ball->bottom(), 520);
    EXPECT_DOUBLE_EQ(ball->riding->originX, 350);
    EXPECT_DOUBLE_EQ(fan->node->position.x(), 650);
    EXPECT_DOUBLE_EQ(fan->node->position.y(), 520);
    EXPECT_DOUBLE_EQ(loose->node->position.y(), 400);
    EXPECT_DOUBLE_EQ(held->node->position.x(), 800);

    // The window closes: nothing moves here, and the next step lets them fall.
    world.platforms.clear();
    things.followWindows();
    EXPECT_DOUBLE_EQ(fan->bottom(), 520);
    run(1.0 / 60);
    EXPECT_FALSE(fan->resting);
    EXPECT_FALSE(fan->riding);
    EXPECT_LT(fan->bottom(), 520);
    run(2);
    EXPECT_TRUE(fan->resting);
    EXPECT_DOUBLE_EQ(fan->bottom(), 50);
}

TEST_F(ThingStore, SaveWritesKeptThingsInGlobalCoordinates) {
    world.origin = {-1920, 200};
    auto ball = rest("ball", 300, 400);
    ball->face(-1);
    rest("biscuit", 400); // food does not keep
    auto tv = rest("tv", 500);
    auto gone = rest("fan", 600);
    things.remove(gone, false);
    things.save();

    const auto saved = Defaults::shared().array("things");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 2);
    const QJsonObject first = saved->at(0).toObject();
    EXPECT_EQ(first.keys(), (QStringList{"facing", "key", "x", "y"}));
    EXPECT_EQ(first["key"].toString(), "ball");
    EXPECT_DOUBLE_EQ(first["x"].toDouble(), 300 - 1920);
    EXPECT_DOUBLE_EQ(first["y"].toDouble(), 400 + 200); // the bottom, not the centre
    EXPECT_DOUBLE_EQ(first["facing"].toDouble(), -1);
    EXPECT_EQ(saved->at(1).toObject()["key"].toString(), "tv");
    EXPECT_DOUBLE_EQ(saved->at(1).toObject()["facing"].toDouble(), 1);
    (void)tv;
}

TEST_F(ThingStore, SaveAndLoadRoundTrip) {
    world.origin = {100, 30};
    auto portal = rest("portal_b", 700, 500);
    portal->face(-1);
    rest("trampoline", 900);
    rest("fan", 1200, 400); // on a ledge
    things.save();

    kit::Scene::Ptr other = kit::Scene::make({1920, 1080});
    World again;
    again.setScreens({{QRectF(0, 0, 1920, 1080), 50}});
    again.origin = {100, 30};
    ThingWorld restored(*other, again);
    restored.load();
    ASSERT_EQ(restored.all.size(), 3u);
    EXPECT_EQ(restored.all[0]->kind.key, "portal_b");
    EXPECT_DOUBLE_EQ(restored.all[0]->node->position.x(), 700);
    EXPECT_DOUBLE_EQ(restored.all[0]->bottom(), 500);
    EXPECT_DOUBLE_EQ(restored.all[0]->facing, -1);
    EXPECT_DOUBLE_EQ(restored.all[0]->node->xScale, -3);
    EXPECT_DOUBLE_EQ(restored.all[2]->bottom(), 50); // back on the floor
    for (const auto& t : restored.all) {
        EXPECT_TRUE(t->resting);
        EXPECT_FALSE(t->riding);
        EXPECT_EQ(t->node->parent(), other.get());
    }
}

struct LoadCase {
    const char* name;
    QJsonValue things;    // null: absent
    QJsonValue furniture; // null: absent
    // key, scene x, bottom, facing of each thing loaded
    std::vector<std::tuple<QString, double, double, double>> expected;
};

TEST_F(ThingStore, LoadReadsWhatWasSaved) {
    world.setScreens({{QRectF(0, 0, 1920, 1080), 50}, {QRectF(1920, 0, 1280, 1024), 80}});
    const std::vector<LoadCase> cases = {
        {"ball keeps its bottom", QJsonArray{entry("ball", 300, 50, 1)}, {}, {{"ball", 300, 50, 1}}},
        {"fan saved on a ledge lands on the floor below its x",
         QJsonArray{entry("fan", 2500, 600, -1)},
         {},
         {{"fan", 2500, 80, -1}}},
        {"portal in mid-air stays there",
         QJsonArray{entry("portal_a", 400, 700)},
         {},
         {{"portal_a", 400, 700, 1}}},
        {"portal without y floats 60 above the floor",
         QJsonArray{entry("portal_a", 2000)},
         {},
         {{"portal_a", 2000, 140, 1}}},
        {"facing 0 or missing is +1, negative is -1",
         QJsonArray{entry("duck", 100, 0, 0), entry("duck", 200), entry("duck", 300, 0, -0.5)},
         {},
         {{"duck", 100, 50, 1}, {"duck", 200, 50, 1}, {"duck", 300, 50, -1}}},
        {"malformed entries are skipped one by one",
         QJsonArray{QJsonObject{{"key", "bed"}}, QJsonObject{{"key", 3}, {"x", 5}}, entry("spaceship", 10),
                    QJsonObject{{"key", "bed"}, {"x", "12"}}, QJsonObject{{"key", "bed"}, {"x", true}},
                    entry("bed", 900)},
         {},
         {{"bed", 900, 50, 1}}},
        {"a non-dictionary element drops things for furniture",
         QJsonArray{entry("bed", 10), 4},
         QJsonObject{{"house", 700}, {"bed", 300}},
         {{"bed", 300, 50, 1}, {"house", 700, 50, 1}}},
        {"things of another type falls back to furniture",
         QJsonObject{{"bed", 1}},
         QJsonObject{{"plant", 600}},
         {{"plant", 600, 50, 1}}},
        {"an empty things list wins over furniture", QJsonArray{}, QJsonObject{{"bed", 300}}, {}},
        {"furniture with a non-number value is ignored", {}, QJsonObject{{"bed", 300}, {"tv", "x"}}, {}},
        {"furniture naming unknown kinds skips them",
         {},
         QJsonObject{{"bed", 300}, {"sofa", 9}},
         {{"bed", 300, 50, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : {std::pair{"things", c.things}, std::pair{"furniture", c.furniture}})
            if (value.isNull())
                Defaults::shared().remove(key);
            else
                Defaults::shared().set(key, value);
        ThingWorld store(*scene, world);
        store.load();
        ASSERT_EQ(store.all.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const auto& [key, x, bottom, facing] = c.expected[i];
            const auto& t = store.all[i];
            EXPECT_EQ(t->kind.key, key);
            EXPECT_DOUBLE_EQ(t->node->position.x(), x);
            EXPECT_DOUBLE_EQ(t->bottom(), bottom);
            EXPECT_DOUBLE_EQ(t->facing, facing);
            EXPECT_TRUE(t->resting);
        }
        // Loading never writes either key.
        EXPECT_EQ(Defaults::shared().value("furniture").value_or(QJsonValue()), c.furniture);
        EXPECT_EQ(Defaults::shared().value("things").value_or(QJsonValue()), c.things);
    }
}

TEST_F(ThingStore, ThingsFromADisplayThatIsGoneComeBackOnScreen) {
    // Saved while a second display stood to the right; now only the first is left.
    Defaults::shared().set("things", QJsonArray{entry("bed", 2600, 50), entry("portal_a", 2500, 900),
                                                entry("portal_b", 500, 5000), entry("fan", -400, 50)});
    things.load();
    ASSERT_EQ(things.all.size(), 4u);
    for (const auto& t : things.all) {
        SCOPED_TRACE(t->kind.key.toStdString());
        EXPECT_GE(t->node->position.x() - t->width / 2, 0);
        EXPECT_LE(t->node->position.x() + t->width / 2, 1920);
        EXPECT_GE(t->bottom(), 0);
        EXPECT_LE(t->bottom() + t->height, 1080);
    }
    EXPECT_DOUBLE_EQ(things.all[0]->bottom(), 50);
    EXPECT_DOUBLE_EQ(things.all[1]->bottom(), 900); // its height was on screen
    EXPECT_DOUBLE_EQ(things.all[2]->node->position.x(), 500);
}

TEST_F(ThingStore, LabModeNeitherReadsNorWrites) {
    Defaults::shared().set("things", QJsonArray{entry("bed", 300)});
    Lab::installDesktop();
    things.load();
    EXPECT_TRUE(things.all.empty());
    rest("tv", 500);
    things.save();
    const auto saved = Defaults::shared().array("things");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at(0).toObject()["key"].toString(), "bed");
}

TEST(ThingChain, ALongLoadedChainIsFreedWithoutRecursing) {
    ThingKind kind = ThingKind::all().at("cannon");
    auto head = std::make_shared<Thing>(kind, "cannon");
    Thing* tail = head.get();
    for (int i = 0; i < 100000; ++i) {
        tail->loaded = std::make_shared<Thing>(kind, "cannon");
        tail = tail->loaded.get();
    }
    head.reset(); // would overflow the stack if each link freed the next from inside its destructor
    SUCCEED();
}

TEST_F(ThingStore, LoadPutsBackOnlyTheNewestThingsAndSaysHowManyWereDropped) {
    // Saved oldest first; each x tells which one it was. Malformed entries do not count.
    QJsonArray saved{QJsonObject{{"key", "bed"}}};
    const int total = ThingWorld::maxLoaded + 40;
    for (int i = 0; i < total; ++i)
        saved.append(entry("duck", 10 + i));
    Defaults::shared().set("things", saved);
    testlog::LogCapture log;
    ThingWorld store(*scene, world);
    store.load();
    ASSERT_EQ(store.all.size(), size_t(ThingWorld::maxLoaded));
    EXPECT_DOUBLE_EQ(store.all.front()->node->position.x(), 10 + 40);
    EXPECT_DOUBLE_EQ(store.all.back()->node->position.x(), 10 + total - 1);
    EXPECT_EQ(log.lines,
              QStringList{"pemmet.things: Putting back the newest 150 saved things; 40 older ones dropped"});
}
