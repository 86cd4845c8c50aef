// Animals that drop in: a magpie after shiny things and the party hat, a pigeon with a parcel once a day
// and a cat that sleeps on his bed. Parcels and presents are opened here too.
#include "scene/ZibScene.h"

#include "gfx/SpriteBook.h"
#include "kit/Action.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "services/Sound.h"

#include <QLocale>
#include <cmath>

namespace {

QString dateKey(const QDateTime& moment) {
    return QLocale::c().toString(moment, QStringLiteral("yyyy-MM-dd"));
}

bool present(const Thing::Ptr& t) {
    return t && !t->gone;
}

} // namespace

double ZibScene::floorAt(QPointF p) const {
    const auto screen = world.screen(p);
    return screen ? screen->floor : world.floorY;
}

void ZibScene::showFrame(Visitor& v, const QString& sprite) {
    Colours colours;
    if (v.kind == Visitor::Kind::pigeon) colours = {{U'z', 0x9AA0AD}, {U'w', 0xFFF6E0}};
    v.node->setTexture(SpriteBook::shared().texture(sprite, colours));
    const double scale = v.kind == Visitor::Kind::cat ? 4 : 3;
    v.node->xScale = scale * v.facing;
    v.node->yScale = scale;
}

void ZibScene::tickVisitors(double dt) {
    auto& random = Random::shared();
    const double width = world.size.width(), height = world.size.height();
    const auto any = [this](Visitor::Kind kind) {
        return std::any_of(extras.visitors.begin(), extras.visitors.end(),
                           [kind](const Visitor::Ptr& v) { return v->kind == kind; });
    };
    const auto arrive = [this](const Visitor::Ptr& v) {
        v->node->position = v->pos;
        addChild(v->node);
        extras.visitors.push_back(v);
    };

    if (now > extras.nextMagpie && SettingsView::allowed(Settings::visitMagpie.name()) &&
        !any(Visitor::Kind::magpie)) {
        extras.nextMagpie = now + random.uniform(1500, 3000);
        auto v = std::make_shared<Visitor>(Visitor::Kind::magpie);
        const bool fromRight = random.chance(0.5);
        v->pos = {fromRight ? width + 40 : -40, 0.7 * height};
        v->exitX = fromRight ? -90 : width + 90;
        v->born = now;
        std::vector<Thing::Ptr> shiny;
        for (const auto& t : things->all)
            if (!t->held && QStringList{"ball", "duck", "fruit", "coin", "goldbiscuit"}.contains(t->kind.key))
                shiny.push_back(t);
        if (!shiny.empty()) v->goal = shiny[size_t(random.index(int(shiny.size())))];
        arrive(v);
    }
    if (now > extras.nextCat && SettingsView::allowed(Settings::visitCat.name()) &&
        !any(Visitor::Kind::cat)) {
        extras.nextCat = now + random.uniform(1500, 3200);
        auto v = std::make_shared<Visitor>(Visitor::Kind::cat);
        const double x = random.chance(0.5) ? -40 : width + 40;
        v->pos = {x, floorAt({x, 0})};
        v->speed = 70;
        v->goal = things->first(QStringLiteral("bed"));
        if (!v->goal) v->goal = things->first(QStringLiteral("tv"));
        // A narrow world has no wander range: the cat makes for the middle.
        v->timer = width > 400 ? random.uniform(200, width - 200) : width / 2;
        arrive(v);
    }
    if (now > extras.pigeonAt && SettingsView::allowed(Settings::visitPigeon.name())) {
        const QString today = dateKey(localNow());
        if (Settings::lastParcel.stored() != today) {
            Settings::lastParcel.set(today);
            auto v = std::make_shared<Visitor>(Visitor::Kind::pigeon);
            v->pos = {-40, 0.78 * height};
            v->speed = 230;
            v->born = now;
            arrive(v);
        }
    }

    for (const auto& v : std::vector<Visitor::Ptr>(extras.visitors)) {
        switch (v->kind) {
        case Visitor::Kind::magpie:
            tickMagpie(*v, dt);
            break;
        case Visitor::Kind::pigeon:
            tickPigeon(*v, dt);
            break;
        case Visitor::Kind::cat:
            tickCat(*v, dt, dt);
            break;
        }
        QPointF at = v->pos;
        if (v->kind == Visitor::Kind::cat && v != extras.heldVisitor)
            at.ry() += v->node->size.height() * std::abs(v->node->yScale) / 2; // feet on the floor
        v->node->position = at;
        if (v->done) v->node->removeFromParent();
    }
    std::erase_if(extras.visitors, [](const Visitor::Ptr& v) { return v->done; });
}

bool ZibScene::fly(Visitor& v, QPointF target, double dt) {
    const QPointF d = target - v.pos;
    const double distance = std::max(std::hypot(d.x(), d.y()), 1.0);
    v.facing = d.x() < 0 ? -1 : 1;
    v.pos += dt * v.speed * d / distance;
    showFrame(v,
              qint64(std::floor(now * 7)) % 2 == 0 ? QStringLiteral("magpie_a") : QStringLiteral("magpie_b"));
    return distance < 18;
}

void ZibScene::tickMagpie(Visitor& v, double dt) {
    const double width = world.size.width();
    const bool petAbout = mode != Mode::air && mode != Mode::grabbed && mode != Mode::inCannon &&
                          mode != Mode::away && !extras.indoors;
    const bool hatThere = ownsHat && hatOn && petAbout;
    const auto goalFree = [&v] { return present(v.goal) && !v.goal->held; };
    switch (v.state) {
    case Visitor::State::arriving: {
        if (now - v.born > 25) {
            v.state = Visitor::State::leaving;
            break;
        }
        QPointF target(v.exitX, v.pos.y());
        if (goalFree())
            target = v.goal->centre();
        else if (hatThere)
            target = {me->pos.x(), me->pos.y() + 74};
        if (!fly(v, target, dt)) break;
        if (std::abs(v.pos.x() - v.exitX) < 30) {
            v.done = true;
            break;
        }
        if (goalFree()) {
            v.carrying = v.goal;
            v.carrying->held = true;
            v.carrying->resting = false;
            v.carrying->riding.reset();
            Sound::shared().play(QStringLiteral("caw"));
            remark("A magpie has just swooped down and grabbed your " + v.goal->kind.name +
                       " and is flying off with it.",
                   QStringLiteral("OI. That's MINE."), true);
        } else if (hatThere && std::abs(v.pos.x() - me->pos.x()) < 30) {
            v.tookHat = true;
            me->rig->hatOn = false;
            me->rig->refreshHat();
            Sound::shared().play(QStringLiteral("caw"));
            remark(QStringLiteral(
                       "A magpie has just pulled the party hat off your head and is flying off with it."),
                   QStringLiteral("MY HAT."), true);
        }
        v.state = Visitor::State::leaving;
        break;
    }
    case Visitor::State::busy:
        v.state = Visitor::State::leaving;
        break;
    case Visitor::State::leaving: {
        fly(v, {v.exitX, world.size.height() - 80}, dt);
        if (const auto& t = v.carrying; present(t))
            t->node->position = {v.pos.x(), v.pos.y() - 24 + (t->kind.round ? t->height / 2 : 0)};
        if (v.pos.x() >= -60 && v.pos.x() <= width + 60) break;
        auto& data = memory->data;
        if (present(v.carrying)) {
            things->remove(v.carrying, false);
            things->save();
            data.mood = std::clamp(data.mood - 12, -100.0, 100.0);
        }
        if (v.tookHat) {
            ownsHat = false;
            hatOn = false;
            Defaults::shared().set({Settings::ownsHat(false), Settings::hatOn(false)});
            updateHat();
            data.mood = std::clamp(data.mood - 15, -100.0, 100.0);
        }
        v.done = true;
        break;
    }
    }
}

void ZibScene::tickPigeon(Visitor& v, double dt) {
    const double width = world.size.width();
    fly(v, {width + 100, v.pos.y()}, dt);
    if (!v.dropped) {
        const double dropX = std::clamp(me->pos.x() + 90, 80.0, std::max(80.0, width - 80));
        if (v.pos.x() >= dropX) {
            v.dropped = true;
            // Dropped from the air, it falls and comes to rest where it lands.
            if (auto parcel = things->spawn(QStringLiteral("parcel"), {v.pos.x(), v.pos.y() - 20}))
                parcel->expires = now + 600;
        }
    }
    if (v.pos.x() > width + 60 || now - v.born > 90) v.done = true;
}

void ZibScene::tickCat(Visitor& v, double dt, double sleepDt) {
    using kit::Action;
    const double width = world.size.width();
    if (extras.heldVisitor.get() == &v) {
        showFrame(v, QStringLiteral("cat_a"));
        return;
    }
    switch (v.state) {
    case Visitor::State::arriving: {
        const double target = present(v.goal) ? v.goal->node->position.x() : v.timer;
        v.pos.setY(floorAt(v.pos));
        v.facing = target >= v.pos.x() ? 1 : -1;
        const double step = std::min(v.speed * dt, std::abs(target - v.pos.x()));
        v.pos.rx() += v.facing * step;
        showFrame(v,
                  qint64(std::floor(now * 6)) % 2 == 0 ? QStringLiteral("cat_a") : QStringLiteral("cat_b"));
        if (std::abs(target - v.pos.x()) >= 6) break;
        v.state = Visitor::State::busy;
        v.timer = Random::shared().uniform(180, 320);
        if (present(v.goal) && v.goal->kind.key == QLatin1String("bed")) v.pos.setY(v.goal->bottom() + 12);
        Achievements::shared().unlock(QStringLiteral("cat"));
        Sound::shared().play(QStringLiteral("meow"));
        remark("A cat has wandered in and gone to sleep on your " +
                   (present(v.goal) ? v.goal->kind.name : QStringLiteral("patch of floor")) + ".",
               QStringLiteral("That's my spot."), false);
        break;
    }
    case Visitor::State::busy: {
        showFrame(v, QStringLiteral("cat_sleep"));
        v.timer -= sleepDt;
        if (v.goal && (v.goal->gone || v.goal->held || !v.goal->resting)) v.timer = 0;
        const bool petAbout = mode != Mode::air && mode != Mode::grabbed && mode != Mode::ko &&
                              mode != Mode::inCannon && mode != Mode::away;
        if (petAbout && std::abs(me->pos.x() - v.pos.x()) < 30 && std::abs(me->pos.y() - v.pos.y()) < 40 &&
            now > reactions.hitQuiet) {
            reactions.hitQuiet = now + 6;
            Sound::shared().play(QStringLiteral("hiss"));
            v.node->run(Action::sequence({Action::moveBy(0, 8, 0.05), Action::moveBy(0, -8, 0.08)}));
            auto& data = memory->data;
            data.mood = std::clamp(data.mood - 5, -100.0, 100.0);
            locomotion.thrown = true;
            launch(me->pos.x() >= v.pos.x() ? 320 : -320, 380, 4);
            speech.lastSay = now;
            say(QStringLiteral("Alright, alright."), true);
        }
        if (v.timer <= 0) {
            v.state = Visitor::State::leaving;
            v.speed = 90;
            v.pos.setY(floorAt(v.pos));
        }
        break;
    }
    case Visitor::State::leaving: {
        v.pos.setY(std::max(floorAt(v.pos), v.pos.y() - 600 * dt));
        v.facing = v.pos.x() < width / 2 ? -1 : 1;
        v.pos.rx() += v.facing * v.speed * dt;
        showFrame(v,
                  qint64(std::floor(now * 8)) % 2 == 0 ? QStringLiteral("cat_a") : QStringLiteral("cat_b"));
        if (v.pos.x() < -60 || v.pos.x() > width + 60) v.done = true;
        break;
    }
    }
}

bool ZibScene::visitorHit(QPointF p) const {
    for (const auto& v : extras.visitors) {
        if (v->done) continue;
        const bool cat = v->kind == Visitor::Kind::cat;
        const QPointF centre = v->pos + QPointF(0, cat ? 20 : 12);
        if (std::hypot(p.x() - centre.x(), p.y() - centre.y()) < (cat ? 42 : 30)) return true;
    }
    return false;
}

bool ZibScene::grabVisitor(QPointF p) {
    for (const auto& v : extras.visitors) {
        if (v->done) continue;
        const bool cat = v->kind == Visitor::Kind::cat;
        const QPointF centre = v->pos + QPointF(0, cat ? 20 : 12);
        if (std::hypot(p.x() - centre.x(), p.y() - centre.y()) >= (cat ? 42 : 30)) continue;
        switch (v->kind) {
        case Visitor::Kind::pigeon:
            return false;
        case Visitor::Kind::magpie:
            Sound::shared().play(QStringLiteral("caw"));
            if (present(v->carrying)) {
                v->carrying->vel = {};
                v->carrying->held = false;
                v->carrying->resting = false;
                v->carrying.reset();
                Achievements::shared().unlock(QStringLiteral("magpie"));
            }
            if (v->tookHat) {
                v->tookHat = false;
                updateHat();
                Achievements::shared().unlock(QStringLiteral("magpie"));
            }
            v->state = Visitor::State::leaving;
            v->speed = 620;
            return true;
        case Visitor::Kind::cat:
            Sound::shared().play(QStringLiteral("meow"));
            extras.heldVisitor = v;
            return true;
        }
    }
    return false;
}

void ZibScene::openParcel(const Thing::Ptr& parcel, bool christmas) {
    if (!present(parcel)) return;
    auto& random = Random::shared();
    const QPointF spot(parcel->node->position.x(), parcel->kind.round
                                                       ? parcel->node->position.y() - parcel->height / 2
                                                       : parcel->node->position.y());
    things->remove(parcel, true);
    Sound::shared().play(QStringLiteral("pop"));
    Achievements::shared().unlock(christmas ? QStringLiteral("present") : QStringLiteral("parcel"));
    QStringList contents = {"biscuit", "dinner", "pint", "fruit", "goldbiscuit", "coins"};
    if (!things->first(QStringLiteral("duck"))) contents << QStringLiteral("duck");
    const QString pick = contents.at(random.index(int(contents.size())));
    QString words;
    if (pick == QLatin1String("coins")) {
        for (int i = 0; i < 6; ++i)
            if (auto coin = things->spawn(QStringLiteral("coin"), spot + QPointF(0, 20),
                                          {random.uniform(-260, 260), random.uniform(300, 600)}))
                coin->expires = now + 25;
        words = QStringLiteral("a handful of coins");
    } else {
        things->spawn(pick, spot, {random.uniform(-120, 120), 380});
        if (pick == QLatin1String("duck")) things->save();
        const ThingKind* kind = ThingKind::find(pick);
        words = "a " + (kind ? kind->name : pick);
    }
    QStringList capitalised = words.split(QLatin1Char(' '));
    for (QString& w : capitalised)
        if (!w.isEmpty()) w[0] = w[0].toUpper();
    remark((christmas
                ? QStringLiteral("You have just opened a Christmas present from under your tree. Inside was ")
                : QStringLiteral("A pigeon delivered a parcel and you have just opened it. Inside was ")) +
               words + ".",
           "Ooh. " + capitalised.join(QLatin1Char(' ')) + ".", true);
}
