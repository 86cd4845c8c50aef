#pragma once

#include "kit/Scene.h"
#include "world/Thing.h"
#include "world/ThingEvent.h"
#include "world/World.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Every toy, food and furniture on screen: making and removing them, finding them, their physics, and
// keeping the lasting ones across restarts in the settings store (in global coordinates, so they stay
// put when the display layout shifts the scene's origin).
class ThingWorld {
public:
    ThingWorld(kit::Scene& scene, World& world);
    ThingWorld(const ThingWorld&) = delete;
    ThingWorld& operator=(const ThingWorld&) = delete;

    kit::Scene& scene;
    World& world;
    std::vector<Thing::Ptr> all; // in creation order
    std::function<void(const ThingEvent&)> onEvent;
    double windAccum = 0; // seconds since the last fan gust

    // A thing whose bottom centre is at `at` (scene points). An unknown key gives a biscuit drawn with
    // that key's sprite.
    Thing::Ptr spawn(const QString& key, QPointF at, QPointF vel = {});
    // Removing twice does nothing. A cannon taken away lets its shot out.
    void remove(const Thing::Ptr& t, bool poof);
    Thing::Ptr first(const QString& key) const;
    // The thing under the pointer; the smallest wins, so a coin on the bed is found before the bed.
    Thing::Ptr hit(QPointF p) const;
    // Carries things resting on window ledges along with their windows.
    void followWindows();
    // Lets go of things resting on a floor, so each settles on the floor under it as it is now (a panel
    // came, went or moved).
    void resettle();

    // At most this many saved things are put back; the newest win.
    static constexpr int maxLoaded = 150;

    void save() const;
    // Puts the saved things back, the newest maxLoaded of them; more are dropped with one log line.
    void load();
    // The plant's picture for the number of times it was watered.
    static QString plantSprite();

    // One frame of physics; `now` is scene time.
    void step(double dt, double now);
    // The summed horizontal push of every fan at p, +x to the right.
    double wind(QPointF p) const;
    std::optional<QPointF> portalExit(QPointF p) const;
    // An empty, ready cannon whose mouth is at p.
    Thing::Ptr cannon(QPointF p) const;
    void explode(QPointF p);
    // The trampoline's squash, also for the creature bouncing on one.
    void squish(const Thing::Ptr& t);

private:
    void streak(const Thing& fan);
    void report(const ThingEvent& event);
    void smash(const Thing::Ptr& t); // reports the break, then removes with a poof
    void release(Thing& cannon);
    void stepOne(const Thing::Ptr& t, double dt, double now, bool fanTick);
    // Lands a falling thing on `s`; false when the thing is gone afterwards.
    bool land(const Thing::Ptr& t, const Surface& s, double dt);
    void push(const Thing::Ptr& t, double now);
    void placeLoaded(const QString& key, double x, std::optional<double> y, double facing);

    static double windOf(const std::vector<Thing::Ptr>& things, QPointF p);

    std::vector<Thing::Ptr> walk_; // the step's snapshot of `all`, kept to reuse its storage
    std::vector<Thing::Ptr> fans_; // the fans not held, as the step began
    int stepping_ = 0;
};
