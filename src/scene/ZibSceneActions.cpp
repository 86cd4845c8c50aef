// His actions: the calm reset, going to things and doing something to them, and staying put.
#include "scene/Lines.h"
#include "scene/ZibScene.h"

#include "gfx/SpriteBook.h"
#include "kit/Action.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/Sound.h"

#include <cmath>

namespace {

void adjustMood(MemoryData& d, double by) {
    adjust(d.mood, by, -100, 100);
}

} // namespace

Thing::Ptr ZibScene::nearest(const std::vector<Thing::Ptr>& list) const {
    Thing::Ptr best;
    double bestDistance = 0;
    for (const auto& t : list) {
        const double d = std::hypot(t->node->position.x() - me->pos.x(), t->bottom() - me->pos.y());
        if (!best || d < bestDistance) best = t, bestDistance = d;
    }
    return best;
}

void ZibScene::settle() {
    if (mode == Mode::inCannon || mode == Mode::away) return;
    leaveHouse(); // at once: whoever settles him is about to show him doing something
    auto& rig = *me->rig;
    rig.removeAllActions();
    rig.setScale(1);
    rig.zRotation = 0;
    rig.squash->removeAllActions();
    rig.squash->setScale(1);
    rig.prop->hidden = true;
    needs.hobby.reset();
    me->lying = false;
    if (mode == Mode::air || mode == Mode::grabbed) {
        const Surface s = world.below(me->pos);
        me->pos.setY(s.y);
        if (s.id)
            locomotion.riding = Riding{*s.id, s.originX, s.owner};
        else
            locomotion.riding.reset();
        // Only let go of him: a thing or another creature held by the user stays in the hand.
        if (pointer.held == Held::me) pointer.held.reset();
    }
    me->vel = {0, 0};
    me->ignoring.reset();
    reactions.koPending = false;
    locomotion.thrown = false;
    locomotion.bonk = false;
    locomotion.onArrive = nullptr;
    locomotion.pushing = nullptr;
    mode = Mode::idle;
    timer = 1.5;
}

void ZibScene::floatPixel(const QString& name) {
    using kit::Action;
    auto sprite = kit::SpriteNode::make(SpriteBook::shared().texture(name));
    sprite->anchorPoint = {0.5, 0};
    sprite->setScale(3);
    sprite->position = {me->pos.x() + Random::shared().uniform(-22, 22), me->pos.y() + 78 * me->rig->yScale};
    sprite->zPosition = 20;
    addChild(sprite);
    sprite->run(Action::sequence({
        Action::group({Action::moveBy(0, 30, 0.7), Action::fadeOut(0.7)}),
        Action::removeFromParent(),
    }));
}

void ZibScene::pursue(const Thing::Ptr& thing, std::function<void()> action) {
    if (!thing || thing->gone) return;
    const double tx = thing->node->position.x();
    const double by = thing->bottom();
    if (std::abs(by - me->pos.y()) >= 26) {
        // Not on his level: jump up (or down) to where it stands; he may choose it again from there.
        leap({tx, world.below({tx, by + 4}).y});
        return;
    }
    const double side = thing->width / 2 + 8;
    walk(me->pos.x() < tx ? tx - side : tx + side, 240);
    std::weak_ptr<Thing> weak = thing;
    locomotion.onArrive = [this, weak, action = std::move(action)] {
        const Thing::Ptr t = weak.lock();
        if (!t || t->gone || t->held) return;
        if (std::abs(t->node->position.x() - me->pos.x()) < t->width / 2 + 44 &&
            std::abs(t->bottom() - me->pos.y()) < 44)
            if (action) action();
    };
}

void ZibScene::flee(const Thing::Ptr& thing) {
    speech.lastSay = now;
    speak(*me, QStringLiteral("NOPE."));
    const double x = me->pos.x();
    walk(x >= thing->node->position.x() ? x + 520 : x - 520, 480);
}

void ZibScene::eat(const Thing::Ptr& thing) {
    auto& d = memory->data;
    const ThingKind kind = thing->kind;
    things->remove(thing, true);
    adjust(d.hunger, -kind.food);
    adjustMood(d, kind.food * 0.25 + 5);
    me->rig->talkUntil = now + 0.9;
    me->floatText(QStringLiteral("nom"), Qt::white);
    memory->record(kind.key);
    Sound::shared().play(QStringLiteral("pop"));
    auto& stickers = Achievements::shared();
    stickers.unlock(QStringLiteral("firstBite"));
    if (stickers.bump(QStringLiteral("eats"), 1) > 24) stickers.unlock(QStringLiteral("glutton"));
    if (kind.key == QLatin1String("pint")) stickers.unlock(QStringLiteral("drunk"));
    if (kind.key == QLatin1String("fruit")) stickers.unlock(QStringLiteral("orchard"));
    if (kind.key == QLatin1String("goldbiscuit")) adjustMood(d, 40);

    if (kind.key == QLatin1String("pint")) {
        adjust(d.boredom, -25);
        drunkUntil = now + 45;
        remark("You just drank the pint they bought you, in one go. You are now drunk." +
                   wished(QStringLiteral("pint")),
               Lines::pick(Lines::pint, QStringLiteral("pint")), true);
        needs.nextSlur = now + Random::shared().uniform(7, 11);
    } else if (kind.key == QLatin1String("dinner")) {
        remark("You just ate the whole dinner they bought you. You are full." +
                   wished(QStringLiteral("dinner")),
               QStringLiteral("Right. That was actually lovely."), true);
    } else if (kind.key == QLatin1String("fruit")) {
        remark(
            QStringLiteral("You just ate an apple that fell off the plant you have been watering yourself."),
            QStringLiteral("Grew that myself."), true);
    } else {
        remark("You just ate the biscuit they bought you." + wished(QStringLiteral("biscuit")),
               QStringLiteral("...Fine. That was decent."), true);
    }
}

QString ZibScene::wished(const QString& key) {
    if (needs.wish && needs.wish->key == key) {
        needs.wish.reset();
        adjustMood(memory->data, 30);
        needs.nextWish = now + Random::shared().uniform(900, 1800);
        return QStringLiteral(
            " It is exactly what you had been wanting, so you are properly happy for once.");
    }
    return QStringLiteral(" You are quietly pleased.");
}

void ZibScene::kick(const Thing::Ptr& thing) {
    auto& random = Random::shared();
    double d = random.chance(0.5) ? 1 : -1;
    if (const Rival* rival = baz_.rival()) {
        d = rival->actor.pos.x() >= me->pos.x() ? 1 : -1;
    } else if (memory->data.mood < -35) {
        std::vector<Thing::Ptr> breakable;
        for (const auto& t : things->all)
            if (t->kind.breakable) breakable.push_back(t);
        if (const auto target = nearest(breakable)) d = target->node->position.x() >= me->pos.x() ? 1 : -1;
    }
    me->rig->facing = d;
    thing->vel = {d * random.uniform(450, 880), random.uniform(450, 920)};
    thing->resting = false;
    thing->riding.reset();
    thing->quietUntil = now + 0.5;
    adjust(memory->data.boredom, -6);
    Sound::shared().play(QStringLiteral("kick"));
    if (random.chance(0.25)) say(QStringLiteral("Goal."), false);
}

void ZibScene::hurl(const Thing::Ptr& thing) {
    auto& random = Random::shared();
    std::vector<Thing::Ptr> breakable;
    for (const auto& t : things->all)
        if (t->kind.breakable && t != thing) breakable.push_back(t);
    double d = me->pos.x() < world.size.width() / 2 ? 1 : -1;
    if (const auto target = nearest(breakable)) d = target->node->position.x() >= me->pos.x() ? 1 : -1;
    me->rig->facing = d;
    thing->node->position = {me->pos.x(), me->pos.y() + 60 + (thing->kind.round ? thing->height / 2 : 0)};
    thing->vel = {d * random.uniform(900, 1350), random.uniform(250, 600)};
    thing->resting = false;
    thing->riding.reset();
    thing->quietUntil = now + 0.5;
    adjustMood(memory->data, 8);
    say(QStringLiteral("RIGHT."), false);
}

void ZibScene::shove(const Thing::Ptr& thing) {
    locomotion.pushing = thing;
    const double d = thing->node->position.x() < world.size.width() / 2 ? 1 : -1;
    me->rig->facing = d;
    walk(me->pos.x() + d * Random::shared().uniform(80, 220), 60);
    locomotion.onArrive = [this] {
        locomotion.pushing = nullptr;
        things->save();
        adjust(memory->data.boredom, -5);
    };
}

void ZibScene::climbIn(const Thing::Ptr& cannon) {
    if (!cannon || cannon->gone || cannon->loaded || cannon->holdsCritter || cannon->fireAt) return;
    cannon->holdsCritter = true;
    cannon->fireAt = now + 0.9;
    reactions.lastCannon = now;
    locomotion.onArrive = nullptr;
    locomotion.riding.reset();
    locomotion.pushing = nullptr;
    me->rig->hidden = true;
    me->shadow->hidden = true;
    mode = Mode::inCannon;
}

void ZibScene::beginChase() {
    mischief = true;
    Settings::mischief.set(true);
    modes.lastSteal = -1000;
    mode = Mode::chase;
    timer = 4;
}

void ZibScene::setStaySpot() {
    extras.staySpot = me->pos;
    Settings::stayX.set(me->pos.x() + world.origin.x());
    Settings::stayY.set(me->pos.y() + world.origin.y());
}

void ZibScene::stayBehaviour() {
    auto& random = Random::shared();
    if (!extras.staySpot) {
        setStaySpot();
        timer = 1;
        return;
    }
    const QPointF spot = *extras.staySpot;
    const double height = world.below({spot.x(), spot.y() + 6}).y;
    if (std::abs(me->pos.y() - height) > 26) {
        leap({spot.x(), height});
        return;
    }
    if (std::abs(me->pos.x() - spot.x()) > 14) {
        walk(spot.x(), 170);
        return;
    }
    const double hunger = memory->data.hunger;
    std::vector<Thing::Ptr> food;
    for (const auto& t : things->all)
        if (t->kind.food > 0 && !t->held && (t->gift || hunger > 60)) food.push_back(t);
    if (const auto meal = nearest(food)) {
        std::weak_ptr<Thing> weak = meal;
        pursue(meal, [this, weak] {
            if (const auto t = weak.lock()) eat(t);
        });
        return;
    }
    const int r = random.integer(0, 99);
    if (r <= 17) {
        static const QStringList lines = {"Hm.", "Still here.", "It's quiet.", "Don't mind me."};
        remark(QStringLiteral(
                   "You have been told to stay put in one spot, and you are staying. Pass comment on what "
                   "they are up to."),
               lines.at(random.index(int(lines.size()))), false);
        timer = 2;
        return;
    }
    if (r <= 31 && needs.lastHobby.over(now, 90)) {
        beginHobby(Lines::hobbies[size_t(random.index(int(Lines::hobbies.size())))]);
        return;
    }
    if (r >= 40 && r <= 45 && festive()) {
        throwSnowball();
        return;
    }
    if (r >= 32 && r <= 39 && sensors && sensors->audioPlaying) {
        mode = Mode::dance;
        timer = 6;
        return;
    }
    timer = random.uniform(2, 5);
}
