// A pet who stands, sleeps or sits at a hobby changes little and slowly: he breathes, blinks, his eyes
// step after the pointer, and "z"s or the hobby's noises rise from him. Like the snow and the stars
// those changes are ambient while he is calm, so an overlay resting at ten frames a second keeps resting and
// draws them at that rate instead of waking to thirty. The words rise and fade in the scenery's steps,
// changing ten times a second whether the overlay rests or not. Between those changes the scene says how
// long its picture stays as it is (stillFor), so the overlay can sleep until the next one.
#include "scene/ZibScene.h"

#include "scene/FloatInSteps.h"

#include "kit/Action.h"
#include "world/ThingWorld.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double sceneryStep = 0.1; // seconds
// A floating word shows from the scenery step after it is made, for eight steps, each a little higher
// and fainter: 34 points up and faded out over 0.8 s, as Critter::floatText floats it smoothly.
constexpr int floatSteps = 8;
constexpr double floatRise = 34; // points

} // namespace

double ZibScene::sceneryTime(double born) const {
    return std::max(0.0, std::floor(now / sceneryStep) * sceneryStep - born);
}

bool ZibScene::calm() const {
    // Talking flaps his mouth and arms several times a second, and drunk he sways: those want every frame.
    return me && resting() && me->rig->talkUntil <= now && now >= drunkUntil;
}

double ZibScene::stillFor() const {
    if (!calm() || !things || !things->all.empty() || !extras.visitors.empty() || baz_.rival() ||
        extras.night || festive())
        return 0;
    // A hand on its way to him (or to his hobby) has this far to go before it matters.
    constexpr double reach = 240; // points
    if (std::hypot(cursor.x() - me->pos.x(), cursor.y() - (me->pos.y() + 30)) < reach) return 0;

    const PixelRig& rig = *me->rig;
    double until = PixelRig::untilBreathChanges(now);
    if (mode != Mode::sleep) { // asleep his eyes are shut: a blink changes nothing
        until = std::min(until, rig.nextBlink - now);
        if (rig.blinkUntil > now) until = std::min(until, rig.blinkUntil - now);
    }
    // A floating word made `since` ago shows from the scenery step after the one it was made in, moves on
    // each step while it shows and is hidden on the step after its last; the next one, made `every`
    // seconds after it, changes nothing before its own first step. Counted a hair towards the later
    // hiding and the earlier next word, so that no step is ever promised away.
    const double step = std::floor(now / sceneryStep);
    auto stepAfter = [](double t) { return (std::floor(t / sceneryStep) + 1) * sceneryStep; };
    auto words = [&](double since, double every) {
        const double hidden = stepAfter(now - since + 1e-6) + floatSteps * sceneryStep;
        if (step * sceneryStep < hidden - sceneryStep / 2)
            until = std::min(until, (step + 1) * sceneryStep - now);
        until = std::min(until, stepAfter(now + every - since - 1e-6) - now);
    };
    switch (mode) {
    case Mode::idle:
        until = std::min(until, timer);
        break;
    case Mode::sleep:
        words(zAccum, 1.2);
        break;
    case Mode::hobby:
        until = std::min(until, timer);
        if (needs.hobby) words(needs.hobbyAccum, 2.6);
        break;
    default:
        return 0;
    }
    return std::max(0.0, until);
}

bool ZibScene::foreseesAll() const {
    // Asleep his eyes are shut: nothing of him follows the pointer.
    return mode == Mode::sleep && stillFor() > 0;
}

void ZibScene::showCalm() {
    me->rig->ambient = calm();
}

void ZibScene::sleepingZ() {
    floatInSteps(*this, me->floatText(QStringLiteral("z"), Qt::white));
}

void floatInSteps(ZibScene& scene, const kit::LabelNode::Ptr& label) {
    label->removeAllActions();
    label->ambient = true;
    label->alpha = 0;
    const QPointF from = label->position;
    const double born = scene.sceneryTime(0); // the step it is made in
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(scene.shared_from_this());
    label->run(kit::Action::sequence({
        // Steps are counted on the scene clock; the action outlasts the last one by a step.
        kit::Action::custom((floatSteps + 2) * sceneryStep,
                            [self, from, born](kit::Node& node, double) {
                                const auto s = self.lock();
                                const long step =
                                    s ? std::lround(s->sceneryTime(born) / sceneryStep) : floatSteps + 1;
                                const bool shown = step >= 1 && step <= floatSteps;
                                const double done = std::clamp(double(step - 1) / floatSteps, 0.0, 1.0);
                                node.position = from + QPointF(0, floatRise * done);
                                node.alpha = shown ? 1 - done : 0;
                            }),
        kit::Action::removeFromParent(),
    }));
}
