// A pet who stands or sleeps changes little and slowly: he breathes, blinks, his eyes step after the
// pointer and, asleep, "z"s rise from him. Like the snow and the stars those changes are ambient while he
// is calm, so an overlay resting at ten frames a second keeps resting and draws them at that rate
// instead of waking to thirty. The "z"s rise and fade in the scenery's steps, changing ten times a
// second whether the overlay rests or not.
#include "scene/ZibScene.h"

#include "kit/Action.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double sceneryStep = 0.1; // seconds
// A sleeping "z" shows from the scenery step after it is made, for eight steps, each a little higher and
// fainter: 34 points up and faded out over 0.8 s.
constexpr int zSteps = 8;
constexpr double zRise = 34; // points

} // namespace

double ZibScene::sceneryTime(double born) const {
    return std::max(0.0, std::floor(now / sceneryStep) * sceneryStep - born);
}

bool ZibScene::calm() const {
    // Talking flaps his mouth and arms several times a second, and drunk he sways: those want every frame.
    return me && resting() && me->rig->talkUntil <= now && now >= drunkUntil;
}

void ZibScene::showCalm() {
    me->rig->ambient = calm();
}

void ZibScene::sleepingZ() {
    const auto z = me->floatText(QStringLiteral("z"), Qt::white);
    z->removeAllActions();
    z->ambient = true;
    z->alpha = 0;
    const QPointF from = z->position;
    const double born = sceneryTime(0); // the step it is made in
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    z->run(kit::Action::sequence({
        // Steps are counted on the scene clock; the action outlasts the last one by a step.
        kit::Action::custom((zSteps + 2) * sceneryStep,
                            [self, from, born](kit::Node& node, double) {
                                const auto scene = self.lock();
                                const long step =
                                    scene ? std::lround(scene->sceneryTime(born) / sceneryStep) : zSteps + 1;
                                const bool shown = step >= 1 && step <= zSteps;
                                const double done = std::clamp(double(step - 1) / zSteps, 0.0, 1.0);
                                node.position = from + QPointF(0, zRise * done);
                                node.alpha = shown ? 1 - done : 0;
                            }),
        kit::Action::removeFromParent(),
    }));
}
