// Hunger, boredom and mood over time; the periodic save, wishes, nags, tipsy lines; and hobbies.
#include "scene/Lines.h"
#include "scene/ZibScene.h"

#include "scene/FloatInSteps.h"

#include "gfx/SpriteBook.h"
#include "kit/Action.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/Stats.h"

#include <cmath>

namespace {

void clampNeeds(MemoryData& d) {
    d.hunger = std::clamp(d.hunger, 0.0, 100.0);
    d.boredom = std::clamp(d.boredom, 0.0, 100.0);
    d.mood = std::clamp(d.mood, -100.0, 100.0);
}

// More than `seconds` of wall-clock time since `last` (or never saved at all).
bool olderThan(const QDateTime& last, const QDateTime& now, double seconds) {
    return !last.isValid() || last.msecsTo(now) > qint64(seconds * 1000);
}

} // namespace

void ZibScene::tickNeeds(double dt) {
    auto& d = memory->data;
    auto& random = Random::shared();
    const bool about = mode == Mode::idle || mode == Mode::walk;

    if (now < drunkUntil && now > needs.nextSlur && about && !me->bubble) {
        // Only a line scheduled within this spell counts; a stale schedule just restarts the rhythm.
        if (needs.nextSlur > 0 && needs.nextSlur > drunkUntil - 45) {
            speech.lastSay = now;
            say(Lines::pick(Lines::tipsy, QStringLiteral("tipsy")), true);
        }
        needs.nextSlur = now + random.uniform(9, 15);
    }

    d.hunger += 100 * dt / 14400;
    d.boredom += 100 * dt / 5400;
    clampNeeds(d);
    double target = 10;
    if (d.hunger > 60) target -= d.hunger - 60;
    if (d.boredom > 60) target -= 0.7 * (d.boredom - 60);
    d.mood += (target - d.mood) * dt / 300;
    clampNeeds(d);

    needs.needAccum += dt;
    if (needs.needAccum < 20) return;
    needs.needAccum = 0;

    memory->rollDay();
    if (olderThan(memory->lastSave, memory->now(), 30)) memory->save();
    auto& stats = Stats::shared();
    if (olderThan(stats.lastSave, stats.now(), 30)) stats.save();

    if (mode != Mode::idle && mode != Mode::walk) return;

    if (needs.wish && needs.wishAt.over(now, 1800)) {
        needs.wish.reset();
        d.mood -= 10;
        clampNeeds(d);
        needs.nextWish = now + random.uniform(900, 1800);
    }
    if (!needs.wish && now > needs.nextWish) {
        std::vector<Wish> choices = Lines::wishes;
        if (!things->first(QStringLiteral("ball")))
            choices.push_back({QStringLiteral("ball"), QStringLiteral("a football")});
        if (!ownsHat) choices.push_back({QStringLiteral("hat"), QStringLiteral("a party hat")});
        for (const char* key : {"plant", "bed", "tv", "trampoline", "fan", "cannon"}) {
            const QString k = QString::fromLatin1(key);
            if (things->first(k)) continue;
            const ThingKind* kind = ThingKind::find(k);
            choices.push_back({k, "a " + (kind ? kind->name : k)});
        }
        needs.wish = choices[size_t(random.index(int(choices.size())))];
        needs.wishAt = now;
        remark("You have decided you really want " + needs.wish->label + ". Mention it.",
               "I could really go for " + needs.wish->label + ".", true);
        return;
    }

    if (d.hunger > 70 && needs.lastHungerNag.over(now, 300)) {
        needs.lastHungerNag = now;
        me->floatText(QStringLiteral("grrrgl"), Qt::white);
        remark(QStringLiteral("Your stomach is rumbling. You are hungry and have not been fed."),
               QStringLiteral("I'm starving, for what it's worth."), false);
    } else if (d.boredom > 70 && needs.lastBoredNag.over(now, 420)) {
        needs.lastBoredNag = now;
        remark(QStringLiteral("You are bored. Nothing has happened for ages."), QStringLiteral("I'm bored."),
               false);
    }
}

void ZibScene::startHobby() {
    auto& random = Random::shared();
    if (!locomotion.riding) {
        const Thing::Ptr tv = things->first(QStringLiteral("tv"));
        if (tv && tv->resting && !tv->riding && random.integer(0, 99) <= 39) {
            needs.lastHobby = now;
            walk(tv->node->position.x() + 56, 90);
            locomotion.onArrive = [this, tv] {
                if (tv->gone) return;
                me->rig->facing = -1;
                beginHobby(Lines::telly);
            };
            return;
        }
        const Thing::Ptr plant = things->first(QStringLiteral("plant"));
        if (plant && plant->resting && !plant->riding && random.integer(0, 99) <= 29) {
            needs.lastHobby = now;
            walk(plant->node->position.x() + 34, 90);
            locomotion.onArrive = [this, plant] {
                if (!plant->gone) waterPlant(plant);
            };
            return;
        }
    }
    beginHobby(Lines::hobbies[size_t(random.index(int(Lines::hobbies.size())))]);
}

void ZibScene::waterPlant(const Thing::Ptr& plant) {
    me->rig->facing = -1;
    const QPointF base(plant->node->position.x(), plant->bottom());
    Thing::Ptr poo;
    double best = 0;
    for (const auto& t : things->all) {
        if (t->kind.key != QLatin1String("poo")) continue;
        const double dist = std::hypot(t->node->position.x() - base.x(), t->bottom() - base.y());
        if (!poo || dist < best) poo = t, best = dist;
    }
    int grow = 1;
    if (poo && std::abs(poo->node->position.x() - base.x()) <= 90) {
        things->remove(poo, true);
        grow = 3;
    }
    const qint64 waterings = Settings::waterings.value() + grow;
    Settings::waterings.set(waterings);
    plant->setSprite(ThingWorld::plantSprite());
    if (waterings >= 6) Achievements::shared().unlock(QStringLiteral("gardener"));
    beginHobby(Lines::plant);
}

void ZibScene::beginHobby(const Hobby& h) {
    needs.hobby = h;
    needs.hobbyArmed = std::hypot(cursor.x() - me->pos.x(), cursor.y() - me->pos.y()) > 170;
    needs.hobbyAccum = 0;
    needs.lastHobby = now;
    auto& prop = *me->rig->prop;
    if (h.emoji.isEmpty()) {
        prop.hidden = true;
    } else {
        prop.setTexture(SpriteBook::shared().texture(h.emoji), true);
        prop.hidden = false;
    }
    mode = Mode::hobby;
    timer = Random::shared().uniform(25, 70);
}

void ZibScene::hobbyStep(double dt) {
    auto& rig = *me->rig;
    rig.rest(now);
    timer -= dt;
    auto& d = memory->data;
    d.boredom = std::clamp(d.boredom - 0.4 * dt, 0.0, 100.0);
    needs.hobbyAccum += dt;
    if (needs.hobbyAccum > 2.6 && needs.hobby) {
        needs.hobbyAccum = 0;
        const QStringList& sounds = needs.hobby->sounds;
        if (!sounds.isEmpty())
            floatInSteps(*this, me->floatText(sounds.at(Random::shared().index(int(sounds.size()))),
                                              QColor::fromRgbF(1, 1, 1, 0.85)));
    }
    const double away = std::hypot(cursor.x() - me->pos.x(), cursor.y() - (me->pos.y() + 30));
    if (away > 170) needs.hobbyArmed = true;
    if (away < 85 && needs.hobbyArmed && !extras.building) {
        caughtAtHobby();
    } else if (timer <= 0) {
        rig.prop->hidden = true;
        needs.hobby.reset();
        mode = Mode::idle;
        timer = 2;
    }
}

void ZibScene::caughtAtHobby() {
    if (!needs.hobby) return;
    const Hobby h = *needs.hobby;
    needs.hobby.reset();
    me->rig->prop->hidden = true;
    memory->record(QStringLiteral("caught"));
    Achievements::shared().unlock(QStringLiteral("caught"));

    using kit::Action;
    const double s = cursor.x() <= me->pos.x() ? 1 : -1; // away from the pointer
    auto flung = kit::SpriteNode::make(
        SpriteBook::shared().texture(h.emoji.isEmpty() ? QStringLiteral("puff") : h.emoji));
    flung->anchorPoint = {0.5, 0};
    flung->setScale(3);
    flung->position = {me->pos.x(), me->pos.y() + 20};
    flung->zPosition = 30;
    addChild(flung);
    flung->run(Action::sequence({
        Action::group(
            {Action::moveBy(160 * s, 220, 0.5), Action::rotateBy(6 * s, 0.5), Action::fadeOut(0.5)}),
        Action::removeFromParent(),
    }));

    locomotion.landingRemark =
        Remark{"They just caught you quietly " + h.doing +
                   " when you thought nobody was watching. You are embarrassed and defensive about it.",
               QStringLiteral("I wasn't... that's not... it's research.")};
    locomotion.thrown = false;
    launch(0, 400, 0);
}
