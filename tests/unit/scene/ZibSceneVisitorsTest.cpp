#include "SceneFixture.h"

#include "services/Settings.h"

#include <set>

namespace {

class Visitors : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startQuiet(); // nobody comes unless a test sends for them
        if (HasFatalFailure()) return;
        scene->me->pos = {960, 30};
    }
    Visitor::Ptr only(Visitor::Kind kind) const {
        for (const auto& v : scene->extras.visitors)
            if (v->kind == kind) return v;
        return nullptr;
    }
    // Frames until `done` holds, at most `limit` seconds; whether it held.
    template <typename F> bool until(F done, double limit) {
        for (int i = 0; i < limit * 30; ++i) {
            if (done()) return true;
            run(1.0 / 30);
        }
        return done();
    }
    void keepHimStill() {
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 1000;
    }
};

TEST_F(Visitors, TheMagpieStealsTheBallAndGivesItBackWhenGrabbed) {
    auto ball = scene->things->spawn("ball", {400, 30 + 12});
    ball->resting = true;
    keepHimStill();
    scene->extras.nextMagpie = scene->now;
    run(1.0 / 30);
    const auto magpie = only(Visitor::Kind::magpie);
    ASSERT_TRUE(magpie);
    EXPECT_EQ(magpie->goal, ball);
    ASSERT_TRUE(until([&] { return magpie->carrying != nullptr; }, 15));
    EXPECT_TRUE(ball->held);
    EXPECT_EQ(magpie->state, Visitor::State::leaving);
    EXPECT_EQ(bubbleText(), "OI. That's MINE.");
    run(0.3);
    EXPECT_NEAR(ball->node->position.x(), magpie->pos.x(), 0.01);

    // Grabbing it: the ball drops, the sticker comes and the bird leaves fast.
    const QPointF at = magpie->pos + QPointF(0, 12);
    pointAt(at);
    scene->mouseDown(0);
    EXPECT_FALSE(ball->held);
    EXPECT_FALSE(magpie->carrying);
    EXPECT_EQ(magpie->speed, 620);
    EXPECT_TRUE(Achievements::shared().earned().contains("magpie"));
    EXPECT_FALSE(scene->pointer.held) << "the press went to the bird alone";
    scene->mouseUp(0.05);
    ASSERT_TRUE(until([&] { return scene->extras.visitors.empty(); }, 10));
    EXPECT_FALSE(ball->gone);
}

TEST_F(Visitors, AMagpieThatEscapesWithTheHatCostsItForGood) {
    scene->ownsHat = scene->hatOn = true;
    scene->updateHat();
    keepHimStill();
    scene->memory->data.mood = 0;
    scene->extras.nextMagpie = scene->now;
    run(1.0 / 30);
    const auto magpie = only(Visitor::Kind::magpie);
    ASSERT_TRUE(magpie);
    ASSERT_TRUE(until([&] { return magpie->tookHat; }, 15));
    EXPECT_FALSE(scene->me->rig->hatOn);
    EXPECT_EQ(bubbleText(), "MY HAT.");
    ASSERT_TRUE(until([&] { return scene->extras.visitors.empty(); }, 20));
    EXPECT_FALSE(scene->ownsHat);
    EXPECT_FALSE(Settings::ownsHat.value());
    EXPECT_FALSE(Settings::hatOn.value());
    EXPECT_NEAR(scene->memory->data.mood, -15, 0.5);
}

TEST_F(Visitors, AMagpieGivesUpAfter25SecondsEmptyHanded) {
    scene->extras.nextMagpie = scene->now;
    run(1.0 / 30);
    const auto magpie = only(Visitor::Kind::magpie);
    ASSERT_TRUE(magpie);
    // A goal it can never reach: held by the pointer all along.
    auto duck = scene->things->spawn("duck", {400, 30});
    duck->held = true;
    magpie->goal = duck;
    magpie->exitX = -1e5; // nor its way out, within 25 s
    run(24.9);
    EXPECT_EQ(magpie->state, Visitor::State::arriving);
    run(0.2);
    EXPECT_EQ(magpie->state, Visitor::State::leaving);
    EXPECT_FALSE(magpie->carrying);
}

TEST_F(Visitors, ThePigeonComesOncePerLocalDayAndDropsAParcel) {
    calendar = QDateTime(QDate(2024, 5, 1), QTime(23, 59, 50));
    keepHimStill();
    scene->extras.pigeonAt = scene->now;
    run(1.0 / 30);
    const auto pigeon = only(Visitor::Kind::pigeon);
    ASSERT_TRUE(pigeon);
    EXPECT_EQ(Settings::lastParcel.value(), "2024-05-01");
    ASSERT_TRUE(until([&] { return pigeon->dropped; }, 10));
    const auto parcel = scene->things->first("parcel");
    ASSERT_TRUE(parcel);
    EXPECT_NEAR(parcel->node->position.x(), 960 + 90, 8);
    EXPECT_NEAR(parcel->bottom(), 0.78 * 1080 - 20, 1) << "dropped 20 points below the bird";
    EXPECT_NEAR(*parcel->expires, scene->now + 600, 1);
    // It falls from there and lies on the floor, not in mid-air.
    ASSERT_TRUE(until([&] { return parcel->resting; }, 5));
    EXPECT_NEAR(parcel->bottom(), 30, 0.5);
    ASSERT_TRUE(until([&] { return scene->extras.visitors.empty(); }, 20));

    run(5);
    EXPECT_FALSE(only(Visitor::Kind::pigeon)) << "not twice on one day";
    // Nor after a restart the same day.
    scene.reset();
    make();
    scene->start();
    scene->extras.pigeonAt = scene->extras.nextMagpie = scene->extras.nextCat = 0;
    scene->extras.nextMagpie = scene->extras.nextCat = 1e9;
    run(1);
    EXPECT_FALSE(only(Visitor::Kind::pigeon));
    // Past midnight it comes at once.
    calendar = QDateTime(QDate(2024, 5, 2), QTime(0, 0, 1));
    run(1.0 / 30);
    EXPECT_TRUE(only(Visitor::Kind::pigeon));
    EXPECT_EQ(Settings::lastParcel.value(), "2024-05-02");
}

TEST_F(Visitors, AnUnreadableParcelDateIsNoDay) {
    Settings::lastParcel.set("yesterday-ish");
    scene->extras.pigeonAt = scene->now;
    run(1.0 / 30);
    EXPECT_TRUE(only(Visitor::Kind::pigeon));
    EXPECT_EQ(Settings::lastParcel.value(), "2024-05-01");
}

TEST_F(Visitors, TheCatSleepsOnTheBedThenTheTellyThenTheFloor) {
    struct Case {
        const char* place; // nullptr: the floor
        const char* words;
    };
    for (const Case& c : {Case{"bed", "bed"}, Case{"tv", "telly"}, Case{nullptr, "patch of floor"}}) {
        SCOPED_TRACE(c.words);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        for (const auto& v : scene->extras.visitors)
            v->node->removeFromParent();
        scene->extras.visitors.clear();
        Thing::Ptr place;
        if (c.place) {
            place = scene->things->spawn(c.place, {1500, 30});
            place->resting = true;
        }
        keepHimStill();
        scene->me->pos = {300, 30};
        scene->extras.nextCat = scene->now;
        run(1.0 / 30);
        const auto cat = only(Visitor::Kind::cat);
        ASSERT_TRUE(cat);
        EXPECT_EQ(cat->goal, place);
        EXPECT_EQ(cat->speed, 70);
        ASSERT_TRUE(until([&] { return cat->state == Visitor::State::busy; }, 40));
        if (place) {
            EXPECT_NEAR(cat->pos.x(), 1500, 6);
            if (QString(c.place) == "bed") {
                EXPECT_EQ(cat->pos.y(), place->bottom() + 12);
            }
        }
        EXPECT_GE(cat->timer, 179);
        EXPECT_LE(cat->timer, 320);
        EXPECT_TRUE(Achievements::shared().earned().contains("cat"));
        EXPECT_EQ(bubbleText(), "That's my spot.") << (scene->me->bubble ? "" : "no bubble");
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
    }
}

TEST_F(Visitors, TheSleepingCatHissesAtMostEverySixSecondsAndWakesWhenTheBedMoves) {
    auto bed = scene->things->spawn("bed", {1000, 30});
    bed->resting = true;
    keepHimStill();
    scene->me->pos = {200, 30};
    scene->extras.nextCat = scene->now;
    run(1.0 / 30);
    const auto cat = only(Visitor::Kind::cat);
    ASSERT_TRUE(until([&] { return cat->state == Visitor::State::busy; }, 40));
    scene->memory->data.mood = 0;
    scene->reactions.hitQuiet = 0;
    keepHimStill();
    scene->me->bubble.reset();
    scene->me->pos = {cat->pos.x() + 10, 30}; // on the floor beside the bed, 12 below the cat
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_GT(scene->me->vel.x(), 0);
    EXPECT_NEAR(scene->memory->data.mood, -5, 0.01);
    EXPECT_EQ(scene->reactions.hitQuiet, scene->now + 6);
    EXPECT_EQ(bubbleText(), "Alright, alright.");

    // Back beside it within 6 s: no second hiss.
    scene->settle();
    scene->me->pos = {cat->pos.x() + 10, 30};
    keepHimStill();
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);

    bed->held = true; // picked up to be moved
    run(1.0 / 30);
    EXPECT_EQ(cat->state, Visitor::State::leaving);
    EXPECT_EQ(cat->speed, 90);
}

TEST_F(Visitors, ACatCanBeCarriedAndLeavesWhenLetGo) {
    scene->extras.nextCat = scene->now;
    run(1.0 / 30);
    const auto cat = only(Visitor::Kind::cat);
    ASSERT_TRUE(cat);
    cat->pos = {700, 30};
    run(1.0 / 30);
    pointAt(cat->pos + QPointF(0, 20));
    scene->mouseDown(0);
    EXPECT_EQ(scene->extras.heldVisitor, cat);
    pointAt({900, 400});
    scene->mouseDragged(0.05);
    EXPECT_EQ(cat->pos, QPointF(900, 400));
    run(0.5);
    EXPECT_EQ(cat->pos, QPointF(900, 400)) << "the pointer alone moves a held cat";
    scene->mouseUp(0.6);
    EXPECT_FALSE(scene->extras.heldVisitor);
    EXPECT_EQ(cat->state, Visitor::State::leaving);
    EXPECT_EQ(cat->speed, 240);
    run(1.0 / 30);
    EXPECT_LT(cat->pos.y(), 400) << "it sinks to the floor";
}

TEST_F(Visitors, APigeonTakesNoClickAndThePressGoesThrough) {
    scene->extras.pigeonAt = scene->now;
    run(1.0 / 30);
    const auto pigeon = only(Visitor::Kind::pigeon);
    ASSERT_TRUE(pigeon);
    EXPECT_FALSE(scene->grabVisitor(pigeon->pos + QPointF(0, 12)));
    EXPECT_TRUE(scene->visitorHit(pigeon->pos + QPointF(0, 12)));
    EXPECT_FALSE(scene->visitorHit(pigeon->pos + QPointF(0, 12 + 31)));
}

TEST_F(Visitors, AParcelHoldsOneOfItsSixOrSevenThings) {
    std::set<QString> seen;
    for (int i = 0; i < 40; ++i) {
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            if (t->kind.key != "duck") scene->things->remove(t, false);
        auto parcel = scene->things->spawn("parcel", {500, 30});
        scene->openParcel(parcel, i % 2 == 0);
        EXPECT_TRUE(parcel->gone);
        for (const auto& t : scene->things->all)
            seen.insert(t->kind.key);
        const QString line = bubbleText();
        EXPECT_TRUE(line.startsWith("Ooh. A ")) << line.toStdString();
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
    }
    EXPECT_EQ(seen, (std::set<QString>{"biscuit", "dinner", "pint", "fruit", "goldbiscuit", "coin", "duck"}));
    EXPECT_TRUE(Achievements::shared().earned().contains("parcel"));
    EXPECT_TRUE(Achievements::shared().earned().contains("present"));
    EXPECT_EQ(std::count_if(scene->things->all.begin(), scene->things->all.end(),
                            [](const Thing::Ptr& t) { return t->kind.key == "duck"; }),
              1)
        << "no second duck while one exists";
}

} // namespace

// What a parcel or present held, in words: six coins flung up from 20 points above it, or one thing
// tossed up at 380.
TEST_F(Visitors, AnOpenedParcelSaysWhatWasInside) {
    struct Case {
        const char* key; // what appears
        const char* words;
        const char* ooh;
    };
    const Case cases[] = {
        {"biscuit", "a biscuit", "Ooh. A Biscuit."},
        {"dinner", "a dinner", "Ooh. A Dinner."},
        {"pint", "a pint", "Ooh. A Pint."},
        {"fruit", "a apple", "Ooh. A Apple."},
        {"goldbiscuit", "a golden biscuit", "Ooh. A Golden Biscuit."},
        {"duck", "a rubber duck", "Ooh. A Rubber Duck."},
        {"coin", "a handful of coins", "Ooh. A Handful Of Coins."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        bool found = false;
        for (int i = 0; i < 200 && !found; ++i) {
            for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
                scene->things->remove(t, false);
            remarks.clear();
            sounds.clear();
            const bool christmas = i % 2 == 1;
            auto parcel = scene->things->spawn("parcel", {500, 300});
            const QPointF spot(500, parcel->bottom());
            scene->openParcel(parcel, christmas);
            if (!scene->things->first(c.key)) continue;
            found = true;
            ASSERT_EQ(remarks.size(), 1u);
            EXPECT_EQ(
                remarks.back().situation,
                QString(christmas
                            ? "You have just opened a Christmas present from under your tree. Inside was "
                            : "A pigeon delivered a parcel and you have just opened it. Inside was ") +
                    c.words + ".");
            EXPECT_EQ(remarks.back().fallback, c.ooh);
            EXPECT_TRUE(sounds.contains("pop"));
            std::vector<Thing::Ptr> out;
            for (const auto& t : scene->things->all)
                if (t->kind.key == c.key) out.push_back(t);
            const bool coins = c.key == QStringLiteral("coin");
            ASSERT_EQ(out.size(), coins ? 6u : 1u);
            for (const auto& t : out) {
                if (coins) {
                    EXPECT_EQ(t->node->position.x(), spot.x());
                    EXPECT_NEAR(t->bottom(), spot.y() + 20, 1e-9);
                    EXPECT_LE(std::abs(t->vel.x()), 260);
                    EXPECT_GE(t->vel.y(), 300);
                    EXPECT_LE(t->vel.y(), 600);
                    EXPECT_EQ(*t->expires, scene->now + 25);
                } else {
                    EXPECT_LE(std::abs(t->vel.x()), 120);
                    EXPECT_EQ(t->vel.y(), 380);
                    EXPECT_FALSE(t->expires);
                }
            }
        }
        EXPECT_TRUE(found);
    }
}

// The sleeping cat hisses at him within 30 points sideways and 40 up or down, throwing him 320 away
// from it and 380 up, at a cost of 5 of his mood.
TEST_F(Visitors, TheCatHissesWithinItsReach) {
    struct Case {
        double dx, dy; // his feet from the cat's
        bool hisses;
        double dir;
    };
    const Case cases[] = {{29.9, 0, true, 1}, {0, 0, true, 1},    {-29.9, 0, true, -1}, {30, 0, false, 0},
                          {-30, 0, false, 0}, {0, 39.9, true, 1}, {0, 40, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        scene->extras.visitors.clear();
        scene->settle();
        keepHimStill();
        scene->reactions.hitQuiet = 0;
        scene->memory->data.mood = -97;
        scene->me->bubble.reset();
        sounds.clear();
        auto cat = std::make_shared<Visitor>(Visitor::Kind::cat);
        cat->state = Visitor::State::busy;
        cat->timer = 100;
        cat->pos = {700, 30};
        scene->extras.visitors.push_back(cat);
        scene->me->pos = {700 + c.dx, 30 + c.dy};
        scene->tickVisitors(1.0 / 30);
        EXPECT_EQ(sounds.contains("hiss"), c.hisses);
        EXPECT_EQ(scene->mode == ZibScene::Mode::air, c.hisses);
        if (!c.hisses) continue;
        EXPECT_EQ(scene->me->vel, QPointF(320 * c.dir, 380));
        EXPECT_EQ(scene->me->spin, 4);
        EXPECT_EQ(scene->memory->data.mood, -100);
        EXPECT_NEAR(scene->reactions.hitQuiet, scene->now + 6, 1e-9);
        EXPECT_EQ(bubbleText(), "Alright, alright.");
    }
}

// A cat asleep on what is there, or on the floor, says so.
TEST_F(Visitors, TheCatsNapIsRemarkedOnWithWhereItSleeps) {
    struct Case {
        const char* goal;
        const char* where;
    };
    for (const Case c : {Case{"bed", "bed"}, Case{"tv", "telly"}, Case{nullptr, "patch of floor"}}) {
        SCOPED_TRACE(c.where);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        scene->extras.visitors.clear();
        remarks.clear();
        sounds.clear();
        keepHimStill();
        scene->speech.lastSay = -1000;
        scene->me->bubble.reset();
        scene->me->pos = {200, 30};
        if (c.goal) scene->things->spawn(c.goal, {1200, 30})->resting = true;
        scene->extras.nextCat = scene->now;
        run(1.0 / 30);
        auto cat = only(Visitor::Kind::cat);
        ASSERT_TRUE(cat);
        // In from just off either side, one frame's walk along.
        EXPECT_LE(std::min(std::abs(cat->pos.x() + 40), std::abs(cat->pos.x() - 1960)), 70.0 / 30 + 1e-9);
        EXPECT_EQ(cat->speed, 70);
        EXPECT_GE(scene->extras.nextCat, scene->now + 1500 - 1);
        EXPECT_LE(scene->extras.nextCat, scene->now + 3200);
        ASSERT_TRUE(until([&] { return cat->state == Visitor::State::busy; }, 40));
        EXPECT_GE(cat->timer, 180 - 1);
        EXPECT_LE(cat->timer, 320);
        EXPECT_TRUE(sounds.contains("meow"));
        ASSERT_FALSE(remarks.empty());
        EXPECT_EQ(remarks.back().situation,
                  QString("A cat has wandered in and gone to sleep on your ") + c.where + ".");
        EXPECT_EQ(remarks.back().fallback, "That's my spot.");
    }
}

// The magpie's haul: what it goes for, what it says, and what losing it costs him.
TEST_F(Visitors, TheMagpieGoesForShinyThingsAndTheirLossHurts) {
    for (const char* key : {"ball", "duck", "fruit", "coin", "goldbiscuit"}) {
        SCOPED_TRACE(key);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        scene->extras.visitors.clear();
        auto t = scene->things->spawn(key, {400, 30});
        t->resting = true;
        scene->extras.nextMagpie = scene->now;
        run(1.0 / 30);
        auto magpie = only(Visitor::Kind::magpie);
        ASSERT_TRUE(magpie);
        EXPECT_EQ(magpie->goal, t);
        EXPECT_GE(scene->extras.nextMagpie, scene->now + 1500 - 1);
        EXPECT_LE(scene->extras.nextMagpie, scene->now + 3000);
        const bool fromRight = magpie->exitX < 0;
        EXPECT_EQ(magpie->exitX, fromRight ? -90 : 1920 + 90);
        EXPECT_NEAR(magpie->pos.y(), 0.7 * 1080, 10);
    }
    // Off with the football: 12 of his mood; off with the hat: 15 more.
    scene->extras.visitors.clear();
    for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
        scene->things->remove(t, false);
    auto ball = scene->things->spawn("ball", {400, 30});
    ball->resting = true;
    keepHimStill();
    scene->memory->data.mood = 0;
    remarks.clear();
    scene->extras.nextMagpie = scene->now;
    ASSERT_TRUE(until([&] { return ball->held; }, 20));
    EXPECT_EQ(remarks.back().situation,
              "A magpie has just swooped down and grabbed your football and is flying off with it.");
    EXPECT_EQ(remarks.back().fallback, "OI. That's MINE.");
    const double before = scene->memory->data.mood;
    ASSERT_TRUE(until([&] { return scene->extras.visitors.empty(); }, 40));
    EXPECT_NEAR(scene->memory->data.mood, before - 12, 0.5);
}
