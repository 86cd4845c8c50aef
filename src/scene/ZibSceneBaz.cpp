// Baz: his visits from a screen edge, his dealings with the things, the chats and the scuffle.
#include "scene/ZibScene.h"

#include "desk/Desktop.h"
#include "gfx/SpriteBook.h"
#include "kit/Action.h"
#include "kit/SpriteNode.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "services/Sound.h"

#include <cmath>

namespace {

using Chat = std::vector<std::pair<int, QString>>;

bool afoot(const Rival& r) {
    return r.mode == Rival::Mode::idle || r.mode == Rival::Mode::walk;
}

const QStringList landingLines = {QStringLiteral("I'm telling everyone about this."), QStringLiteral("Rude."),
                                  QStringLiteral("I didn't even DO anything!")};

} // namespace

void ZibScene::summonRival() {
    if (!me) return;
    auto& random = Random::shared();
    baz.rival = std::make_unique<Rival>(*this, world, random.chance(0.5));
    Rival* walker = baz.rival.get();
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    walker->onLanded = [self, walker] {
        const auto scene = self.lock();
        if (!scene || scene->baz.rival.get() != walker) return;
        scene->speak(walker->actor, landingLines[Random::shared().index(int(landingLines.size()))]);
    };
    walker->actor.rig->festive = festiveForShop();
    walker->actor.rig->refreshHat();
    tintRival();
    baz.rivalLeavesAt = now + 240;
    baz.nextBanter = now + 9;
    adjust(memory->data.boredom, -30);
    remark(QStringLiteral(
               "Baz, your taller, laid-back blue friend, just wandered onto the screen without asking."),
           QStringLiteral("Oh no. It's Baz."), true);
}

void ZibScene::tickRival(double dt) {
    if (!me) return;
    if (!baz.rival) {
        if (now > baz.nextRivalVisit && SettingsView::allowed(Settings::visitBaz.name())) summonRival();
        return;
    }
    auto& rival = *baz.rival;
    const bool chatting = talking();
    rival.update(dt, now, world, cursor, chatting);
    keepApart(rival);

    if (rival.gone) {
        rival.actor.remove();
        baz.rival.reset();
        baz.convo.clear();
        baz.scuffleAt.reset();
        if (pointer.held == Held::rival) pointer.held.reset();
        baz.nextRivalVisit = now + Random::shared().uniform(900, 1800);
        return;
    }
    if (now > baz.rivalLeavesAt && !chatting && !baz.scuffleAt && afoot(rival)) {
        speak(rival.actor, QStringLiteral("Right, I'm off."));
        rival.target = rival.exitX;
        rival.mode = Rival::Mode::leaving;
        baz.rivalLeavesAt = now + 1000;
        return;
    }
    rivalAndThings(rival, chatting);
    if (now > baz.nextBanter && !chatting && !baz.scuffleAt && afoot(rival) &&
        (mode == Mode::idle || mode == Mode::walk))
        startBanter(rival);
}

void ZibScene::keepApart(Rival& walker) {
    if (walker.mode != Rival::Mode::idle) return;
    if (mode == Mode::air || mode == Mode::grabbed || mode == Mode::inCannon || mode == Mode::away) return;
    if (extras.indoors) return; // asleep in his house: nobody to make room for
    const QPointF feet = walker.actor.pos;
    if (std::abs(feet.y() - me->pos.y()) >= 24 || std::abs(feet.x() - me->pos.x()) >= 52) return;
    const double side = feet.x() >= me->pos.x() ? 1 : -1;
    double x = me->pos.x() + 70 * side;
    if (x < 40 || x > world.size.width() - 40) x = me->pos.x() - 70 * side;
    walker.target = x;
    walker.mode = Rival::Mode::walk;
}

void ZibScene::rivalAndThings(Rival& rival, bool chatting) {
    if (!afoot(rival)) return;
    const QPointF feet = rival.actor.pos;
    if (now > reactions.hitQuiet) {
        const QPointF centre(feet.x(), feet.y() + 30);
        for (const auto& t : std::vector<Thing::Ptr>(things->all)) {
            if (t->held || t->resting || t->quietUntil > now) continue;
            if (std::hypot(t->vel.x(), t->vel.y()) <= 420) continue;
            const QPointF at = t->kind.round
                                   ? t->node->position
                                   : QPointF(t->node->position.x(), t->node->position.y() + t->height / 2);
            if (std::hypot(at.x() - centre.x(), at.y() - centre.y()) >=
                std::min(t->width, t->height) / 2 + 26)
                continue;
            if (t->kind.mass < 0.35) break;
            t->quietUntil = now + 0.5;
            rival.actor.vel = {t->vel.x() / 2, 380};
            rival.actor.spin = t->vel.x() > 0 ? -6 : 6;
            rival.thrown = true;
            rival.mode = Rival::Mode::air;
            Sound::shared().play(QStringLiteral("hurt"));
            if (t->kind.key == QLatin1String("ball"))
                Achievements::shared().unlock(QStringLiteral("hatTrick"));
            if (t->kind.key == QLatin1String("snowball")) things->remove(t, true);
            t->vel.setX(-t->vel.x() * 0.4);
            return;
        }
    }
    if (chatting) return;

    Thing::Ptr food;
    double best = 0;
    for (const auto& t : things->all) {
        if (!t->resting || t->kind.food <= 0 || std::abs(t->bottom() - feet.y()) > 6) continue;
        const double d = std::hypot(t->node->position.x() - feet.x(), t->bottom() - feet.y());
        if (!food || d < best) food = t, best = d;
    }
    auto& random = Random::shared();
    if (food) {
        if (std::abs(food->node->position.x() - feet.x()) <= 24) {
            const QString name = food->kind.name;
            things->remove(food, true);
            rival.actor.floatText(QStringLiteral("nom"), Qt::white);
            adjust(memory->data.mood, -15, -100, 100);
            rageUntil = now + 6;
            Achievements::shared().unlock(QStringLiteral("robbed"));
            remark("Baz just ate the " + name + " that was meant for you, right in front of you.",
                   QStringLiteral("THAT WAS MINE."), true);
        } else if (random.chance(1.0 / 240)) {
            rival.target = food->node->position.x();
            rival.mode = Rival::Mode::walk;
        }
    }
    const auto ball = things->first(QStringLiteral("ball"));
    if (ball && ball->resting && std::abs(ball->bottom() - feet.y()) <= 6) {
        if (std::abs(ball->node->position.x() - feet.x()) <= 26 && baz.lastRivalKick.over(now, 3)) {
            const double d = feet.x() <= me->pos.x() ? 1 : -1;
            baz.lastRivalKick = now;
            ball->vel = {d * random.uniform(400, 800), random.uniform(500, 900)};
            ball->resting = false;
            ball->quietUntil = now + 0.5;
        } else if (random.chance(1.0 / 400)) {
            rival.target = ball->node->position.x();
            rival.mode = Rival::Mode::walk;
        }
    }
}

void ZibScene::startBanter(Rival& rival) {
    if (locomotion.riding) {
        baz.nextBanter = now + 7;
        speak(rival.actor, QStringLiteral("Come down here a second!"));
        if (!extras.stay) {
            const double side = me->pos.x() > rival.actor.pos.x() ? 1 : -1;
            const double x = std::clamp(rival.actor.pos.x() + 110 * side, 50.0, world.size.width() - 50);
            const auto display = world.screen({x, rival.actor.pos.y()});
            leap({x, display ? display->floor : world.floorY});
        }
        return;
    }
    baz.nextBanter = now + Random::shared().uniform(40, 75);
    if (afoot(rival)) {
        rival.target = me->pos.x() > rival.actor.pos.x() ? me->pos.x() - 80 : me->pos.x() + 80;
        rival.mode = Rival::Mode::walk;
    }
    if (mode == Mode::walk) mode = Mode::idle;
    locomotion.onArrive = nullptr;
    timer = 3;
    if (!brain->enabled) {
        beginConvo(std::nullopt);
        return;
    }
    baz.waitingExchange = true;
    const QString told = situation(QStringLiteral("You and Baz have stopped for a chat."));
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    brain->exchange(told, [self, told](std::optional<Brain::Exchange> lines) {
        if (const auto scene = self.lock()) scene->bazResult(told, std::move(lines));
    });
}

void ZibScene::bazResult(const QString& told, std::optional<std::vector<std::pair<int, QString>>> lines) {
    baz.waitingExchange = false;
    QString said = QStringLiteral("CANNED (no answer from model)");
    if (lines) {
        QStringList parts;
        for (const auto& [speaker, line] : *lines)
            parts << (speaker == 0 ? QStringLiteral("PEMMET: ") : QStringLiteral("BAZ: ")) + line;
        said = "AI: " + parts.join(QStringLiteral(" / "));
    }
    Brain::log(told, said);
    beginConvo(std::move(lines));
}

void ZibScene::beginConvo(std::optional<std::vector<std::pair<int, QString>>> lines) {
    if (!baz.rival) return;
    auto& random = Random::shared();
    const bool lab = desk::Desktop::shared().isLab();
    if (!lines) {
        std::vector<int> choices;
        for (int i = 0; i < int(Lines::bazChats().size()); ++i)
            if (!baz.lastBazChat || *baz.lastBazChat != i) choices.push_back(i);
        const int pick = choices[size_t(random.index(int(choices.size())))];
        baz.lastBazChat = pick;
        if (!lab) Settings::lastBazChat.set(pick);
        lines = Lines::bazChats()[size_t(pick)];
    }
    baz.convo = std::move(*lines);
    baz.convoTimer = 0.6;
    baz.scuffleAfter = random.chance(0.35);
}

void ZibScene::tickConversation(double dt) {
    if (baz.scuffleAt && now >= *baz.scuffleAt) {
        baz.scuffleAt.reset();
        scuffle();
    }
    if (baz.convo.empty() || !baz.rival || !me) return;
    auto& rival = *baz.rival;
    const bool bazRight = rival.actor.pos.x() >= me->pos.x();
    if (mode == Mode::idle) {
        timer = std::max(timer, 0.5);
        me->rig->facing = bazRight ? 1 : -1;
    }
    if (rival.mode == Rival::Mode::idle) rival.actor.rig->facing = bazRight ? -1 : 1;
    baz.convoTimer -= dt;
    if (baz.convoTimer > 0) return;
    const auto [speaker, line] = baz.convo.front();
    baz.convo.erase(baz.convo.begin());
    speak(speaker == 0 ? *me : rival.actor, line);
    speech.lastSay = now;
    baz.convoTimer = 2.1 + 0.04 * line.size();
    if (baz.convo.empty() && baz.scuffleAfter) baz.scuffleAt = now + baz.convoTimer;
}

void ZibScene::scuffle() {
    if (!baz.rival || !afoot(*baz.rival)) return;
    if ((mode != Mode::idle && mode != Mode::walk) || locomotion.riding) return;
    auto& rival = *baz.rival;
    if (std::abs(rival.actor.pos.x() - me->pos.x()) >= 260) return;

    using kit::Action;
    auto boom = kit::SpriteNode::make(SpriteBook::shared().texture(QStringLiteral("boom")));
    boom->anchorPoint = {0.5, 0.5};
    boom->setScale(3);
    boom->position = {(rival.actor.pos.x() + me->pos.x()) / 2, me->pos.y() + 30};
    boom->zPosition = 45;
    addChild(boom);
    boom->run(Action::sequence(
        {Action::group({Action::scaleTo(9, 0.3), Action::fadeOut(0.35)}), Action::removeFromParent()}));

    locomotion.landingRemark = Remark{QStringLiteral("You just had a scrap with Baz and you reckon you won."),
                                      QStringLiteral("And stay down.")};
    Achievements::shared().unlock(QStringLiteral("scrap"));
    Sound::shared().play(QStringLiteral("hurt"));
    const double s = me->pos.x() >= rival.actor.pos.x() ? 1 : -1;
    launch(650 * s, 700, -9 * s);
    locomotion.thrown = true;
    rival.actor.vel = {-650 * s, 700};
    rival.actor.spin = 9 * s;
    rival.thrown = true;
    rival.mode = Rival::Mode::air;
    adjust(memory->data.boredom, -20);
}
