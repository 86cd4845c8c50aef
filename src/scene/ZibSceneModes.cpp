// The steps of the modes that belong to no single topic: chasing and stealing the pointer, squatting,
// being knocked out and dancing.
#include "scene/ZibScene.h"

#include "desk/Desktop.h"
#include "desk/InputCounters.h"
#include "kit/Action.h"
#include "services/Achievements.h"
#include "services/Random.h"

#include <cmath>

// A button counts as down while the frame's pointer look saw one held anywhere on the desktop, while a
// press of ours is held, or when the system counted a click during this frame (a click too short for
// any pointer look to see).
void ZibScene::watchClicks() {
    auto& counters = desk::InputCounters::shared();
    const quint32 clicks = counters.clickCount(desk::InputCounters::Button::left) +
                           counters.clickCount(desk::InputCounters::Button::right);
    modes.clicked = modes.clicksSeen && *modes.clicksSeen != clicks;
    modes.clicksSeen = clicks;
}

bool ZibScene::mouseButtonDown() const {
    return desk::Desktop::shared().pointerButtonDown() || pointer.pressing || modes.clicked;
}

void ZibScene::chaseStep(double dt) {
    auto& rig = *me->rig;
    const double dx = cursor.x() - me->pos.x();
    rig.facing = dx >= 0 ? 1 : -1;
    me->pos.rx() += rig.facing * 280 * dt;
    rig.stride(280, dt);
    timer -= dt;
    if (std::abs(dx) >= 18) {
        if (timer <= 0) {
            say(QStringLiteral("Fine. Keep it."), false);
            mode = Mode::idle;
            timer = 1;
        }
        return;
    }
    const bool pressed = mouseButtonDown();
    if (mischief && std::abs(cursor.y() - (me->pos.y() + 50)) < 150 && modes.lastSteal.over(now, 600) &&
        !pressed) {
        modes.lastSteal = now;
        modes.stealDir = world.size.width() / 2 > me->pos.x() ? 1 : -1;
        mode = Mode::steal;
        timer = 1.4;
        speech.lastSay = now;
        speak(*me, QStringLiteral("MINE!"));
        return;
    }
    say(QStringLiteral("Got you."), false);
    mode = Mode::idle;
    timer = 1.5;
}

void ZibScene::stealStep(double dt) {
    auto& rig = *me->rig;
    timer -= dt;
    rig.facing = modes.stealDir >= 0 ? 1 : -1;
    me->pos.rx() += modes.stealDir * 430 * dt;
    rig.stride(430, dt);
    // Turn back at either end of the desktop (once, not every frame spent beyond it).
    if (me->pos.x() < 40)
        modes.stealDir = 1;
    else if (me->pos.x() > world.size.width() - 40)
        modes.stealDir = -1;
    warpCursor({me->pos.x() + modes.stealDir * 4, me->pos.y() + rig.yScale * 82});
    const bool pressed = mouseButtonDown();
    if (timer > 0 && !pressed) return;
    mode = Mode::idle;
    timer = 2;
    auto& d = memory->data;
    d.boredom = std::clamp(d.boredom - 15, 0.0, 100.0);
    memory->record(QStringLiteral("stolen"));
    Achievements::shared().unlock(QStringLiteral("thief"));
    remark(QStringLiteral("You just snatched their mouse pointer and ran off with it for a laugh."),
           QStringLiteral("Mine now."), true);
}

// True when the squat ended and he walked off (the frame then skips the support check).
bool ZibScene::squatStep(double dt) {
    timer -= dt;
    if (timer > 0) return false;
    me->rig->squash->run(kit::Action::scaleXY(1, 1, 0.1));
    if (auto poo = things->spawn(QStringLiteral("poo"), me->pos)) poo->expires = now + 120;
    if (locomotion.riding)
        say("On your " + locomotion.riding->owner + " window. You're welcome.", false);
    else
        say(QStringLiteral("Yeah. I did that."), false);
    walk(Random::shared().chance(0.5) ? me->pos.x() - 90 : me->pos.x() + 90, 70);
    checkSupport();
    return true;
}

void ZibScene::koStep(double dt) {
    timer -= dt;
    if (timer > 0) return;
    auto& rig = *me->rig;
    rig.zRotation = 0;
    me->lying = false;
    rig.squash->run(kit::Action::scaleXY(1, 1, 0.15));
    mode = Mode::idle;
    timer = 1.5;
    if (reactions.koEvent) {
        const Remark pending = *reactions.koEvent;
        reactions.koEvent.reset();
        remark(pending.situation, pending.fallback, true);
    }
}

void ZibScene::danceStep(double dt) {
    auto& rig = *me->rig;
    rig.bop(now);
    rig.facing = qint64(std::floor(now * 2)) % 2 == 0 ? 1 : -1;
    timer -= dt;
    if (timer > 0) return;
    mode = Mode::idle;
    timer = 1;
}
