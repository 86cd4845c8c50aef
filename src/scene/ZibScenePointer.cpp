// Picking things up with the mouse, dragging them and throwing them.
#include "scene/Lines.h"
#include "scene/ZibScene.h"

#include "services/Random.h"

#include <algorithm>
#include <cmath>

void ZibScene::mouseDown(double seconds) {
    if (!me) return;
    const QPointF p = pointerNow();
    pointer.samples = {{p, seconds}};
    pointer.pressing = true;
    if (grabVisitor(p)) return;
    if (visitClick(p)) return;
    if (bodyHit(*me, p) && mode != Mode::inCannon && mode != Mode::away && !extras.indoors) {
        auto& rig = *me->rig;
        rig.removeAllActions();
        rig.squash->removeAllActions();
        rig.setScale(1);
        rig.squash->setScale(1);
        rig.prop->hidden = true;
        me->lying = false;
        needs.hobby.reset();
        reactions.koPending = false;
        locomotion.onArrive = nullptr;
        locomotion.riding.reset();
        locomotion.pushing = nullptr;
        mode = Mode::grabbed;
        pointer.held = Held::me;
        pointer.grabOffset = me->pos - p;
        speech.lastSay = now;
        speak(*me, Lines::pick(Lines::grabbed, QStringLiteral("grabbed")));
        return;
    }
    if (Rival* baz = baz_.rival(); baz && bodyHit(baz->actor, p)) {
        auto& rival = *baz;
        rival.actor.rig->squash->removeAllActions();
        rival.actor.rig->squash->setScale(1);
        rival.mode = Rival::Mode::grabbed;
        pointer.held = Held::rival;
        pointer.grabOffset = rival.actor.pos - p;
        static const QStringList protests = {QStringLiteral("Get OFF! I don't even live here!"),
                                             QStringLiteral("Hey! I'm a guest!"),
                                             QStringLiteral("Hands off the merchandise!")};
        speak(rival.actor, protests[Random::shared().index(int(protests.size()))]);
        return;
    }
    if (const auto thing = things->hit(p)) {
        thing->resting = false;
        thing->held = true;
        thing->riding.reset();
        thing->vel = {};
        pointer.held = Held::thing;
        pointer.heldThing = thing;
        const QPointF at = thing->node->position;
        pointer.grabOffset = QPointF(at.x(), thing->kind.round ? at.y() - thing->height / 2 : at.y()) - p;
    }
}

void ZibScene::mouseDragged(double seconds) {
    if (!me) return;
    const QPointF p = pointerNow();
    pointer.samples.push_back({p, seconds});
    if (pointer.samples.size() > 5) pointer.samples.erase(pointer.samples.begin());
    if (extras.heldVisitor) {
        extras.heldVisitor->pos = p;
        return;
    }
    if (!pointer.held) return;
    const auto display = world.screen(p);
    const double floor = display ? display->floor : world.floorY;
    const QPointF target(p.x() + pointer.grabOffset.x(), std::max(p.y() + pointer.grabOffset.y(), floor));
    if (*pointer.held == Held::me) me->pos = target;
    if (Rival* rival = baz_.rival(); *pointer.held == Held::rival && rival) rival->actor.pos = target;
    if (*pointer.held == Held::guest && visitHooks.guest) visitHooks.guest->actor.pos = target;
    if (*pointer.held == Held::thing && pointer.heldThing)
        pointer.heldThing->node->position = {target.x(), pointer.heldThing->kind.round
                                                             ? target.y() + pointer.heldThing->height / 2
                                                             : target.y()};
}

QPointF ZibScene::releaseVelocity(double seconds) const {
    if (pointer.samples.empty()) return {};
    const Sample& newest = pointer.samples.back();
    const Sample& oldest = pointer.samples.front();
    if (!(seconds - newest.seconds < 0.1)) return {};
    const QPointF v = (newest.point - oldest.point) / std::max(0.016, newest.seconds - oldest.seconds);
    return {std::clamp(v.x(), -2600.0, 2600.0), std::clamp(v.y(), -2600.0, 2600.0)};
}

void ZibScene::mouseUp(double seconds) {
    pointer.pressing = false;
    if (!me) return;
    if (const auto cat = extras.heldVisitor) {
        extras.heldVisitor.reset();
        cat->state = Visitor::State::leaving;
        cat->speed = 240;
        return;
    }
    const QPointF v = releaseVelocity(seconds);
    if (pointer.held == Held::me) {
        if (std::hypot(v.x(), v.y()) > 700) {
            memory->record(QStringLiteral("thrown"));
            auto& data = memory->data;
            data.boredom = std::clamp(data.boredom - 10, 0.0, 100.0);
        }
        launch(v.x(), v.y(), v.x() / -180);
        locomotion.thrown = true;
        extras.restick = true;
    }
    if (Rival* baz = baz_.rival(); pointer.held == Held::rival && baz) {
        auto& rival = *baz;
        rival.actor.vel = v;
        rival.actor.spin = v.x() / -180;
        rival.thrown = true;
        rival.mode = Rival::Mode::air;
    }
    if (pointer.held == Held::guest && visitHooks.guest) {
        auto& guest = *visitHooks.guest;
        guest.actor.vel = v;
        guest.actor.spin = v.x() / -180;
        guest.thrown = true;
        guest.mode = Rival::Mode::air;
        if (std::hypot(v.x(), v.y()) > 700 && visitHooks.guestEvent)
            visitHooks.guestEvent(QStringLiteral("thrown"));
    }
    if (pointer.held == Held::thing && pointer.heldThing) {
        pointer.heldThing->held = false;
        pointer.heldThing->quietUntil = now + 0.12;
        if (pointer.heldThing->kind.mass == 0)
            pointer.heldThing->resting = true;
        else
            pointer.heldThing->vel = pointer.heldThing->kind.mass > 10 ? v * 0.35 : v;
        things->save();
    }
    pointer.heldThing.reset();
    pointer.held.reset();
}
