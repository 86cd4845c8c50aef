#include "unit/world/ThingFixture.h"

#include "gfx/SpriteBook.h"

#include <cmath>

namespace {

using K = ThingEvent::Kind;

class ThingPhysics : public ThingFixture {
protected:
    static constexpr double dt = 0.01;

    // One step in which t, just above the floor at 50, lands at exactly `impact` points per second.
    void landAt(const Thing::Ptr& t, double impact) {
        t->setBottom(50.5);
        t->vel = {0, impact + 1800 * dt};
        step();
    }
    void step() {
        now += dt;
        things.step(dt, now);
    }
    int nodesNamed(const kit::TexturePtr& texture) const {
        int n = 0;
        for (const auto& child : scene->children())
            if (auto sprite = std::dynamic_pointer_cast<kit::SpriteNode>(child))
                n += sprite->texture == texture;
        return n;
    }
};

} // namespace

TEST_F(ThingPhysics, WindReachesAlongTheFansFacing) {
    auto fan = rest("fan", 500);
    const double y = fan->centre().y();
    struct Case {
        double dx, dy, facing, force;
    };
    const std::vector<Case> cases = {
        {9.9, 0, 1, 0},
        {10.1, 0, 1, (1 - 10.1 / 360) * 1000},
        {359, 0, 1, 1000.0 / 360},
        {360, 0, 1, 0},
        {100, 74.9, 1, (1 - 100.0 / 360) * 1000},
        {100, -75, 1, 0},
        {-100, 0, 1, 0}, // behind it
        {-100, 0, -1, -(1 - 100.0 / 360) * 1000},
        {100, 0, -1, 0},
    };
    for (const auto& c : cases) {
        fan->face(c.facing);
        EXPECT_NEAR(things.wind({500 + c.dx, y + c.dy}), c.force, 1e-9)
            << c.dx << " " << c.dy << " " << c.facing;
    }
    fan->face(1);
    auto second = rest("fan", 400);
    EXPECT_NEAR(things.wind({600, y}), (1 - 100.0 / 360) * 1000 + (1 - 200.0 / 360) * 1000, 1e-9);
    second->held = true;
    fan->held = true;
    EXPECT_EQ(things.wind({600, y}), 0);
}

TEST_F(ThingPhysics, RestingFansGustEveryFewFrames) {
    const auto wind = SpriteBook::shared().texture("wind");
    things.step(0.1, now); // a tick's time passes with nothing to blow
    EXPECT_DOUBLE_EQ(things.windAccum, 0.1);
    rest("fan", 500);
    things.step(0.01, now);
    EXPECT_EQ(nodesNamed(wind), 0);
    things.step(0.011, now);
    EXPECT_EQ(nodesNamed(wind), 1);
    EXPECT_EQ(things.windAccum, 0);
    scene->evaluateActions(0.6);
    EXPECT_EQ(nodesNamed(wind), 0);
}

TEST_F(ThingPhysics, FansBlowLightThingsOnly) {
    auto fan = rest("fan", 500);
    auto near = rest("biscuit", 700);
    auto far = rest("coin", 500 + 345); // force just under 60
    auto heavy = rest("tv", 600);
    EXPECT_GT(things.wind({700, near->centre().y()}), 60);
    run(1.0 / 60);
    EXPECT_FALSE(near->resting);
    EXPECT_GT(near->vel.x(), 0);
    run(0.5);
    EXPECT_GT(near->node->position.x(), 720);
    EXPECT_TRUE(far->resting);
    EXPECT_TRUE(heavy->resting);
    EXPECT_TRUE(fan->resting);
    EXPECT_DOUBLE_EQ(heavy->node->position.x(), 600);
    EXPECT_DOUBLE_EQ(far->node->position.x(), 845);
}

TEST_F(ThingPhysics, ABallBouncesDownToRest) {
    auto ball = things.spawn("ball", {400, 700});
    int bounces = 0;
    double lastImpact = 0;
    for (int i = 0; i < 600 && !ball->resting; ++i) {
        const double before = ball->vel.y();
        step();
        EXPECT_GE(ball->bottom(), 50 - 1e-9);
        if (ball->bottom() > 50) continue;
        lastImpact = before - 1800 * dt;
        if (ball->resting) break;
        ++bounces;
        EXPECT_NEAR(ball->vel.y(), -lastImpact * 0.65, 1e-9);
    }
    EXPECT_TRUE(ball->resting);
    EXPECT_DOUBLE_EQ(ball->bottom(), 50);
    EXPECT_GE(bounces, 3);
    EXPECT_GE(lastImpact, -150); // settled on the first landing slower than 150
    EXPECT_TRUE(events.empty());
}

TEST_F(ThingPhysics, LandingsBounceBreakOrReportHard) {
    struct Case {
        const char* key;
        double impact;
        std::vector<K> events;
        bool gone;
        double up; // vertical speed after a landing that keeps it
    };
    const std::vector<Case> cases = {
        {"pint", -1001, {K::broke}, true, 0},
        {"pint", -999, {}, false, 99.9},
        {"tv", -1001, {K::landedHard, K::broke}, true, 0},
        {"tv", -999, {K::landedHard}, false, 0},
        {"tv", -699, {}, false, 0},
        {"bed", -2000, {K::landedHard}, false, 0},
        {"poo", -800, {K::landedHard}, false, 0}, // bounce 0.05 does not count as bouncy
        {"plant", -1001, {K::broke}, true, 0},
        {"duck", -300, {}, false, 240},
        {"ball", -149, {}, false, 0},
        {"ball", -151, {}, false, 151 * 0.65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.impact));
        events.clear();
        auto t = things.spawn(c.key, {400, 100});
        t->vel = {50, 0};
        landAt(t, c.impact);
        t->vel.setX(t->vel.x()); // keep
        EXPECT_EQ(kinds(), c.events);
        EXPECT_EQ(t->gone, c.gone);
        if (!c.gone) {
            EXPECT_DOUBLE_EQ(t->bottom(), 50);
            EXPECT_NEAR(t->vel.y(), c.up, 1e-9);
            EXPECT_EQ(t->resting, c.up == 0);
        }
        for (const auto& e : events)
            EXPECT_EQ(e.thing, t);
        things.remove(t, false);
    }
    EXPECT_EQ(sounds, QStringList{"quack"});
}

TEST_F(ThingPhysics, SettlingSlowsOnTheGroundUntilItStops) {
    auto parcel = rest("parcel", 400);
    parcel->resting = false;
    parcel->vel = {100, 0};
    step();
    EXPECT_NEAR(parcel->vel.x(), 100 * (1 - 6 * dt), 1e-9);
    EXPECT_FALSE(parcel->resting);
    run(2);
    EXPECT_TRUE(parcel->resting);
    EXPECT_EQ(parcel->vel, QPointF());
    EXPECT_FALSE(parcel->riding);
}

TEST_F(ThingPhysics, BallsRollAndWallsAndCeilingKeepThingsIn) {
    auto ball = things.spawn("ball", {400, 50}, {150, 0});
    step();
    EXPECT_NEAR(ball->node->zRotation, 150 * dt / -15, 1e-9);

    auto coin = things.spawn("coin", {13, 300}, {-600, 0});
    step();
    EXPECT_DOUBLE_EQ(coin->node->position.x(), 12); // half its width
    EXPECT_DOUBLE_EQ(coin->vel.x(), 360);

    auto duck = things.spawn("duck", {1915, 300}, {600, 0});
    step();
    EXPECT_DOUBLE_EQ(duck->node->position.x(), 1920 - 15);
    EXPECT_DOUBLE_EQ(duck->vel.x(), -360);

    auto up = things.spawn("biscuit", {900, 1080 - 30 - 27 - 1}, {0, 500});
    step();
    EXPECT_DOUBLE_EQ(up->bottom(), 1080 - 30 - 27);
    EXPECT_DOUBLE_EQ(up->vel.y(), -(500 - 18) * 0.5);
}

TEST_F(ThingPhysics, LandsOnTheHighestLedgeCrossedAndRidesIt) {
    world.platforms = {
        {300, 100, 800, 1, 100, "Low"},
        {400, 350, 700, 2, 340, "High"},
        {450, 0, 300, 3, 0, "Elsewhere"},
        {400, 350, 700, std::nullopt, 0, ""}, // no window: never a ledge
    };
    auto duck = things.spawn("duck", {500, 404});
    duck->vel = {0, -400};
    step();
    EXPECT_DOUBLE_EQ(duck->bottom(), 400);
    EXPECT_GT(duck->vel.y(), 0); // bounced

    auto tv = things.spawn("tv", {500, 404}, {0, -400});
    step();
    EXPECT_TRUE(tv->resting);
    ASSERT_TRUE(tv->riding);
    EXPECT_EQ(tv->riding->id, 2);
    EXPECT_DOUBLE_EQ(tv->riding->originX, 340);

    // Starting half a point below a ledge still lands on it; lower than that passes through.
    auto a = things.spawn("tv", {200, 300 - 0.4}, {0, -100});
    auto b = things.spawn("tv", {220, 300 - 0.6}, {0, -100});
    step();
    EXPECT_DOUBLE_EQ(a->bottom(), 300);
    EXPECT_LT(b->bottom(), 300);
}

TEST_F(ThingPhysics, ResettledThingsTakeTheFloorAsItIsNowAndRidersStay) {
    world.platforms = {{400, 350, 700, 2, 340, "High"}};
    auto onLedge = things.spawn("tv", {500, 404}, {0, -400});
    step();
    ASSERT_TRUE(onLedge->riding);
    auto low = rest("bed", 200);
    auto high = rest("piano", 1500);
    auto held = rest("tv", 1000);
    held->held = true;

    // The panel under the display grew by 30 points: the floor things come up onto it.
    world.setScreens({{QRectF(0, 0, 1920, 1080), 80}});
    things.resettle();
    EXPECT_FALSE(low->resting);
    EXPECT_TRUE(onLedge->resting);
    EXPECT_TRUE(held->resting);
    run(1);
    EXPECT_TRUE(low->resting);
    EXPECT_DOUBLE_EQ(low->bottom(), 80);
    EXPECT_DOUBLE_EQ(high->bottom(), 80);
    EXPECT_DOUBLE_EQ(onLedge->bottom(), 400);

    // The panel went: they drop to the bottom edge.
    world.setScreens({{QRectF(0, 0, 1920, 1080), 0}});
    things.resettle();
    run(1);
    EXPECT_DOUBLE_EQ(low->bottom(), 0);
    EXPECT_DOUBLE_EQ(high->bottom(), 0);
    EXPECT_DOUBLE_EQ(held->bottom(), 50);
}

TEST_F(ThingPhysics, TrampolinesThrowHardLandingsBackUp) {
    auto tramp = rest("trampoline", 500);
    auto hard = things.spawn("tv", {510, 100});
    landAt(hard, -201);
    EXPECT_NEAR(hard->vel.y(), 0.86 * 201, 1e-9);
    EXPECT_LE(std::abs(hard->vel.x()), 70);
    EXPECT_FALSE(hard->resting);
    EXPECT_TRUE(tramp->node->hasActions());
    EXPECT_TRUE(events.empty());
    scene->evaluateActions(0.03);
    EXPECT_LT(tramp->node->yScale, 3);
    scene->evaluateActions(0.3);
    EXPECT_DOUBLE_EQ(tramp->node->yScale, 3);

    auto soft = things.spawn("tv", {510, 100});
    landAt(soft, -199);
    EXPECT_TRUE(soft->resting);
    EXPECT_DOUBLE_EQ(soft->bottom(), 50);
    EXPECT_FALSE(tramp->node->hasActions());

    // Off its span the floor is plain floor.
    auto aside = things.spawn("tv", {500 + tramp->width / 2 + 1, 100});
    landAt(aside, -300);
    EXPECT_TRUE(aside->resting);
}

TEST_F(ThingPhysics, PortalsPassThingsAcrossAndRestAfterwards) {
    auto a = rest("portal_a", 300, 400);
    auto b = rest("portal_b", 1500, 600);
    EXPECT_EQ(things.portalExit(a->centre() + QPointF(23.9, 0)), b->centre());
    EXPECT_EQ(things.portalExit(b->centre() + QPointF(0, -23.9)), a->centre());
    EXPECT_FALSE(things.portalExit(a->centre() + QPointF(24.1, 0)));

    auto coin = things.spawn("coin", {0, 0});
    coin->setCentre(a->centre() - QPointF(2, 0));
    coin->vel = {200, 18};
    step();
    EXPECT_EQ(coin->centre(), b->centre());
    EXPECT_NEAR(coin->vel.x(), 200, 1e-9);
    EXPECT_NEAR(coin->vel.y(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(coin->quietUntil, now + 0.9);
    step(); // still inside portal_b but quiet
    EXPECT_GT(coin->centre().x(), 1500);

    b->held = true;
    auto duck = things.spawn("duck", {0, 0});
    duck->setCentre(a->centre());
    step();
    EXPECT_LT(std::abs(duck->centre().x() - 300), 24);
}

TEST_F(ThingPhysics, CannonsLoadLightThingsAndShoot) {
    auto cannon = rest("cannon", 800);
    const QPointF mouth = cannon->mouth();
    EXPECT_EQ(things.cannon(mouth + QPointF(25.9, 0)), cannon);
    EXPECT_EQ(things.cannon(mouth + QPointF(26.1, 0)), nullptr);

    auto piano = things.spawn("piano", {0, 0});
    piano->setCentre(mouth);
    step();
    EXPECT_FALSE(cannon->loaded);
    EXPECT_FALSE(piano->held);
    things.remove(piano, false);

    QPointF shotVel, shotCentre;
    auto biscuit = things.spawn("biscuit", {0, 0});
    things.onEvent = [&](const ThingEvent& e) {
        events.push_back(e);
        if (e.kind == K::fired) shotVel = biscuit->vel, shotCentre = biscuit->centre();
    };
    biscuit->setCentre(mouth);
    step();
    EXPECT_EQ(cannon->loaded, biscuit);
    EXPECT_TRUE(biscuit->held);
    EXPECT_TRUE(biscuit->node->hidden);
    const double due = now + 0.7;
    EXPECT_DOUBLE_EQ(*cannon->fireAt, due);
    EXPECT_EQ(things.cannon(mouth), nullptr); // busy
    while (now + dt <= due)
        step();
    EXPECT_TRUE(events.empty());
    step();
    ASSERT_EQ(kinds(), std::vector<K>{K::fired});
    EXPECT_EQ(events[0].thing, cannon);
    EXPECT_EQ(shotVel, QPointF(880, 1230));
    EXPECT_EQ(shotCentre, mouth);
    EXPECT_FALSE(biscuit->held);
    EXPECT_FALSE(biscuit->node->hidden);
    EXPECT_FALSE(cannon->loaded);
    EXPECT_FALSE(cannon->fireAt);
    EXPECT_DOUBLE_EQ(biscuit->quietUntil, now + 0.5);

    // A cannon facing left shoots left; one whose time comes while empty still fires.
    cannon->face(-1);
    auto coin = things.spawn("coin", {0, 0});
    coin->setCentre(cannon->mouth());
    step();
    ASSERT_EQ(cannon->loaded, coin);
    now += 1;
    step();
    EXPECT_NEAR(coin->vel.x(), -880, 1e-9);
    events.clear();
    cannon->fireAt = now;
    step();
    EXPECT_EQ(kinds(), std::vector<K>{K::fired});
    EXPECT_FALSE(cannon->fireAt);

    // Nothing loads into a cannon holding the creature.
    cannon->holdsCritter = true;
    EXPECT_EQ(things.cannon(cannon->mouth()), nullptr);
}

TEST_F(ThingPhysics, ATallShotLeavesTheCannonAlone) {
    auto cannon = rest("cannon", 800);
    auto tv = things.spawn("tv", {0, 0});
    cannon->loaded = tv;
    cannon->fireAt = now;
    tv->held = true;
    run(1.0 / 60);
    EXPECT_TRUE(cannon->resting);
    EXPECT_EQ(cannon->vel, QPointF());
    EXPECT_NEAR(tv->vel.x(), 880, 1e-9);
    run(0.1);
    EXPECT_GT(tv->node->position.x(), 880);
    EXPECT_TRUE(cannon->resting);
}

TEST_F(ThingPhysics, FastThingsPushTheFirstThingTheyTouch) {
    struct Case {
        const char* mover;
        double speed;
        const char* target;
        bool pushes, breaks;
    };
    const std::vector<Case> cases = {
        {"coin", 130, "duck", false, false},
        {"coin", 131, "duck", true, false},
        {"parcel", 499, "tv", true, false},
        {"parcel", 501, "tv", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mover) + " " + std::to_string(c.speed));
        events.clear();
        things.all.clear();
        auto target = rest(c.target, 505, 600);
        auto other = rest(c.target, 506, 600); // overlaps too, but only the first is pushed
        auto mover = things.spawn(c.mover, {500, 600}, {c.speed, 1800 * dt});
        step();
        const double m = mover->kind.mass, k = m / (m + target->kind.mass);
        EXPECT_EQ(target->gone, c.breaks);
        EXPECT_EQ(kinds(), (c.breaks ? std::vector<K>{K::broke} : std::vector<K>{}));
        EXPECT_EQ(other->vel, QPointF());
        if (!c.pushes) {
            EXPECT_EQ(target->vel, QPointF());
            EXPECT_DOUBLE_EQ(mover->vel.x(), c.speed);
            continue;
        }
        EXPECT_NEAR(mover->vel.x(), -0.3 * c.speed, 1e-9);
        EXPECT_DOUBLE_EQ(mover->bumpQuiet, now + 0.25);
        if (!c.breaks) {
            EXPECT_NEAR(target->vel.x(), c.speed * k * 1.3, 1e-9);
            EXPECT_NEAR(target->vel.y(), k * c.speed * 0.4, 1e-9);
            EXPECT_EQ(target->resting, std::hypot(target->vel.x(), target->vel.y()) <= 40);
        }
        // Not again until the quiet time is over.
        const QPointF before = other->vel;
        mover->vel = {c.speed + 100, 1800 * dt};
        mover->node->position = other->node->position;
        step();
        EXPECT_EQ(other->vel, before);
    }
}

TEST_F(ThingPhysics, ExplosionsBreakNearThingsAndThrowFarOnes) {
    struct Case {
        const char* key;
        double r;
        bool breaks, moves;
    };
    const std::vector<Case> cases = {
        {"tv", 0, true, false},     {"tv", 169, true, false},  {"tv", 171, false, true},
        {"tv", 339.9, false, true}, {"tv", 340, false, false}, {"ball", 0, false, true},
        {"ball", 100, false, true}, {"bed", 120, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.r));
        events.clear();
        auto t = rest(c.key, 900, 300);
        t->riding = Thing::Ride{4, 0};
        const QPointF p = t->centre() - QPointF(c.r, 0);
        things.explode(p);
        EXPECT_EQ(t->gone, c.breaks);
        EXPECT_EQ(kinds(), (c.breaks ? std::vector<K>{K::broke, K::exploded} : std::vector<K>{K::exploded}));
        EXPECT_EQ(events.back().at, p);
        EXPECT_EQ(t->vel != QPointF(), c.moves);
        if (c.moves) {
            const double r = std::max(c.r, 1.0);
            const double impulse = (1 - r / 340) * 1500 / std::max(std::sqrt(t->kind.mass), 0.6);
            EXPECT_NEAR(t->vel.x(), impulse * c.r / r, 1e-9);
            EXPECT_NEAR(t->vel.y(), impulse * 0.5, 1e-9);
            EXPECT_FALSE(t->resting);
            EXPECT_FALSE(t->riding);
        }
        things.remove(t, false);
    }
    // Held and fixed things are passed by.
    auto held = rest("pint", 900, 300);
    held->held = true;
    auto portal = rest("portal_a", 950, 300);
    events.clear();
    things.explode(held->centre());
    EXPECT_FALSE(held->gone);
    EXPECT_EQ(portal->vel, QPointF());
    EXPECT_EQ(kinds(), std::vector<K>{K::exploded});
}

TEST_F(ThingPhysics, AFuseRunsOutIntoOneExplosion) {
    auto bomb = rest("bomb", 600);
    bomb->fuse = now + 0.005;
    auto pint = things.spawn("pint", {650, 51}, {0, -2000}); // would break on landing in this step too
    auto ball = rest("ball", 800);
    const QPointF centre = bomb->centre();
    step();
    ASSERT_EQ(kinds(), (std::vector<K>{K::broke, K::exploded}));
    EXPECT_EQ(events[0].thing, pint);
    EXPECT_EQ(events[1].at, centre);
    EXPECT_TRUE(bomb->gone);
    EXPECT_EQ(bomb->node->parent(), nullptr); // no poof for the bomb itself
    EXPECT_TRUE(pint->gone);
    EXPECT_FALSE(ball->resting);
    EXPECT_GT(ball->vel.x(), 0);
    EXPECT_EQ(things.all, std::vector<Thing::Ptr>{ball});
}

TEST_F(ThingPhysics, ExpiredThingsPoofUnlessHeld) {
    auto coin = rest("coin", 300);
    coin->expires = now + 0.005;
    auto held = rest("coin", 400);
    held->expires = now;
    held->held = true;
    step();
    EXPECT_TRUE(coin->gone);
    EXPECT_TRUE(coin->node->hasActions());
    EXPECT_FALSE(held->gone);
}

TEST_F(ThingPhysics, ThingsTakenAwayDuringTheStepAreReportedOnce) {
    // The scene answers the first break by clearing away the other pint, which was about to break too.
    auto first = things.spawn("pint", {300, 100});
    auto second = things.spawn("pint", {600, 100});
    things.onEvent = [&](const ThingEvent& e) {
        events.push_back(e);
        if (e.kind == K::broke && e.thing == first) things.remove(second, true);
    };
    first->setBottom(50.5), first->vel = {0, -1500};
    second->setBottom(50.5), second->vel = {0, -1500};
    step();
    ASSERT_EQ(kinds(), std::vector<K>{K::broke});
    EXPECT_TRUE(second->gone);

    // A telly the scene takes away on its hard landing is not reported broken afterwards.
    events.clear();
    auto tv = things.spawn("tv", {900, 100});
    things.onEvent = [&](const ThingEvent& e) {
        events.push_back(e);
        if (e.kind == K::landedHard) things.remove(e.thing, false);
    };
    landAt(tv, -1500);
    EXPECT_EQ(kinds(), std::vector<K>{K::landedHard});

    // Two bombs going off together: each explodes once, and a telly between them breaks once.
    events.clear();
    things.onEvent = [&](const ThingEvent& e) { events.push_back(e); };
    auto b1 = rest("bomb", 1000);
    auto telly = rest("tv", 1050);
    auto b2 = rest("bomb", 1100);
    b1->fuse = b2->fuse = now;
    step();
    EXPECT_EQ(kinds(), (std::vector<K>{K::broke, K::exploded, K::exploded}));
    EXPECT_TRUE(telly->gone && b1->gone && b2->gone);
    (void)telly;
}
