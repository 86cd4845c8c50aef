// Steps 200 toys, food and furniture on a world of three displays with window ledges and prints the
// cost of one physics step in microseconds: everything moving (tossed up again as it settles), and
// everything at rest.
#include "kit/Scene.h"
#include "services/Random.h"
#include "services/Sound.h"
#include "world/ThingWorld.h"
#include "world/World.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int count = 200;
constexpr int frames = 2000;
constexpr double dt = 1.0 / 60;

struct Bench {
    kit::Scene::Ptr scene = kit::Scene::make(QSizeF(6400, 1440));
    World world;
    ThingWorld things{*scene, world};

    Bench() {
        world.setScreens({{QRectF(0, 0, 1920, 1080), 40},
                          {QRectF(1920, 0, 2560, 1440), 0},
                          {QRectF(4480, 0, 1920, 1080), 40}});
        for (int i = 0; i < 12; ++i) {
            const double x = 100 + i * 520;
            world.platforms.push_back({300.0 + (i % 4) * 150, x, x + 400, 100 + i, x, QStringLiteral("App")});
        }
        // Mostly light things, with a few fans, trampolines and a portal pair among them.
        const QStringList mix = {"ball",     "biscuit", "duck",       "coin", "fruit", "parcel",
                                 "present",  "poo",     "ball",       "duck", "coin",  "biscuit",
                                 "snowball", "fan",     "trampoline", "tv"};
        Random& random = Random::shared();
        for (int i = 0; i < count - 2; ++i) {
            const QString key = mix[i % mix.size()];
            const QPointF at(random.uniform(40, 6360), random.uniform(60, 900));
            auto t = things.spawn(key, at, {random.uniform(-300, 300), random.uniform(-100, 400)});
            if (key == "fan") t->face(random.chance(0.5) ? 1 : -1);
        }
        things.spawn("portal_a", {900, 500})->resting = true;
        things.spawn("portal_b", {5200, 700})->resting = true;
    }

    void toss() {
        Random& random = Random::shared();
        for (const auto& t : things.all)
            if (t->resting && t->kind.mass > 0 && t->kind.mass < 1.5) {
                t->resting = false;
                t->riding.reset();
                t->vel = {random.uniform(-400, 400), random.uniform(300, 900)};
            }
    }
};

double measure(Bench& bench, bool moving) {
    QElapsedTimer clock;
    std::vector<qint64> spent;
    double now = 100;
    for (int i = 0; i < frames; ++i) {
        if (moving) bench.toss();
        now += dt;
        clock.start();
        bench.things.step(dt, now);
        spent.push_back(clock.nsecsElapsed());
        bench.scene->evaluateActions(dt); // lets gusts finish and leave
    }
    std::sort(spent.begin(), spent.end());
    return spent[spent.size() / 2] / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Sound::shared().enabled = false;
    Random::shared().seed(1);

    Bench moving;
    const double busy = measure(moving, true);
    Bench settled;
    for (int i = 0; i < 1200; ++i)
        settled.things.step(dt, 10 + i * dt); // let everything come to rest
    int resting = 0;
    for (const auto& t : settled.things.all)
        resting += t->resting;
    const double still = measure(settled, false);

    std::printf("thing step, %d things on 3 displays (median of %d steps)\n", count, frames);
    std::printf("  moving:  %.1f us\n", busy);
    std::printf("  settled: %.1f us (%d of %zu resting)\n", still, resting, settled.things.all.size());
    return 0;
}
