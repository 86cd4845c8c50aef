// What the things on screen do to him, and what he makes of their breaks, blasts and shots.
#include "scene/ZibScene.h"

#include "gfx/SpriteBook.h"
#include "kit/Action.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/Sound.h"

#include <cmath>
#include <numbers>

namespace {

// A sprite that swells and fades where something went off.
void burst(ZibScene& scene, const QString& name, QPointF at, double z, double scale, double grow,
           double fade) {
    using kit::Action;
    auto sprite = kit::SpriteNode::make(SpriteBook::shared().texture(name));
    sprite->anchorPoint = {0.5, 0};
    sprite->setScale(3);
    sprite->position = at;
    sprite->zPosition = z;
    scene.addChild(sprite);
    sprite->run(Action::sequence({
        Action::group({Action::scaleTo(scale, grow), Action::fadeOut(fade)}),
        Action::removeFromParent(),
    }));
}

} // namespace

void ZibScene::tickThings(double dt) {
    things->step(dt, now);
    if (mode != Mode::walk) locomotion.pushing = nullptr;

    const bool reachable =
        mode != Mode::grabbed && mode != Mode::ko && mode != Mode::inCannon && mode != Mode::away;
    if (reachable) {
        auto& d = memory->data;
        const QPointF body(me->pos.x(), me->pos.y() + 30);

        // In the air the flight step blows him about instead.
        if (mode != Mode::air && mode != Mode::sleep) me->pos.rx() += things->wind(body) * 0.035 * dt;

        if (now > reactions.portalQuiet) {
            if (const auto exit = things->portalExit(body)) {
                reactions.portalQuiet = now + 1.2;
                me->pos = {exit->x(), exit->y() - 30};
                floatPixel(QStringLiteral("puff"));
                adjust(d.boredom, -4);
                Sound::shared().play(QStringLiteral("portal"));
                auto& stickers = Achievements::shared();
                stickers.unlock(QStringLiteral("portal"));
                if (extras.firedAt.within(now, 4)) stickers.unlock(QStringLiteral("holeInOne"));
                if (mode != Mode::air) {
                    locomotion.thrown = false;
                    launch(me->rig->facing * 140, 0, 0);
                }
            }
        }

        if (mode == Mode::air && locomotion.thrown && extras.firedAt.over(now, 6)) {
            if (const auto cannon = things->cannon({me->pos.x(), me->pos.y() + 30})) {
                me->rig->zRotation = 0;
                climbIn(cannon);
            }
        }

        if (mode != Mode::air && mode != Mode::inCannon && now > reactions.hitQuiet) {
            const QPointF centre(me->pos.x(), me->pos.y() + 30);
            Thing::Ptr hit;
            for (const auto& t : things->all) {
                if (t->held || t->resting || !(std::hypot(t->vel.x(), t->vel.y()) > 420) ||
                    !(now > t->quietUntil))
                    continue;
                const QPointF c = t->centre();
                if (std::hypot(c.x() - centre.x(), c.y() - centre.y()) <
                    std::min(t->width, t->height) / 2 + 26) {
                    hit = t;
                    break;
                }
            }
            // A heavy thing coming down on him is the landed-hard event instead.
            if (hit && !(hit->kind.mass >= 50 && hit->vel.y() < 0)) {
                hit->quietUntil = now + 0.5;
                if (hit->kind.key == QLatin1String("snowball")) {
                    if (hit->gift)
                        locomotion.landingRemark =
                            Remark{QStringLiteral("The snowman you built has just thrown a snowball at you, "
                                                  "all by itself, and knocked you over."),
                                   QStringLiteral("Hey! What the heck?")};
                    things->remove(hit, true);
                }
                if (hit->kind.mass >= 0.35) {
                    reactions.hitQuiet = now + 1;
                    adjust(d.mood, -6, -100, 100);
                    locomotion.thrown = true;
                    launch(hit->vel.x() * 0.5, 380, hit->vel.x() > 0 ? -6 : 6);
                    speech.lastSay = now;
                    speak(*me, QStringLiteral("Ow."));
                    Sound::shared().play(QStringLiteral("hurt"));
                }
                hit->vel.setX(hit->vel.x() * -0.4);
            }
        }
    }

    reactions.fruitAccum += dt;
    if (reactions.fruitAccum > 900) {
        reactions.fruitAccum = 0;
        const auto plant = things->first(QStringLiteral("plant"));
        int fruit = 0;
        for (const auto& t : things->all)
            if (t->kind.key == QLatin1String("fruit")) ++fruit;
        if (plant && Settings::waterings.value() >= 6 && fruit < 2) {
            const double side = Random::shared().chance(0.5) ? -26 : 26;
            things->spawn(QStringLiteral("fruit"),
                          {plant->node->position.x() + side, plant->bottom() + plant->height});
        }
    }
}

void ZibScene::thingEvent(const ThingEvent& event) {
    using kit::Action;
    auto& random = Random::shared();
    auto& stickers = Achievements::shared();
    auto& d = memory->data;
    switch (event.kind) {
    case ThingEvent::Kind::broke: {
        const Thing::Ptr t = event.thing;
        if (!t) return;
        const QPointF c = t->centre();
        for (int i = 0; i < 10; ++i) {
            const double level = random.uniform(0.5, 0.95);
            auto shard = kit::SpriteNode::make(QColor::fromRgbF(level, level, level), QSizeF(4, 4));
            shard->position = c;
            shard->zPosition = 30;
            addChild(shard);
            shard->run(Action::sequence({
                Action::group({Action::moveBy(random.uniform(-70, 70), random.uniform(10, 90), 0.4),
                               Action::fadeOut(0.45)}),
                Action::removeFromParent(),
            }));
        }
        Sound::shared().play(QStringLiteral("break"));
        if (t->kind.key == QLatin1String("tv")) stickers.unlock(QStringLiteral("smash"));
        if (t->kind.key == QLatin1String("plant")) Settings::waterings.set(0);
        if (t->kind.keeps) {
            adjust(d.mood, -15, -100, 100);
            // The store reports a break before it takes the thing away; take it first so the save
            // below does not keep the broken thing for the next launch.
            things->remove(t, true);
            things->save();
            if (reactions.lastBreakRemark.over(now, 8)) {
                reactions.lastBreakRemark = now;
                remark("Your " + t->kind.name + " just got smashed to pieces.", "My " + t->kind.name + "!",
                       true);
            }
        }
        break;
    }
    case ThingEvent::Kind::exploded: {
        const QPointF p = event.at;
        Sound::shared().play(QStringLiteral("boom"));
        burst(*this, QStringLiteral("boom"), p, 45, 14, 0.35, 0.4);
        if (auto* rival = baz_.rival();
            rival && std::abs(rival->actor.pos.x() - p.x()) < 280 &&
            (rival->mode == Rival::Mode::idle || rival->mode == Rival::Mode::walk)) {
            const double dir = p.x() <= rival->actor.pos.x() ? 1 : -1;
            rival->actor.vel = {900 * dir, 1000};
            rival->actor.spin = -10 * dir;
            rival->thrown = true;
            rival->mode = Rival::Mode::air;
        }
        if (mode == Mode::away || mode == Mode::inCannon) return;
        if (!(std::hypot(me->pos.x() - p.x(), me->pos.y() + 30 - p.y()) < 280)) return;
        adjust(d.mood, -30, -100, 100);
        memory->record(QStringLiteral("bomb"));
        const double dir = me->pos.x() >= p.x() ? 1 : -1;
        stickers.unlock(QStringLiteral("bomb1"));
        if (stickers.bump(QStringLiteral("bombs"), 1) > 9) stickers.unlock(QStringLiteral("bomb10"));
        sootUntil = now + 30;
        // Blown out of the user's hand, but whatever else the user holds stays held.
        if (pointer.held == Held::me) pointer.held.reset();
        launch(1100 * dir, 1250, -12 * dir);
        locomotion.thrown = true;
        reactions.koPending = true;
        if (ownsHat && hatOn) {
            ownsHat = hatOn = false;
            Settings::ownsHat.set(false);
            Settings::hatOn.set(false);
            updateHat();
            reactions.koEvent = Remark{
                QStringLiteral("They just blew you up with a bomb. You are covered in soot and your party "
                               "hat was burnt to nothing."),
                QStringLiteral("My hat. You burnt my hat.")};
        } else {
            reactions.koEvent =
                Remark{QStringLiteral("They just blew you up with a bomb. You are covered in soot."),
                       QStringLiteral("I'm on fire. I'm actually on fire.")};
        }
        break;
    }
    case ThingEvent::Kind::fired: {
        const Thing::Ptr cannon = event.thing;
        if (!cannon) return;
        const QPointF mouth = cannon->mouth();
        burst(*this, QStringLiteral("puff"), mouth, 30, 9, 0.4, 0.45);
        Sound::shared().play(QStringLiteral("cannon"));
        if (!cannon->holdsCritter) return;
        cannon->holdsCritter = false;
        me->rig->hidden = false;
        me->shadow->hidden = false;
        me->pos = {mouth.x(), mouth.y() - 20};
        adjust(d.boredom, -25);
        reactions.portalQuiet = now + 0.3;
        locomotion.landingRemark =
            Remark{QStringLiteral("You just got fired out of your cannon, right across the screen."),
                   QStringLiteral("Again.")};
        extras.firedAt = now;
        stickers.unlock(QStringLiteral("cannonball"));
        launch(950 * cannon->facing, 1200, -8 * cannon->facing);
        locomotion.thrown = true;
        break;
    }
    case ThingEvent::Kind::landedHard: {
        const Thing::Ptr t = event.thing;
        if (!t || t->kind.key != QLatin1String("piano")) return;
        if (mode == Mode::air || mode == Mode::grabbed || mode == Mode::ko || mode == Mode::inCannon ||
            mode == Mode::away)
            return;
        if (!(std::abs(t->node->position.x() - me->pos.x()) < 50 && std::abs(t->bottom() - me->pos.y()) < 40))
            return;
        adjust(d.mood, -20, -100, 100);
        memory->record(QStringLiteral("piano"));
        stickers.unlock(QStringLiteral("piano"));
        Sound::shared().play(QStringLiteral("crunch"));
        reactions.koEvent =
            Remark{QStringLiteral("They just dropped a piano on your head and flattened you."),
                   QStringLiteral("Mmph. Was that a piano?")};
        settle();
        knockOut(true, 3);
        me->floatText(QStringLiteral("CRUNCH"), Qt::white);
        break;
    }
    }
}

void ZibScene::bounceOnTrampoline(const Thing::Ptr& trampoline) {
    auto& random = Random::shared();
    things->squish(trampoline);
    Sound::shared().play(QStringLiteral("boing"));
    ++reactions.bounces;
    if (++extras.bounceStreak == 10) Achievements::shared().unlock(QStringLiteral("bouncy"));
    me->vel.setY(std::max(580.0, -0.92 * me->vel.y()));
    const bool goesOn =
        locomotion.thrown ? reactions.bounces <= 14 : random.integer(3, 6) >= reactions.bounces;
    if (goesOn) {
        me->vel.setX(locomotion.thrown ? me->vel.x() * 0.6 : random.uniform(-25, 25));
    } else {
        reactions.bounces = 0;
        me->vel.setX(random.chance(0.5) ? -280 : 280);
    }
    me->floatText(QStringLiteral("boing"), Qt::white);
    adjust(memory->data.boredom, -3);
}

void ZibScene::ejectFromCannon() {
    for (const auto& t : things->all) {
        if (t->kind.key != QLatin1String("cannon") || !t->holdsCritter) continue;
        t->holdsCritter = false;
        t->fireAt.reset();
        const QPointF mouth = t->mouth();
        me->pos = {mouth.x(), mouth.y() - 20};
    }
    auto& rig = *me->rig;
    rig.hidden = false;
    me->shadow->hidden = false;
    rig.zRotation = 0;
    locomotion.thrown = false;
    launch(rig.facing * 120, 420, 0);
}

void ZibScene::knockOut(bool flat, double seconds) {
    mode = Mode::ko;
    timer = seconds;
    auto& rig = *me->rig;
    rig.squash->removeAllActions();
    if (flat) {
        rig.squash->xScale = 1.5;
        rig.squash->yScale = 0.18;
    } else {
        rig.zRotation = Random::shared().chance(0.5) ? -std::numbers::pi / 2 : std::numbers::pi / 2;
        me->lying = true;
    }
}
