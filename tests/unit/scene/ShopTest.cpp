#include "SceneFixture.h"

#include "services/Achievements.h"
#include "services/Settings.h"

#include "kit/ShapeNode.h"

#include <QAction>
#include <QMenu>

namespace {

class Shop : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startQuiet();
        if (HasFatalFailure()) return;
        scene->me->pos = {960, 30};
        scene->shop.today = [this] { return today; };
        scene->shop.popup = [this](QMenu* m) { popped.reset(m); };
        scene->applyWardrobe(); // dressed for today's date
        scene->me->bubble.reset();
    }
    void points(qint64 n) { scene->typing.points = n; }
    std::unique_ptr<QMenu> menu() { return std::unique_ptr<QMenu>(scene->shopMenu()); }
    // The row whose text starts with `start`, or null.
    static QAction* row(QMenu& m, const QString& start) {
        for (QAction* a : m.actions())
            if (a->text().startsWith(start)) return a;
        return nullptr;
    }
    static QStringList texts(QMenu& m) {
        QStringList out;
        for (QAction* a : m.actions())
            out << (a->isSeparator() ? QStringLiteral("--") : a->text());
        return out;
    }
    // A day whose ordinal in the calendar leaves the given remainder by 6.
    static QDate dayWithRemainder(int r) {
        QDate d(2026, 3, 1);
        while (ZibScene::dayOrdinal(d) % 6 != r)
            d = d.addDays(1);
        return d;
    }

    QDate today{2026, 3, 2};
    std::unique_ptr<QMenu> popped;
};

} // namespace

TEST(ShopTables, MeterRoundsHalvesAwayFromZeroAndKeepsEightCharacters) {
    const struct {
        double value;
        int full;
    } cases[] = {{43.75, 4}, {6, 0}, {6.25, 1}, {0, 0}, {100, 8}, {140, 8}, {-20, 0}, {50, 4}};
    for (const auto& c : cases) {
        const QString bar = ZibScene::bar(c.value);
        EXPECT_EQ(bar, QString(c.full, QChar(0x2588)) + QString(8 - c.full, QChar(0x2591))) << c.value;
    }
}

TEST(ShopTables, DayOrdinalCountsFromTheFirstDayOfTheEra) {
    EXPECT_EQ(ZibScene::dayOrdinal(QDate(1, 1, 1)), 1);
    EXPECT_EQ(ZibScene::dayOrdinal(QDate(1, 12, 31)), 365);
    EXPECT_EQ(ZibScene::dayOrdinal(QDate(2001, 1, 1)), 730486);
    // Over six days: none, golden biscuit, duck, none, duck, golden biscuit.
    const char* expected[] = {nullptr, "goldbiscuit", "duck", nullptr, "duck", "goldbiscuit"};
    for (int r = 0; r < 12; ++r) {
        const auto* item = ZibScene::rareOfDay(730486 + 2 + r); // 730488 is divisible by 6
        if (!expected[r % 6])
            EXPECT_EQ(item, nullptr) << r;
        else
            EXPECT_EQ(item ? item->key : QString(), expected[r % 6]) << r;
    }
}

TEST_F(Shop, EveryRowAtItsTitleAndPrice) {
    struct Row {
        const char* section;
        const char* key;
        const char* title;
        qint64 cost;
    };
    // clang-format off
    const Row stock[] = {
        {"Food", "biscuit", "🍪 Biscuit", 50},
        {"Food", "dinner", "🍗 Dinner", 200},
        {"Food", "pint", "🍺 Pint", 120},
        {"Toys and furniture", "ball", "⚽ Football", 400},
        {"Toys and furniture", "plant", "🪴 Plant", 600},
        {"Toys and furniture", "bed", "🛏️ Bed", 1500},
        {"Toys and furniture", "tv", "📺 Telly", 2500},
        {"Toys and furniture", "house", "🏠 House", 5000},
        {"Machines", "trampoline", "Trampoline", 900},
        {"Machines", "fan", "Fan", 700},
        {"Machines", "cannon", "Cannon", 1500},
        {"Machines", "portal_a", "Pair of portals", 2000},
    };
    const Row others[] = {
        {"Today only", "duck", "🦆 Rubber duck", 700},
        {"Today only", "goldbiscuit", "✨ Golden biscuit", 350},
        {"Christmas", "tree", "🎄 Christmas tree", 1200},
    };
    // clang-format on

    Achievements::shared().unlock("home"); // its reward is paid now, not when the house is bought

    // The menu lists the stock section by section, each row's title with its price and its key.
    points(100000);
    auto m = menu();
    QStringList want, got;
    QStringList keys;
    const char* section = "";
    for (const Row& r : stock) {
        if (QString(r.section) != section) want << "--" << r.section;
        section = r.section;
        want << QString::fromUtf8(r.title) + "  (" + QString::number(r.cost) + ")";
        keys << r.key;
    }
    const QStringList all = texts(*m);
    const qsizetype first = all.indexOf("Food") - 1;
    ASSERT_GE(first, 0);
    EXPECT_EQ(all.mid(first, want.size()), want);
    for (const Row& r : stock)
        EXPECT_EQ(row(*m, QString::fromUtf8(r.title) + "  (")->data().toString(), r.key);

    // Each row costs exactly its price: a point short buys nothing, the price buys it.
    std::vector<Row> priced(std::begin(stock), std::end(stock));
    priced.insert(priced.end(), std::begin(others), std::end(others));
    {
        for (const Row& r : priced) {
            SCOPED_TRACE(r.key);
            for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
                scene->things->remove(t, false);
            points(r.cost - 1);
            scene->buy(r.key);
            EXPECT_EQ(scene->typing.points, r.cost - 1);
            EXPECT_FALSE(scene->things->first(r.key));
            points(r.cost);
            scene->buy(r.key);
            EXPECT_EQ(scene->typing.points, 0);
            EXPECT_TRUE(scene->things->first(r.key));
        }
    }
    // The day's rare row and the season's row show their titles and prices too.
    today = dayWithRemainder(2);
    for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
        scene->things->remove(t, false);
    points(100000);
    EXPECT_TRUE(row(*menu(), "🦆 Rubber duck  (700)"));
    today = dayWithRemainder(1);
    EXPECT_TRUE(row(*menu(), "✨ Golden biscuit  (350)"));
    Settings::christmas.set(true);
    EXPECT_TRUE(row(*menu(), "🎄 Christmas tree  (1200)"));
}

TEST_F(Shop, ChaosCostsItsPrice) {
    const struct {
        const char* title;
        qint64 cost;
        void (ZibScene::*act)();
    } rows[] = {{"😡 Wind him up", 30, &ZibScene::enrage},
                {"🔫 Shoot him", 100, &ZibScene::shoot},
                {"🎹 Drop a piano on him", 200, &ZibScene::dropPiano},
                {"💣 Bomb", 400, &ZibScene::bomb},
                {"🎉 Party hat", 800, &ZibScene::buyHat}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        scene->settle();
        points(r.cost - 1);
        EXPECT_FALSE(row(*menu(), QString::fromUtf8(r.title))->isEnabled());
        (scene.get()->*r.act)();
        EXPECT_EQ(scene->typing.points, r.cost - 1);
        points(r.cost);
        auto m = menu();
        QAction* a = row(*m, QString::fromUtf8(r.title));
        EXPECT_EQ(a->text(), QString::fromUtf8(r.title) + "  (" + QString::number(r.cost) + ")");
        EXPECT_TRUE(a->isEnabled());
        (scene.get()->*r.act)();
        EXPECT_EQ(scene->typing.points, 0);
    }
}

TEST_F(Shop, SpendPaysOnlyWhatThePointsCover) {
    int told = -1;
    scene->onPoints = [&](qint64 p) { told = int(p); };
    points(120);
    EXPECT_FALSE(scene->spend(121));
    EXPECT_EQ(scene->typing.points, 120);
    EXPECT_EQ(told, -1);
    EXPECT_FALSE(scene->spend(-50)); // never a way to add points
    EXPECT_EQ(scene->typing.points, 120);

    EXPECT_TRUE(scene->spend(120));
    EXPECT_EQ(scene->typing.points, 0);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(Settings::points.value(), 0);

    // Free: stored and told, nothing floats.
    const size_t children = scene->me->rig->parent()->children().size();
    told = -1;
    EXPECT_TRUE(scene->spend(0));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(scene->me->rig->parent()->children().size(), children);
}

TEST_F(Shop, MenuShowsHisStateAndEnablesWhatThePointsReach) {
    scene->memory->data.hunger = 43.75;
    scene->memory->data.boredom = 6;
    points(49);
    auto m = menu();
    const QStringList t = texts(*m);
    EXPECT_EQ(t.mid(0, 4), (QStringList{"Shop · 49 pts to spend", "Hunger   ████░░░░", "Boredom  ░░░░░░░░",
                                        "📍 Stay put here"}));
    EXPECT_FALSE(m->actions()[0]->isEnabled());
    EXPECT_TRUE(m->actions()[3]->isEnabled());
    for (const QString& title : {QStringLiteral("🍪 Biscuit  (50)"), QStringLiteral("🍺 Pint  (120)"),
                                 QStringLiteral("Pair of portals  (2000)")}) {
        QAction* a = row(*m, title);
        ASSERT_TRUE(a) << title.toStdString();
        EXPECT_EQ(a->text(), title);
        EXPECT_FALSE(a->isEnabled());
    }
    EXPECT_EQ(row(*m, "🍪")->data().toString(), "biscuit");
    EXPECT_TRUE(t.contains("Food") && t.contains("Toys and furniture") && t.contains("Machines") &&
                t.contains("Chaos"));
    EXPECT_FALSE(row(*m, "He wants"));
    EXPECT_FALSE(row(*m, "👑")); // no stickers earned
    EXPECT_EQ(row(*m, "🧍")->text(), "🧍 Invite Baz round");
    EXPECT_TRUE(row(*m, "🚪 Send him visiting")->menu());

    points(50);
    scene->needs.wish = Lines::Wish{"ball", "a football"};
    m = menu();
    EXPECT_TRUE(row(*m, "🍪 Biscuit")->isEnabled());
    EXPECT_FALSE(row(*m, "🍗 Dinner")->isEnabled());
    EXPECT_EQ(row(*m, "He wants")->text(), "He wants a football");
    EXPECT_TRUE(row(*m, "😡 Wind him up  (30)")->isEnabled());
    EXPECT_FALSE(row(*m, "🔫 Shoot him  (100)")->isEnabled());
}

TEST_F(Shop, ChaosAndHatRowsUnlockAtTheirPrices) {
    const struct {
        qint64 points;
        bool wind, shoot, piano, bomb, hat;
    } cases[] = {{29, false, false, false, false, false}, {30, true, false, false, false, false},
                 {100, true, true, false, false, false},  {200, true, true, true, false, false},
                 {400, true, true, true, true, false},    {800, true, true, true, true, true}};
    for (const auto& c : cases) {
        points(c.points);
        auto m = menu();
        EXPECT_EQ(row(*m, "😡")->isEnabled(), c.wind) << c.points;
        EXPECT_EQ(row(*m, "🔫")->isEnabled(), c.shoot) << c.points;
        EXPECT_EQ(row(*m, "🎹 Drop a piano on him  (200)")->isEnabled(), c.piano) << c.points;
        EXPECT_EQ(row(*m, "💣 Bomb  (400)")->isEnabled(), c.bomb) << c.points;
        EXPECT_EQ(row(*m, "🎉 Party hat  (800)")->isEnabled(), c.hat) << c.points;
    }
    scene->ownsHat = true;
    scene->hatOn = true;
    EXPECT_TRUE(row(*menu(), "🎉 Take his hat off"));
    scene->hatOn = false;
    EXPECT_TRUE(row(*menu(), "🎉 Give his hat back"));
}

TEST_F(Shop, KeptThingsOnScreenLeaveTheMenuButFoodStays) {
    points(10000);
    scene->things->spawn("ball", {300, 30});
    scene->things->spawn("biscuit", {400, 30});
    auto m = menu();
    EXPECT_FALSE(row(*m, "⚽"));
    EXPECT_TRUE(row(*m, "🍪"));

    // A section with nothing left on offer goes altogether.
    for (const char* key : {"trampoline", "fan", "cannon", "portal_a"})
        scene->things->spawn(key, {600, 30});
    EXPECT_FALSE(texts(*menu()).contains("Machines"));
}

TEST_F(Shop, TodayOnlyFollowsTheDayAndWhatIsOnScreen) {
    points(1000);
    today = dayWithRemainder(3);
    EXPECT_FALSE(texts(*menu()).contains("Today only"));
    today = dayWithRemainder(1);
    auto m = menu();
    EXPECT_TRUE(texts(*m).contains("Today only"));
    EXPECT_EQ(row(*m, "✨")->text(), "✨ Golden biscuit  (350)");
    today = dayWithRemainder(2);
    EXPECT_TRUE(row(*menu(), "🦆 Rubber duck  (700)"));
    scene->things->spawn("duck", {300, 30});
    EXPECT_FALSE(texts(*menu()).contains("Today only"));
}

TEST_F(Shop, ChristmasTreeIsSoldInDecemberUntilOneStands) {
    points(1200);
    today = QDate(2026, 11, 30);
    EXPECT_FALSE(texts(*menu()).contains("Christmas"));
    today = QDate(2026, 12, 1);
    auto m = menu();
    ASSERT_TRUE(texts(*m).contains("Christmas"));
    QAction* tree = row(*m, "🎄 Christmas tree  (1200)");
    ASSERT_TRUE(tree);
    tree->trigger();
    EXPECT_EQ(scene->typing.points, 0);
    EXPECT_TRUE(scene->things->first("tree"));
    EXPECT_FALSE(texts(*menu()).contains("Christmas"));
}

TEST_F(Shop, BuyingFoodDropsAGiftNearHimTowardTheMiddle) {
    points(500);
    scene->me->pos = {300, 30};
    scene->mode = ZibScene::Mode::walk;
    scene->timer = 3;
    row(*menu(), "🍺")->trigger();
    EXPECT_EQ(scene->typing.points, 380);
    auto pint = scene->things->first("pint");
    ASSERT_TRUE(pint);
    EXPECT_TRUE(pint->gift);
    EXPECT_GE(pint->node->position.x(), 400);
    EXPECT_LE(pint->node->position.x(), 520);
    EXPECT_EQ(scene->mode, ZibScene::Mode::walk); // his walk is not cut short
    EXPECT_EQ(scene->timer, 3);
}

TEST_F(Shop, BuyRefusesWhatItCannotSellBeforePaying) {
    points(5000);
    scene->buy("piano");     // a kind, but not for sale
    scene->buy("moonboots"); // not a kind
    EXPECT_EQ(scene->typing.points, 5000);
    scene->things->spawn("ball", {300, 30});
    scene->buy("ball"); // one is already out
    EXPECT_EQ(scene->typing.points, 5000);
    points(399);
    scene->things->remove(scene->things->first("ball"), false);
    scene->buy("ball");
    EXPECT_EQ(scene->typing.points, 399);
    EXPECT_FALSE(scene->things->first("ball"));
}

TEST_F(Shop, BoughtFurnitureIsSavedAndPleasesHim) {
    points(600);
    scene->memory->data.boredom = 50;
    scene->memory->data.mood = 0;
    scene->needs.wish = Lines::Wish{"plant", "a plant"};
    scene->buy("plant");
    EXPECT_EQ(scene->typing.points, 0);
    EXPECT_TRUE(scene->things->first("plant"));
    EXPECT_EQ(scene->memory->data.boredom, 30);
    EXPECT_EQ(scene->memory->data.mood, 12 + 30); // the wish is granted too
    EXPECT_FALSE(scene->needs.wish);
    EXPECT_EQ(bubbleText(), "Oh. For me?");
    EXPECT_FALSE(Settings::things.value().isEmpty());
}

TEST_F(Shop, PortalsNearTheLeftEdgeKeepToTheScreen) {
    points(2000);
    scene->me->pos = {100, 30};
    scene->buy("portal_a");
    auto a = scene->things->first("portal_a"), b = scene->things->first("portal_b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->node->position.x(), 60);
    EXPECT_EQ(b->node->position.x(), 1920 - 200);
    EXPECT_TRUE(a->resting && b->resting);
}

TEST_F(Shop, HatIsBoughtOnceAndTakenOffAndGivenBack) {
    points(1700);
    scene->needs.wish = Lines::Wish{"hat", "a hat"};
    scene->memory->data.mood = 0;
    scene->buyHat();
    EXPECT_EQ(scene->typing.points, 900);
    EXPECT_TRUE(scene->ownsHat && scene->hatOn);
    EXPECT_TRUE(Settings::ownsHat.value() && Settings::hatOn.value());
    EXPECT_EQ(scene->memory->data.mood, 30);
    EXPECT_EQ(scene->me->headroom, 116);
    scene->buyHat(); // already his
    EXPECT_EQ(scene->typing.points, 900);

    scene->toggleHat();
    EXPECT_FALSE(scene->hatOn);
    EXPECT_FALSE(Settings::hatOn.value());
    EXPECT_EQ(bubbleText(), "Hey! That was my hat!");
    EXPECT_EQ(scene->memory->data.mood, 20);
    EXPECT_EQ(scene->me->headroom, 98);
    scene->toggleHat();
    EXPECT_EQ(bubbleText(), "Fine. Hat's back. Happy now?");
}

TEST_F(Shop, ShootingKnocksHimAwayFromThePointer) {
    points(250);
    pointAt({960, 300}); // exactly above him
    run(1.0 / 30);
    const qint64 before = scene->typing.points; // a sticker reward may have come in meanwhile
    scene->shoot();
    EXPECT_EQ(scene->typing.points, before - 100);
    run(0.2); // the bullet arrives
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_GT(scene->me->vel.x(), 0);
    EXPECT_TRUE(scene->reactions.koPending);
    ASSERT_TRUE(scene->reactions.koEvent);
    EXPECT_EQ(scene->reactions.koEvent->fallback, "You SHOT me. What is wrong with you?");
    EXPECT_TRUE(Achievements::shared().earned().contains("shot"));

    scene->mode = ZibScene::Mode::inCannon;
    const qint64 loaded = scene->typing.points;
    scene->shoot();
    EXPECT_EQ(scene->typing.points, loaded); // nothing paid in the cannon
}

TEST_F(Shop, PianoAndBombFallFromTheTopWithTheirClocks) {
    points(600);
    scene->me->pos = {1500, 30};
    scene->dropPiano();
    auto piano = scene->things->first("piano");
    ASSERT_TRUE(piano);
    EXPECT_EQ(piano->node->position.x(), 1500);
    EXPECT_EQ(*piano->expires, scene->now + 7);
    scene->bomb();
    auto bomb = scene->things->first("bomb");
    ASSERT_TRUE(bomb);
    EXPECT_EQ(bomb->node->position.x(), 1430);
    EXPECT_EQ(*bomb->fuse, scene->now + 3.2);
    EXPECT_EQ(bubbleText(), "Is that a...");
    EXPECT_EQ(scene->typing.points, 0);
    scene->bomb();
    EXPECT_EQ(scene->things->all.size(), 2u);
}

TEST_F(Shop, WindingHimUpEnragesHim) {
    points(30);
    scene->memory->data.mood = -95;
    scene->enrage();
    EXPECT_EQ(scene->typing.points, 0);
    EXPECT_EQ(scene->memory->data.mood, -100);
    EXPECT_EQ(scene->rageUntil, scene->now + 10);
    EXPECT_EQ(bubbleText(), "RIGHT. THAT'S IT.");
}

TEST_F(Shop, ThingMenuTurnsMachinesAndTakesThingsAway) {
    auto fan = scene->things->spawn("fan", {500, 30});
    std::unique_ptr<QMenu> m(scene->thingMenu(fan));
    EXPECT_EQ(texts(*m), (QStringList{"Turn it round", "Take the " + fan->kind.name + " away"}));
    const double facing = fan->facing;
    m->actions()[0]->trigger();
    EXPECT_EQ(fan->facing, -facing);
    EXPECT_EQ(fan->node->xScale, fan->kind.scale * -facing);

    auto ball = scene->things->spawn("ball", {700, 30});
    m.reset(scene->thingMenu(ball));
    EXPECT_EQ(texts(*m).size(), 1);
    scene->memory->data.mood = 0;
    m->actions()[0]->trigger();
    EXPECT_TRUE(ball->gone);
    EXPECT_EQ(scene->memory->data.mood, -25);
    EXPECT_EQ(scene->rageUntil, scene->now + 8);
    EXPECT_EQ(bubbleText(), "HEY. GIVE THAT BACK.");

    // Taking one portal takes its pair; a thing already gone is left alone.
    auto a = scene->things->spawn("portal_a", {300, 30});
    auto b = scene->things->spawn("portal_b", {1500, 300});
    scene->thingMenu(b)->actions()[0]->trigger();
    EXPECT_TRUE(a->gone && b->gone);
    scene->takeThing();
}

TEST_F(Shop, TakingTheCannonHeSitsInLetsHimOutFirst) {
    auto cannon = scene->things->spawn("cannon", {960, 30});
    cannon->resting = true;
    scene->climbIn(cannon);
    for (int i = 0; i < 90 && scene->mode != ZibScene::Mode::inCannon; ++i)
        run(1.0 / 30);
    ASSERT_EQ(scene->mode, ZibScene::Mode::inCannon);
    scene->me->bubble.reset();
    std::unique_ptr<QMenu>(scene->thingMenu(cannon))->actions().back()->trigger();
    EXPECT_NE(scene->mode, ZibScene::Mode::inCannon);
    EXPECT_TRUE(cannon->gone);
    EXPECT_EQ(bubbleText(), "I was using that.");
}

TEST_F(Shop, RightPressOpensHisMenuOrTheThingsMenu) {
    pointAt({960, 60});
    scene->rightMouseDown(1);
    ASSERT_TRUE(popped);
    EXPECT_TRUE(popped->actions()[0]->text().startsWith("Shop · "));

    auto ball = scene->things->spawn("ball", {300, 30});
    ball->resting = true;
    pointAt(ball->node->position);
    scene->rightMouseDown(2);
    EXPECT_EQ(popped->actions().back()->text(), "Take the " + ball->kind.name + " away");

    popped.reset();
    pointAt({1400, 600});
    scene->rightMouseDown(3);
    EXPECT_FALSE(popped);
    scene->mode = ZibScene::Mode::away;
    pointAt({960, 60});
    scene->rightMouseDown(4);
    EXPECT_FALSE(popped);
}

// The shot: a 14 by 4 yellow bullet from the pointer to his middle in 0.1 s, then a knock away from
// the pointer by 900 sideways and 620 up.
TEST_F(Shop, TheShotFliesFromThePointerAndKnocksHimAway) {
    struct Case {
        double pointerDx; // the pointer's x from his
        double dir;       // the way he flies
    };
    for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{1, -1}}) {
        SCOPED_TRACE(c.pointerDx);
        scene->settle();
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {960, 30};
        scene->memory->data.mood = -80;
        scene->reactions.koEvent.reset();
        points(100);
        pointAt({960 + c.pointerDx, 400});
        run(1.0 / 30);
        sounds.clear();
        const size_t bangs = floating("BANG").size();
        scene->shoot();
        EXPECT_EQ(scene->typing.points, 0);
        auto bullets = find<kit::ShapeNode>([](const kit::ShapeNode& s) { return s.zPosition == 40; });
        ASSERT_EQ(bullets.size(), 1u);
        auto bullet = bullets.front();
        EXPECT_EQ(bullet->path.boundingRect(), QRectF(-7, -2, 14, 4));
        EXPECT_EQ(bullet->fillColour, QColor::fromRgbF(1, 0.9, 0.4));
        EXPECT_EQ(bullet->position, QPointF(960 + c.pointerDx, 400));
        run(2.0 / 30);
        EXPECT_NE(scene->mode, ZibScene::Mode::air); // still on its way
        run(2.0 / 30);
        ASSERT_EQ(scene->mode, ZibScene::Mode::air);
        EXPECT_EQ(scene->me->vel.x(), 900 * c.dir);
        EXPECT_NEAR(scene->me->vel.y(), 620, 1800.0 / 30 + 1e-6); // at most one frame of falling since
        EXPECT_EQ(scene->me->spin, -10 * c.dir);
        EXPECT_NEAR(scene->memory->data.mood, -100, 0.05); // and the needs' drift since
        EXPECT_TRUE(sounds.contains("bang"));
        ASSERT_EQ(floating("BANG").size(), bangs + 1);
        EXPECT_EQ(floating("BANG").back()->fontColour, QColor::fromRgbF(1, 0.9, 0.3));
        EXPECT_EQ(bubbleText(), "OW!");
        ASSERT_TRUE(scene->reactions.koEvent);
        EXPECT_EQ(scene->reactions.koEvent->situation,
                  "They just shot you. You survived and you are upset about it.");
    }
    EXPECT_EQ(scene->memory->data.doneToday.value("shot"), 3);
}

// Paid mischief that drops from the top: the piano above him 140 below the top, the bomb 70 toward the
// middle and 120 below the top; his idle time stretched to 1.2 s for the piano and cut to 0.5 s for the bomb.
TEST_F(Shop, PianoAndBombDropByHimAndSetHisIdleTime) {
    struct Case {
        const char* key;
        double hisX, x, y;
        double timerBefore, timerAfter;
    };
    const Case cases[] = {
        {"piano", 300, 300, 1080 - 140, 0.3, 1.2},
        {"piano", 300, 300, 1080 - 140, 2, 2},
        {"bomb", 300, 370, 1080 - 120, 3, 0.5},
        {"bomb", 1500, 1430, 1080 - 120, 0.2, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.timerBefore);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        points(400);
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {c.hisX, 30};
        scene->timer = c.timerBefore;
        if (c.key == QStringLiteral("piano"))
            scene->dropPiano();
        else
            scene->bomb();
        auto t = scene->things->first(c.key);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->node->position.x(), c.x);
        EXPECT_EQ(t->bottom(), c.y);
        EXPECT_EQ(scene->timer, c.timerAfter);
    }
}

// Paying: the "buy" sound and a red "-n" over him for anything above nothing.
TEST_F(Shop, PayingFloatsTheSumInRedWithASound) {
    points(100);
    EXPECT_TRUE(scene->spend(0));
    EXPECT_FALSE(sounds.contains("buy"));
    EXPECT_TRUE(scene->spend(1));
    EXPECT_EQ(sounds.count("buy"), 1);
    ASSERT_EQ(floating("-1").size(), 1u);
    EXPECT_EQ(floating("-1").front()->fontColour, QColor::fromRgbF(1, 0.4, 0.4));
    EXPECT_TRUE(scene->spend(50));
    EXPECT_EQ(floating("-50").size(), 1u);
}

// What he is given lands 100 to 220 points from him toward the middle, 120 below the top; the portals
// open 160 behind him, 20 up, and at 200 from the far edge, 260 up.
TEST_F(Shop, BoughtThingsDropTowardTheMiddle) {
    struct Case {
        const char* key;
        double hisX;
        double minX, maxX;
    };
    const Case cases[] = {{"biscuit", 300, 400, 520},
                          {"biscuit", 1500, 1280, 1400},
                          {"ball", 300, 400, 520},
                          {"ball", 1500, 1280, 1400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.hisX);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        points(1000);
        scene->me->pos = {c.hisX, 30};
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 3;
        scene->buy(c.key);
        auto t = scene->things->first(c.key);
        ASSERT_TRUE(t);
        EXPECT_GE(t->node->position.x(), c.minX);
        EXPECT_LE(t->node->position.x(), c.maxX);
        EXPECT_NEAR(t->bottom(), 1080 - 120, 1e-9);
        EXPECT_EQ(scene->timer, c.key == QStringLiteral("biscuit") ? 0.6 : 3); // food calls him over
    }

    points(2000);
    scene->me->pos = {1500, 30};
    scene->buy("portal_a");
    auto a = scene->things->first("portal_a"), b = scene->things->first("portal_b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->node->position, QPointF(1340, 50));
    EXPECT_EQ(b->node->position, QPointF(200, 290));
    EXPECT_EQ(
        remarks.back().situation,
        "They just bought you a pair of portals: go in one and you come out of the other for your patch "
        "of the screen. You are quietly pleased.");
    points(700);
    scene->buy("fan");
    EXPECT_EQ(remarks.back().situation,
              "They just bought you a fan for your patch of the screen. You are quietly pleased.");
    EXPECT_EQ(remarks.back().fallback, "Oh. For me?");
}

// The hat's moods: +5 back on, -10 off (a "hatOff" deed); the bought hat is remarked on.
TEST_F(Shop, TheHatsRemarksAndMoods) {
    points(800);
    scene->buyHat();
    EXPECT_EQ(remarks.back().situation, "They just put a party hat on your head. You are quietly pleased.");
    EXPECT_EQ(remarks.back().fallback, "A party hat. Great.");
    scene->memory->data.mood = 97;
    scene->toggleHat();
    EXPECT_EQ(scene->memory->data.mood, 87);
    EXPECT_EQ(scene->memory->data.doneToday.value("hatOff"), 1);
    scene->toggleHat();
    EXPECT_EQ(scene->memory->data.mood, 92);
    scene->toggleHat();
    scene->memory->data.mood = -95;
    scene->toggleHat();
    EXPECT_EQ(scene->memory->data.mood, -90);
    scene->memory->data.mood = -95;
    scene->toggleHat();
    EXPECT_EQ(scene->memory->data.mood, -100);
    EXPECT_EQ(scene->memory->data.doneToday.value("hatOff"), 3);
}

// Taking things away: a kept thing costs 10 of his mood, the football 25 and a "ballTaken" deed; either
// portal takes its pair; a fan or a cannon can be turned round, nothing else.
TEST_F(Shop, TakingThingsAwayByKind) {
    struct Case {
        const char* key;
        double mood; // after, from -85
        const char* situation;
        const char* fallback;
        bool turns;
    };
    const Case cases[] = {
        {"fan", -95, "They just took your fan away.", "I was using that.", true},
        {"cannon", -95, "They just took your cannon away.", "I was using that.", true},
        {"ball", -100, "They just took your football away from you.", "HEY. GIVE THAT BACK.", false},
        {"biscuit", -85, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto t = scene->things->spawn(c.key, {500, 30});
        scene->memory->data.mood = -85;
        remarks.clear();
        std::unique_ptr<QMenu> m(scene->thingMenu(t));
        EXPECT_EQ(texts(*m).contains("Turn it round"), c.turns);
        m->actions().back()->trigger();
        EXPECT_TRUE(t->gone);
        EXPECT_EQ(scene->memory->data.mood, c.mood);
        if (c.situation) {
            ASSERT_EQ(remarks.size(), 1u);
            EXPECT_EQ(remarks.back().situation, c.situation);
            EXPECT_EQ(remarks.back().fallback, c.fallback);
        } else {
            EXPECT_TRUE(remarks.empty());
        }
    }
    EXPECT_EQ(scene->memory->data.doneToday.value("ballTaken"), 1);

    auto a = scene->things->spawn("portal_a", {300, 30});
    auto b = scene->things->spawn("portal_b", {1500, 300});
    std::unique_ptr<QMenu>(scene->thingMenu(a))->actions().back()->trigger();
    EXPECT_TRUE(a->gone && b->gone);
}

// Winding him up: -15 of his mood, a "windUp" deed and his fury.
TEST_F(Shop, WindingHimUpIsADeedAndAFuriousRemark) {
    points(30);
    scene->memory->data.mood = 0;
    scene->enrage();
    EXPECT_EQ(scene->memory->data.mood, -15);
    EXPECT_EQ(scene->memory->data.doneToday.value("windUp"), 1);
    EXPECT_EQ(remarks.back().situation, "They spent points purely to wind you up. You are furious.");
}

// The switch rows read what they would do now.
TEST_F(Shop, SwitchRowsSayWhatTheyWouldDo) {
    EXPECT_TRUE(texts(*menu()).contains("📍 Stay put here"));
    scene->toggleStay();
    EXPECT_TRUE(texts(*menu()).contains("📍 Let him wander again"));
    scene->ownsHat = true;
    scene->hatOn = true;
    EXPECT_TRUE(texts(*menu()).contains("🎉 Take his hat off"));
    scene->hatOn = false;
    EXPECT_TRUE(texts(*menu()).contains("🎉 Give his hat back"));
    EXPECT_TRUE(texts(*menu()).contains("🧍 Invite Baz round"));
    scene->baz().summon();
    EXPECT_TRUE(texts(*menu()).contains("🧍 Send Baz home"));
}
