// The guest's stay: the visit tick, the guest's timeline and menu, the goodbye and the reply.
#include "visits/Visits.h"

#include "kit/Action.h"
#include "kit/Logging.h"
#include "scene/ZibScene.h"
#include "services/Discord.h"
#include "services/Random.h"
#include "services/Sound.h"
#include "visits/Postcard.h"

#include <QDateTime>
#include <QMenu>
#include <algorithm>
#include <cmath>

namespace {
QString pick(const QStringList& lines) {
    return lines[Random::shared().index(int(lines.size()))];
}

bool onFoot(const Rival& walker) {
    return walker.mode == Rival::Mode::idle || walker.mode == Rival::Mode::walk;
}

void walkTo(Rival& walker, double x) {
    walker.target = x;
    walker.mode = Rival::Mode::walk;
}

double clampMood(double v) {
    return std::clamp(v, -100.0, 100.0);
}
} // namespace

const QStringList& Visits::guestChat() {
    static const QStringList lines = {QStringLiteral("Nice screen. Bigger than ours."),
                                      QStringLiteral("You've got a lot of windows open."),
                                      QStringLiteral("Is it always this busy here?"),
                                      QStringLiteral("Ours types slower than yours."),
                                      QStringLiteral("Do you get fed much?"),
                                      QStringLiteral("I like what you've done with the panel.")};
    return lines;
}

void Visits::tickVisits(double dt) {
    auto& s = *state;
    scene.doors().tug(s.door, dt);
    scene.doors().tug(s.ownDoor, dt);
    if (scene.now > s.nextDiscord) {
        s.nextDiscord = scene.now + 15;
        Discord::shared().update(presenceDetails(), presenceState());
    }
    if (tickTrip) tickTrip(dt);
    if (s.caller && !s.guest && scene.now - s.knockedAt > 120) answerDoor(false);
    if (!s.guest || !s.caller || !s.door) return;

    auto& guest = *s.guest;
    const double doorX = s.door->position.x();
    const bool atDoor = std::abs(guest.actor.pos.x() - doorX) < 12;
    guest.update(dt, scene.now, scene.world, scene.cursor, s.leaving && atDoor);
    if (!s.leaving) scene.keepApart(guest);
    if (s.tag) s.tag->position = {guest.actor.pos.x(), guest.actor.pos.y() + 96};
    if (const auto bubble = scene.me->bubbleRect()) guest.actor.liftBubble(*bubble);

    if (s.leaving) {
        if (onFoot(guest) && !atDoor) walkTo(guest, doorX);
        if (scene.now > s.replyBy) {
            window->closeReply();
            sendReply(std::nullopt, std::nullopt, std::nullopt);
        }
        return;
    }
    const double t = scene.now - s.arrivedAt;
    if (s.caller->shower.value_or(false)) {
        showerStep(t);
        return;
    }
    if (!s.delivered && t > 5 && onFoot(guest)) deliver();
    if (!s.pranked && t > 14 && onFoot(guest)) prank();
    if (s.nicking) nickStep();
    if (!s.guest) return;
    if (scene.now > s.nextChat && onFoot(guest) && !guest.actor.bubble && !scene.me->bubble) {
        s.nextChat = scene.now + Random::shared().uniform(16, 24);
        if (Random::shared().chance(0.5))
            scene.remark(s.caller->pet +
                             ", the visiting creature, is wandering around your screen having a good look at "
                             "everything.",
                         pick({QStringLiteral("Don't touch anything."),
                               QStringLiteral("Make yourself at home, I suppose."),
                               QStringLiteral("Mind the windows.")}),
                         true);
        else
            scene.speak(guest.actor, pick(guestChat()));
    }
    if (t > 85) beginGoodbye();
}

void Visits::deliver() {
    auto& s = *state;
    auto& guest = *s.guest;
    const VisitMessage& record = *s.caller;
    s.delivered = true;
    const QPointF at = guest.actor.pos;
    if (record.gift) {
        dropGift(*record.gift, {at.x(), at.y() + 50});
        scene.speak(guest.actor, QStringLiteral("Brought you something."));
    } else if (record.note) {
        scene.speak(guest.actor, QStringLiteral("Got a postcard for you."));
    }
    if (record.note) {
        Postcard::keep(
            {record.owner, record.pet, *record.note, QDateTime::currentDateTimeUtc(), record.colour});
        later(2.2, [this] { window->cards(); });
    }
}

void Visits::prank() {
    auto& s = *state;
    auto& guest = *s.guest;
    s.pranked = true;
    const QString mischief = s.caller->mischief.value_or(QStringLiteral("none"));
    const QPointF g = guest.actor.pos;
    const QPointF me = scene.me->pos;
    const double d = me.x() >= g.x() ? 1 : -1;
    if (mischief == QStringLiteral("shoot")) {
        if (scene.mode == ZibScene::Mode::inCannon || scene.mode == ZibScene::Mode::away) return;
        scene.speak(guest.actor, QStringLiteral("Sorry about this."));
        scene.settle();
        const QString pet = s.caller->pet;
        scene.doors().bullet(
            {g.x(), g.y() + 40}, {me.x(), me.y() + 30}, [this, pet, alive = std::weak_ptr<int>(alive_)] {
                if (!alive.lock()) return;
                const double side =
                    (!state->guest || scene.me->pos.x() >= state->guest->actor.pos.x()) ? 1 : -1;
                shotByGuest(pet, side);
            });
    } else if (mischief == QStringLiteral("snowball")) {
        if (scene.mode == ZibScene::Mode::away) return;
        const double speed = std::clamp(1.6 * std::abs(me.x() - g.x()), 400.0, 900.0);
        if (auto ball = scene.things->spawn(QStringLiteral("snowball"), {g.x() + 20 * d, g.y() + 50},
                                            {speed * d, 420})) {
            ball->expires = scene.now + 5;
            ball->quietUntil = scene.now + 0.2;
        }
        Sound::shared().play(QStringLiteral("kick"));
        scene.speak(guest.actor, QStringLiteral("Catch."));
    } else if (mischief == QStringLiteral("nick")) {
        Thing::Ptr best;
        double bestDistance = 0;
        for (const auto& thing : scene.things->all) {
            if (!thing->resting || thing->held || thing->gone) continue;
            if (!VisitMessage::nickable().contains(thing->kind.key)) continue;
            const QPointF at = thing->node->position;
            const QPointF base = thing->kind.round ? QPointF(at.x(), at.y() - thing->height / 2) : at;
            const double distance = std::hypot(base.x() - g.x(), base.y() - g.y());
            if (!best || distance < bestDistance) {
                best = thing;
                bestDistance = distance;
            }
        }
        if (!best) {
            scene.speak(guest.actor, QStringLiteral("Nothing worth nicking. Shame."));
            return;
        }
        s.nicking = best;
        if (onFoot(guest)) walkTo(guest, best->node->position.x());
    }
}

void Visits::shotByGuest(const QString& pet, double d) {
    auto& me = *scene.me;
    me.floatText(QStringLiteral("BANG"), QColor::fromRgbF(1, 0.9, 0.3));
    auto& mood = scene.memory->data.mood;
    mood = clampMood(mood - 25);
    scene.launch(900 * d, 620, -10 * d);
    scene.locomotion.thrown = true;
    scene.reactions.koPending = true;
    scene.reactions.koEvent = Remark{
        "Your visitor " + pet + " just shot you, on the orders of the person who sent them. You survived.",
        QStringLiteral("He SHOT me. In my own house.")};
    scene.speech.lastSay = scene.now;
    scene.speak(me, QStringLiteral("OW!"));
}

void Visits::nickStep() {
    auto& s = *state;
    auto& guest = *s.guest;
    const auto thing = s.nicking;
    if (thing->gone || thing->held) {
        s.nicking.reset();
        return;
    }
    const double x = thing->node->position.x();
    if (std::abs(x - guest.actor.pos.x()) <= 26) {
        s.nicking.reset();
        s.took = thing->kind.key;
        const QString name = thing->kind.name;
        scene.things->remove(thing, true);
        scene.speak(guest.actor, QStringLiteral("I'll have that."));
        scene.remark("Your visitor, " + s.caller->pet + ", has just pocketed your " + name + " to take home.",
                     QStringLiteral("Hey. That was mine."), true);
    } else if (onFoot(guest)) {
        walkTo(guest, x);
    }
}

void Visits::showerStep(double t) {
    auto& s = *state;
    auto& guest = *s.guest;
    const VisitMessage& record = *s.caller;
    if (!s.delivered && t > 4 && onFoot(guest)) {
        s.delivered = true;
        s.pranked = true;
        const QPointF at = {guest.actor.pos.x(), guest.actor.pos.y() + 60};
        for (const char* key : {"coins", "coins", "coins", "goldbiscuit", "dinner", "pint", "biscuit"})
            dropGift(QString::fromLatin1(key), at);
        scene.celebrate();
        Sound::shared().play(QStringLiteral("fanfare"));
        scene.speak(guest.actor, QStringLiteral("Brought you a few things. From the developer."));
        auto& mood = scene.memory->data.mood;
        mood = clampMood(mood + 25);
        if (record.note) {
            Postcard::keep({QStringLiteral("The developer"), record.pet, *record.note,
                            QDateTime::currentDateTimeUtc(), record.colour});
            later(3, [this] { window->cards(); });
        }
        scene.remark(
            record.pet +
                ", the developer's own creature, has just arrived through a hole in space and thrown "
                "presents all over your screen.",
            QStringLiteral("Is all this for me?"), true);
    }
    if (t > 22 && !s.leaving) {
        s.leaving = true;
        s.replied = false;
        s.replyBy = scene.now + 7;
        scene.speak(guest.actor, QStringLiteral("Right. Lots of doors to get to."));
    }
}

void Visits::dropGift(const QString& key, QPointF at) {
    auto& random = Random::shared();
    if (key == QStringLiteral("coins")) {
        for (int i = 0; i < 6; ++i)
            if (auto coin = scene.things->spawn(QStringLiteral("coin"), at,
                                                {random.uniform(-220, 220), random.uniform(260, 520)}))
                coin->expires = scene.now + 60;
        return;
    }
    if (!ThingKind::find(key)) return;
    if (auto thing = scene.things->spawn(key, at, {random.uniform(-120, 120), 360})) thing->gift = true;
}

// ---- the guest's menu ----

QMenu* Visits::guestMenu() {
    auto& s = *state;
    if (!s.guest) return nullptr;
    auto* menu = new QMenu;
    QString header = s.caller ? s.caller->label() : QStringLiteral("Visitor");
    header.replace(QLatin1Char('&'), QStringLiteral("&&"));
    menu->addAction(header)->setEnabled(false);
    const qint64 points = scene.typing.points;
    std::weak_ptr<int> alive = alive_;
    auto add = [&](const QString& title, int price, bool enabled, void (Visits::*action)()) {
        auto* item = menu->addAction(price > 0 ? title + "  (" + QString::number(price) + ")" : title);
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, menu, [this, alive, action] {
            if (alive.lock()) (this->*action)();
        });
    };
    add(QStringLiteral("🍪 Feed him a biscuit"), 50, points >= 50 && !s.leaving, &Visits::feedGuest);
    add(QStringLiteral("🍺 Give him a pint"), 120, points >= 120 && !s.leaving, &Visits::pintGuest);
    add(QStringLiteral("🔫 Shoot him"), 100, points >= 100 && !s.leaving, &Visits::shootGuest);
    add(QStringLiteral("🚪 Send him home"), 0, !s.leaving, &Visits::sendGuestHome);
    if (s.callerCode && !(s.caller && s.caller->shower.value_or(false))) {
        menu->addSeparator();
        add(QStringLiteral("🚫 Send him home and block them"), 0, true, &Visits::blockGuest);
    }
    return menu;
}

void Visits::treatGuest(qint64 price, const QString& event, const QString& word, const QString& line) {
    auto& s = *state;
    if (!s.guest || s.leaving || !scene.spend(price)) return;
    s.events.append(event);
    s.guest->actor.floatText(word, Qt::white);
    Sound::shared().play(QStringLiteral("pop"));
    scene.speak(s.guest->actor, line);
}

void Visits::feedGuest() {
    treatGuest(50, QStringLiteral("fed"), QStringLiteral("nom"),
               pick({QStringLiteral("Ta very much."), QStringLiteral("Oh, lovely."),
                     QStringLiteral("We don't get these at ours.")}));
}

void Visits::pintGuest() {
    treatGuest(120, QStringLiteral("pint"), QStringLiteral("glug"), QStringLiteral("Cheersh."));
}

void Visits::shootGuest() {
    auto& s = *state;
    if (!s.guest || !onFoot(*s.guest) || !scene.spend(100)) return;
    const QPointF from = scene.cursor;
    const QPointF g = s.guest->actor.pos;
    const double d = g.x() >= from.x() ? 1 : -1;
    scene.doors().bullet(from, {g.x(), g.y() + 30}, [this, d, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.lock() || !state->guest) return;
        auto& s = *state;
        auto& guest = *s.guest;
        s.events.append(QStringLiteral("shot"));
        guest.actor.floatText(QStringLiteral("BANG"), QColor::fromRgbF(1, 0.9, 0.3));
        guest.actor.vel = {800 * d, 560};
        guest.actor.spin = -9 * d;
        guest.thrown = true;
        guest.mode = Rival::Mode::air;
        scene.speak(guest.actor, QStringLiteral("OW! I'm a GUEST!"));
        scene.remark("The person just shot your visitor, " +
                         (s.caller ? s.caller->pet : QStringLiteral("the guest")) + ".",
                     QStringLiteral("That's not how we treat guests."), true);
    });
}

void Visits::sendGuestHome() {
    auto& s = *state;
    if (!s.guest || s.leaving) return;
    s.events.append(QStringLiteral("sentHome"));
    beginGoodbye();
}

void Visits::blockGuest() {
    auto& s = *state;
    if (!s.callerCode || !s.guest) return;
    s.relay->block(*s.callerCode);
    s.events.append(QStringLiteral("sentHome"));
    s.leaving = true;
    s.replied = false;
    sendReply(std::nullopt, std::nullopt, std::nullopt);
}

void Visits::beginGoodbye() {
    auto& s = *state;
    if (!s.guest || s.leaving) return;
    s.leaving = true;
    s.replied = false;
    s.replyBy = scene.now + 90;
    scene.speak(s.guest->actor,
                pick({QStringLiteral("Right, I'd better head back."), QStringLiteral("Thanks for having me."),
                      QStringLiteral("I should get home.")}));
    window->reply(s.caller ? s.caller->label() : QStringLiteral("your visitor"), s.callerStranger,
                  QStringLiteral("Goodbye"));
}

void Visits::sendReply(std::optional<QString> note, std::optional<QString> gift,
                       std::optional<qint64> preset) {
    auto& s = *state;
    if (!s.leaving || s.replied || !s.guest) return;
    s.replied = true;
    if (gift) {
        qint64 price = 0;
        for (const auto& row : VisitMessage::gifts())
            if (row.key == *gift) price = row.cost;
        if (!scene.spend(price)) gift.reset();
    }
    const auto link = std::move(s.inbound);
    s.inbound.reset();
    if (link) {
        link->onClosed = nullptr;
        VisitMessage reply;
        reply.kind = QStringLiteral("home");
        reply.events = s.events;
        reply.took = s.took;
        if (s.callerStranger)
            reply.preset = preset;
        else
            reply.note = VisitMessage::tidyNote(note);
        reply.gift = gift;
        sendLast(link, reply);
        qCInfo(logVisits) << "the guest went home with the reply";
    } else {
        qCInfo(logVisits) << "the guest went home; his caller had gone";
    }
    const QString pet = s.caller ? s.caller->pet : QStringLiteral("The visitor");
    if (s.tag) s.tag->removeFromParent();
    const auto door = s.door;
    scene.doors().swing(door, true);
    // The walker lives until he has gone through the door.
    std::shared_ptr<Rival> guest(std::move(s.guest));
    scene.visitHooks.guest = nullptr;
    scene.doors().vanish(guest->actor, door, true, [guest] {});
    scene.doors().dismiss(door, 1.2);
    resetHosting();
    scene.remark(pet + ", your visitor, has just gone home through the door. It is quiet again.",
                 QStringLiteral("Quiet again."), true);
}
