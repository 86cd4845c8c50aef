#include "world/ThingWorld.h"

#include "gfx/SpriteBook.h"
#include "services/Random.h"
#include "services/Sound.h"

#include <QLatin1String>
#include <algorithm>
#include <cmath>

namespace {

const QLatin1String fanKey("fan");
const QLatin1String cannonKey("cannon");
const QLatin1String trampolineKey("trampoline");
const QLatin1String portalAKey("portal_a");
const QLatin1String portalBKey("portal_b");

constexpr double gravity = 1800;
constexpr double fanReach = 360;
constexpr double fanForce = 1000;
constexpr double blastReach = 340;
constexpr double blastBreaks = 170;
constexpr double muzzleClear = 0.15; // seconds a shot needs to clear even a tall thing's overlap

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

// Eases the node's height alone to `target`, leaving its mirroring to whoever sets it.
kit::Action scaleHeightTo(double target, double duration) {
    auto from = std::make_shared<std::optional<double>>();
    return kit::Action::custom(duration, [=](kit::Node& node, double elapsed) {
        if (!*from) *from = node.yScale;
        const double f = duration > 0 ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
        node.yScale = **from + (target - **from) * f;
    });
}

} // namespace

double ThingWorld::wind(QPointF p) const {
    return windOf(all, p);
}

double ThingWorld::windOf(const std::vector<Thing::Ptr>& things, QPointF p) {
    double force = 0;
    for (const auto& fan : things) {
        if (fan->kind.key != fanKey || fan->held) continue;
        const double d = (p.x() - fan->node->position.x()) * fan->facing;
        if (d > 10 && d < fanReach && std::abs(p.y() - fan->centre().y()) < 75)
            force += (1 - d / fanReach) * fanForce * fan->facing;
    }
    return force;
}

std::optional<QPointF> ThingWorld::portalExit(QPointF p) const {
    // Asked every frame, mostly with no portal out: one pass, no key made.
    const Thing* a = nullptr;
    const Thing* b = nullptr;
    for (const auto& t : all) {
        if (!a && t->kind.key == portalAKey) a = t.get();
        if (!b && t->kind.key == portalBKey) b = t.get();
    }
    if (!a || !b || a->held || b->held) return std::nullopt;
    if (length(p - a->centre()) < 24) return b->centre();
    if (length(p - b->centre()) < 24) return a->centre();
    return std::nullopt;
}

Thing::Ptr ThingWorld::cannon(QPointF p) const {
    for (const auto& c : all)
        if (c->kind.key == cannonKey && !c->held && !c->loaded && !c->holdsCritter && !c->fireAt &&
            length(c->mouth() - p) < 26)
            return c;
    return nullptr;
}

void ThingWorld::report(const ThingEvent& event) {
    if (onEvent) onEvent(event);
}

void ThingWorld::smash(const Thing::Ptr& t) {
    if (t->gone) return;
    report(ThingEvent::broke(t));
    remove(t, true);
}

void ThingWorld::explode(QPointF p) {
    // Breaking removes things from `all` and the scene may react to each break: walk a copy.
    const std::vector<Thing::Ptr> list = all;
    for (const auto& t : list) {
        if (t->gone || t->held || !(t->kind.mass > 0)) continue;
        QPointF offset(t->node->position.x() - p.x(), t->centre().y() - p.y());
        double r = length(offset);
        if (r < 1) {
            if (t->kind.breakable) {
                smash(t);
                continue;
            }
            r = 1;
        }
        if (r >= blastReach) continue;
        if (r < blastBreaks && t->kind.breakable) {
            smash(t);
            continue;
        }
        const double impulse = (1 - r / blastReach) * 1500 / std::max(std::sqrt(t->kind.mass), 0.6);
        t->vel += QPointF(impulse * offset.x() / r, impulse * 0.5 + impulse * offset.y() / r);
        t->resting = false;
        t->riding.reset();
    }
    report(ThingEvent::exploded(p));
}

void ThingWorld::streak(const Thing& fan) {
    auto gust = kit::SpriteNode::make(SpriteBook::shared().texture(QStringLiteral("wind")));
    gust->setScale(3);
    gust->alpha = 0.7;
    gust->zPosition = 4;
    gust->position = {fan.node->position.x() + fan.facing * 20,
                      fan.centre().y() + Random::shared().uniform(-40, 40)};
    scene.addChild(gust);
    gust->run(kit::Action::sequence({
        kit::Action::group({kit::Action::moveBy(fan.facing * 300, 0, 0.5), kit::Action::fadeOut(0.5)}),
        kit::Action::removeFromParent(),
    }));
}

void ThingWorld::squish(const Thing::Ptr& t) {
    if (!t) return;
    t->node->removeAllActions();
    t->node->run(kit::Action::sequence({
        scaleHeightTo(0.6 * t->kind.scale, 0.05),
        scaleHeightTo(t->kind.scale, 0.12),
    }));
}

void ThingWorld::step(double dt, double now) {
    windAccum += dt;
    const bool fanTick = windAccum > 0.12;
    if (fanTick) windAccum = 0;
    if (all.empty()) return;

    // The list as it stood when the step began. Things removed on the way (broken, blown up, or taken
    // by the scene in answer to an event) are passed over, so none is reported twice.
    std::vector<Thing::Ptr> local;
    std::vector<Thing::Ptr>& list = stepping_ == 0 ? walk_ : local;
    list.assign(all.begin(), all.end());
    // Things at rest only ask the fans, so many of them cost one look each rather than one per thing.
    fans_.clear();
    for (const auto& t : all)
        if (t->kind.key == fanKey && !t->held) fans_.push_back(t);
    ++stepping_;
    for (const auto& t : list)
        if (!t->gone) stepOne(t, dt, now, fanTick);
    --stepping_;
    list.clear();
}

void ThingWorld::stepOne(const Thing::Ptr& t, double dt, double now, bool fanTick) {
    if (t->held) return;
    if (t->expires && now > *t->expires) {
        remove(t, true);
        return;
    }
    if (t->fuse && now > *t->fuse) {
        const QPointF c = t->centre();
        remove(t, false);
        explode(c);
        return;
    }

    if (t->kind.key == fanKey) {
        if (fanTick && t->resting) streak(*t);
    } else if (t->kind.key == cannonKey && t->fireAt && now > *t->fireAt) {
        t->fireAt.reset();
        if (const Thing::Ptr shot = std::move(t->loaded)) {
            t->loaded = nullptr;
            if (!shot->gone) {
                shot->held = false;
                shot->node->hidden = false;
                shot->setCentre(t->mouth());
                shot->vel = {t->facing * 880, 1230};
                shot->resting = false;
                shot->quietUntil = now + 0.5;
                // Leaving the muzzle it still overlaps the barrel; without this it would shove the
                // cannon and bounce back off it.
                shot->bumpQuiet = now + muzzleClear;
            }
        }
        report(ThingEvent::fired(t));
        if (t->gone || t->held) return;
    }

    const double m = t->kind.mass;
    if (m <= 0) return;

    if (t->resting) {
        if (t->riding && !world.hold(t->riding->id, t->node->position.x())) {
            t->resting = false; // its window closed or moved away from under it
            t->riding.reset();
        } else if (m >= 1.5) {
            return;
        } else if (!fans_.empty() && std::abs(windOf(fans_, {t->node->position.x(), t->centre().y()})) > 60) {
            t->resting = false;
        } else {
            return;
        }
    }

    // Motion.
    const double W = world.size.width();
    const double H = world.size.height();
    const double b0 = t->bottom();
    t->vel.ry() -= gravity * dt;
    t->vel.rx() += wind({t->node->position.x(), t->centre().y()}) * dt / std::max(m, 0.4);
    double x = t->node->position.x() + t->vel.x() * dt;
    if (x < t->width / 2) {
        x = t->width / 2;
        t->vel.rx() = std::abs(t->vel.x()) * 0.6;
    }
    if (x > W - t->width / 2) {
        x = W - t->width / 2;
        t->vel.rx() = -std::abs(t->vel.x()) * 0.6;
    }
    double b1 = b0 + t->vel.y() * dt;
    if (b1 > H - 30 - t->height) {
        b1 = H - 30 - t->height;
        t->vel.ry() = -std::abs(t->vel.y()) * 0.5;
    }
    t->node->position = {x, b1 + (t->kind.round ? t->height / 2 : 0)};
    if (t->kind.round && t->width > 0) t->node->zRotation += t->vel.x() * dt / (-t->width / 2);

    // Portals and cannons.
    if (now > t->quietUntil) {
        if (const auto exit = portalExit(t->centre())) {
            t->setCentre(*exit);
            t->quietUntil = now + 0.9;
            return;
        }
        if (const Thing::Ptr c = cannon(t->centre()); c && c != t && m < 10) {
            c->loaded = t;
            c->fireAt = now + 0.7;
            t->held = true;
            t->node->hidden = true;
            return;
        }
    }

    // Landing.
    if (t->vel.y() <= 0) {
        const Surface* ledge = nullptr;
        for (const Surface& s : world.platforms) {
            if (!s.id || !(b0 + 0.5 > s.y && s.y >= b1) || x < s.minX || x > s.maxX) continue;
            if (!ledge || s.y > ledge->y) ledge = &s;
        }
        std::optional<Surface> surface;
        if (ledge) {
            surface = *ledge;
        } else {
            const auto display = world.screen({x, b0 + 0.5});
            const double floor = display ? display->floor : world.floorY;
            if (floor >= b1) surface = world.floorSurface(floor);
        }
        if (surface) {
            const bool landed = land(t, *surface, dt);
            if (!landed) return; // broke, or taken away by the scene
        }
    }

    push(t, now);
}

bool ThingWorld::land(const Thing::Ptr& t, const Surface& s, double dt) {
    const double x = t->node->position.x();
    t->setBottom(s.y);
    const double impact = t->vel.y();

    Thing::Ptr tramp;
    for (const auto& o : all)
        if (o->kind.key == trampolineKey && o->resting && std::abs(o->bottom() - s.y) < 6 &&
            std::abs(x - o->node->position.x()) < o->width / 2) {
            tramp = o;
            break;
        }
    if (tramp && tramp != t && impact < -200) {
        t->vel.ry() = -0.86 * impact;
        t->vel.rx() += Random::shared().uniform(-70, 70);
        squish(tramp);
        return true;
    }

    if (impact < -150 && t->kind.bounce > 0.05) {
        if (t->kind.breakable && impact < -1000) {
            smash(t);
            return false;
        }
        t->vel.ry() = -impact * t->kind.bounce;
        if (t->kind.key == QLatin1String("duck")) Sound::shared().play(QStringLiteral("quack"));
        t->vel.rx() *= 0.82;
        return true;
    }

    if (impact < -700) {
        report(ThingEvent::landedHard(t));
        if (t->gone) return false;
    }
    if (t->kind.breakable && impact < -1000) {
        smash(t);
        return false;
    }
    t->vel.ry() = 0;
    t->vel.rx() *= std::max(0.0, 1 - 6 * dt);
    if (std::abs(t->vel.x()) < 14) {
        t->vel = {};
        t->resting = true;
        if (s.id)
            t->riding = Thing::Ride{*s.id, s.originX};
        else
            t->riding.reset();
    }
    return true;
}

void ThingWorld::push(const Thing::Ptr& t, double now) {
    const double speed = length(t->vel);
    if (!(speed > 130) || !(now > t->bumpQuiet)) return;
    Thing::Ptr other;
    for (const auto& o : all)
        if (o != t && !o->held && o->kind.mass > 0 && !o->gone && t->overlaps(*o)) {
            other = o;
            break;
        }
    if (!other) return;
    const double m = t->kind.mass;
    if (other->kind.breakable && speed * m > 500) {
        smash(other);
    } else {
        const double k = m / (m + other->kind.mass);
        other->vel.rx() += t->vel.x() * k * 1.3;
        other->vel.ry() += k * (std::abs(t->vel.x()) * 0.4 + std::max(t->vel.y(), 0.0));
        if (length(other->vel) > 40) {
            other->resting = false;
            other->riding.reset();
        }
    }
    t->vel.rx() *= -0.3;
    t->bumpQuiet = now + 0.25;
}
