#pragma once

#include "world/Critter.h"

#include <functional>

class World;

// A simple walker on the floors: Baz, or a guest from another computer. It enters from a screen edge,
// idles, wanders, hops when the floor height changes under it, can be grabbed and thrown, and leaves
// through an exit x. The owner calls update() once a frame and sets the fields directly.
class Rival {
public:
    enum class Mode { idle, walk, air, grabbed, leaving };

    Rival(kit::Scene& scene, const World& world, bool fromLeft);
    // A walker with another look (a guest dressed and coloured by its owner's machine).
    Rival(kit::Scene& scene, const World& world, bool fromLeft, const PixelLook& look);

    Critter actor;
    Mode mode = Mode::walk;
    bool gone = false;
    bool thrown = false;
    std::function<void()> onLanded;
    double timer = 1;
    bool resumeLeaving = false;
    double target = 0;
    double exitX = 0;
    Face face = Face::angry;

    void update(double dt, double now, const World& world, QPointF cursor, bool holdStill);

private:
    static double floorAt(const World& world, QPointF p);
};
