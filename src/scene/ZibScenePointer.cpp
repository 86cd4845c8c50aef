// Picking things up with the mouse, dragging them and throwing them.
#include "scene/Lines.h"
#include "scene/ZibScene.h"

#include <algorithm>
#include <cmath>

void ZibScene::mouseDown(double seconds) {
    if (!me) return;
    const QPointF p = pointerNow();
    samples = {{p, seconds}};
    pressing_ = true;
    if (bodyHit(*me, p) && mode != Mode::inCannon && mode != Mode::away) {
        auto& rig = *me->rig;
        rig.removeAllActions();
        rig.squash->removeAllActions();
        rig.setScale(1);
        rig.squash->setScale(1);
        rig.prop->hidden = true;
        me->lying = false;
        hobby.reset();
        koPending = false;
        onArrive = nullptr;
        riding.reset();
        pushing = nullptr;
        mode = Mode::grabbed;
        held = Held::me;
        grabOffset = me->pos - p;
        lastSay = now;
        speak(*me, Lines::pick(Lines::grabbed, QStringLiteral("grabbed")));
        return;
    }
    if (const auto thing = things->hit(p)) {
        thing->resting = false;
        thing->held = true;
        thing->riding.reset();
        thing->vel = {};
        held = Held::thing;
        heldThing = thing;
        const QPointF at = thing->node->position;
        grabOffset = QPointF(at.x(), thing->kind.round ? at.y() - thing->height / 2 : at.y()) - p;
    }
}

void ZibScene::mouseDragged(double seconds) {
    if (!me) return;
    const QPointF p = pointerNow();
    samples.push_back({p, seconds});
    if (samples.size() > 5) samples.erase(samples.begin());
    if (!held) return;
    const auto display = world.screen(p);
    const double floor = display ? display->floor : world.floorY;
    const QPointF target(p.x() + grabOffset.x(), std::max(p.y() + grabOffset.y(), floor));
    if (*held == Held::me) me->pos = target;
    if (*held == Held::thing && heldThing)
        heldThing->node->position = {target.x(),
                                     heldThing->kind.round ? target.y() + heldThing->height / 2 : target.y()};
}

QPointF ZibScene::releaseVelocity(double seconds) const {
    if (samples.empty()) return {};
    const Sample& newest = samples.back();
    const Sample& oldest = samples.front();
    if (!(seconds - newest.seconds < 0.1)) return {};
    const QPointF v = (newest.point - oldest.point) / std::max(0.016, newest.seconds - oldest.seconds);
    return {std::clamp(v.x(), -2600.0, 2600.0), std::clamp(v.y(), -2600.0, 2600.0)};
}

void ZibScene::mouseUp(double seconds) {
    pressing_ = false;
    if (!me) return;
    const QPointF v = releaseVelocity(seconds);
    if (held == Held::me) {
        if (std::hypot(v.x(), v.y()) > 700) {
            memory->record(QStringLiteral("thrown"));
            auto& data = memory->data;
            data.boredom = std::clamp(data.boredom - 10, 0.0, 100.0);
        }
        launch(v.x(), v.y(), v.x() / -180);
        thrown = true;
        extras.restick = true;
    }
    if (held == Held::thing && heldThing) {
        heldThing->held = false;
        heldThing->quietUntil = now + 0.12;
        if (heldThing->kind.mass == 0)
            heldThing->resting = true;
        else
            heldThing->vel = heldThing->kind.mass > 10 ? v * 0.35 : v;
        things->save();
    }
    heldThing.reset();
    held.reset();
}

// His shop menu and the thing menu open from here once they exist.
void ZibScene::rightMouseDown(double seconds) {
    (void)seconds;
}
