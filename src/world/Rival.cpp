#include "world/Rival.h"

#include "services/Random.h"
#include "world/World.h"

#include <cmath>

Rival::Rival(kit::Scene& scene, const World& world, bool fromLeft)
    : Rival(scene, world, fromLeft, PixelLook::rival()) {}

Rival::Rival(kit::Scene& scene, const World& world, bool fromLeft, const PixelLook& look)
    : actor(look, scene, 10) {
    actor.rig->setScale(1);
    actor.headroom = 108;
    actor.world = &world;
    const double width = world.size.width();
    const auto display = world.screen(fromLeft ? QPointF(0, 0) : QPointF(width, 0));
    actor.pos = {fromLeft ? -40 : width + 40, display ? display->floor : world.floorY};
    const double in = Random::shared().uniform(140, 420);
    target = fromLeft ? in : width - in;
    exitX = fromLeft ? -70 : width + 70;
}

double Rival::floorAt(const World& world, QPointF p) {
    const auto display = world.screen(p);
    return display ? display->floor : world.floorY;
}

void Rival::update(double dt, double now, const World& world, QPointF cursor, bool holdStill) {
    actor.world = &world; // bounded by the world as it is now, not by the scene at launch
    auto& rig = *actor.rig;
    switch (mode) {
    case Mode::idle:
        rig.rest(now);
        timer -= dt;
        if (timer <= 0 && !holdStill) {
            target = Random::shared().uniform(60, std::max(61.0, world.size.width() - 60));
            mode = Mode::walk;
        }
        break;
    case Mode::walk:
    case Mode::leaving: {
        const double d = target > actor.pos.x() ? 1 : -1;
        const double speed = mode == Mode::leaving ? 210 : 105;
        rig.facing = d;
        actor.pos.rx() += speed * d * dt;
        rig.stride(speed, dt);
        const double diff = floorAt(world, actor.pos) - actor.pos.y();
        if (std::abs(diff) > 3) {
            // The floor changed height under it (another display): hop up 40 above it, or drop.
            resumeLeaving = mode == Mode::leaving;
            actor.vel = {d * 130, diff >= 0 ? std::sqrt((40 + diff) * 3600) : 0};
            actor.spin = 0;
            thrown = false;
            mode = Mode::air;
        } else if (d * (target - actor.pos.x()) <= 0) {
            actor.pos.setX(target);
            if (mode == Mode::leaving) {
                gone = true;
            } else {
                mode = Mode::idle;
                timer = Random::shared().uniform(1.5, 4.0);
            }
        }
        break;
    }
    case Mode::air:
        if (actor.fly(dt, world, false)) {
            if (thrown && actor.vel.y() < -350) {
                actor.vel = {actor.vel.x() * 0.6, actor.vel.y() * -0.4};
                actor.spin *= 0.5;
            } else {
                rig.zRotation = 0;
                rig.landSquash();
                actor.vel = {0, 0};
                mode = resumeLeaving ? Mode::leaving : Mode::idle;
                resumeLeaving = false;
                timer = 1.5;
                const bool wasThrown = thrown;
                thrown = false;
                if (wasThrown && onLanded) onLanded();
            }
        }
        break;
    case Mode::grabbed:
        rig.zRotation = std::sin(18 * now) * 0.15;
        rig.dangle(now);
        break;
    }

    const bool flailing = mode == Mode::air || mode == Mode::grabbed;
    const QPointF gaze(cursor.x() - actor.pos.x(), cursor.y() - (actor.pos.y() + 40));
    const ArmPose arms = flailing ? ArmPose::flail : mode == Mode::idle ? ArmPose::rest : ArmPose::swing;
    rig.pose(now, gaze, flailing ? Face::scared : face, arms);
    actor.sync(floorAt(world, actor.pos), flailing);
}
