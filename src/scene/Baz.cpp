// Baz: his visits from a screen edge, his dealings with the things, the chats and the scuffle.
#include "scene/Baz.h"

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

bool afoot(const Rival& r) {
    return r.mode == Rival::Mode::idle || r.mode == Rival::Mode::walk;
}

const QStringList landingLines = {QStringLiteral("I'm telling everyone about this."), QStringLiteral("Rude."),
                                  QStringLiteral("I didn't even DO anything!")};

} // namespace

Baz::Baz(ZibScene& scene)
    : scene_(scene) {
    if (!desk::Desktop::shared().isLab())
        if (const auto chat = Settings::lastBazChat.stored()) state_.lastBazChat = int(*chat);
}

void Baz::summon() {
    if (!scene_.me) return;
    auto& random = Random::shared();
    state_.rival = std::make_unique<Rival>(scene_, scene_.world, random.chance(0.5));
    Rival* walker = state_.rival.get();
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(scene_.shared_from_this());
    walker->onLanded = [self, walker] {
        const auto scene = self.lock();
        if (!scene || scene->baz().rival() != walker) return;
        scene->speak(walker->actor, landingLines[Random::shared().index(int(landingLines.size()))]);
    };
    scene_.dressRival();
    state_.rivalLeavesAt = scene_.now + 240;
    state_.nextBanter = scene_.now + 9;
    adjust(scene_.memory->data.boredom, -30);
    scene_.remark(
        QStringLiteral(
            "Baz, your taller, laid-back blue friend, just wandered onto the screen without asking."),
        QStringLiteral("Oh no. It's Baz."), true);
}

void Baz::toggle() {
    if (!state_.rival) {
        summon();
        return;
    }
    auto& rival = *state_.rival;
    if (afoot(rival)) {
        rival.target = rival.exitX;
        rival.mode = Rival::Mode::leaving;
    }
}

void Baz::tick(double dt) {
    if (!scene_.me) return;
    if (!state_.rival) {
        if (scene_.now > state_.nextRivalVisit && SettingsView::allowed(Settings::visitBaz.name())) summon();
        return;
    }
    auto& rival = *state_.rival;
    const bool talks = talking();
    rival.update(dt, scene_.now, scene_.world, scene_.cursor, talks);
    scene_.keepApart(rival);

    if (rival.gone) {
        rival.actor.remove();
        state_.rival.reset();
        state_.convo.clear();
        state_.scuffleAt.reset();
        if (scene_.pointer.held == ZibScene::Held::rival) scene_.pointer.held.reset();
        state_.nextRivalVisit = scene_.now + Random::shared().uniform(900, 1800);
        return;
    }
    if (scene_.now > state_.rivalLeavesAt && !talks && !state_.scuffleAt && afoot(rival)) {
        scene_.speak(rival.actor, QStringLiteral("Right, I'm off."));
        rival.target = rival.exitX;
        rival.mode = Rival::Mode::leaving;
        state_.rivalLeavesAt = scene_.now + 1000;
        return;
    }
    rivalAndThings(rival, talks);
    if (scene_.now > state_.nextBanter && !talks && !state_.scuffleAt && afoot(rival) &&
        (scene_.mode == ZibScene::Mode::idle || scene_.mode == ZibScene::Mode::walk))
        startBanter();
}

void Baz::rivalAndThings(Rival& rival, bool talks) {
    if (!afoot(rival)) return;
    const QPointF feet = rival.actor.pos;
    if (scene_.now > scene_.reactions.hitQuiet) {
        const QPointF centre(feet.x(), feet.y() + 30);
        for (const auto& t : std::vector<Thing::Ptr>(scene_.things->all)) {
            if (t->held || t->resting || t->quietUntil > scene_.now) continue;
            if (std::hypot(t->vel.x(), t->vel.y()) <= 420) continue;
            const QPointF at = t->kind.round
                                   ? t->node->position
                                   : QPointF(t->node->position.x(), t->node->position.y() + t->height / 2);
            if (std::hypot(at.x() - centre.x(), at.y() - centre.y()) >=
                std::min(t->width, t->height) / 2 + 26)
                continue;
            if (t->kind.mass < 0.35) break;
            t->quietUntil = scene_.now + 0.5;
            rival.actor.vel = {t->vel.x() / 2, 380};
            rival.actor.spin = t->vel.x() > 0 ? -6 : 6;
            rival.thrown = true;
            rival.mode = Rival::Mode::air;
            Sound::shared().play(QStringLiteral("hurt"));
            if (t->kind.key == QLatin1String("ball"))
                Achievements::shared().unlock(QStringLiteral("hatTrick"));
            if (t->kind.key == QLatin1String("snowball")) scene_.things->remove(t, true);
            t->vel.setX(-t->vel.x() * 0.4);
            return;
        }
    }
    if (talks) return;

    Thing::Ptr food;
    double best = 0;
    for (const auto& t : scene_.things->all) {
        if (!t->resting || t->kind.food <= 0 || std::abs(t->bottom() - feet.y()) > 6) continue;
        const double d = std::hypot(t->node->position.x() - feet.x(), t->bottom() - feet.y());
        if (!food || d < best) food = t, best = d;
    }
    auto& random = Random::shared();
    if (food) {
        if (std::abs(food->node->position.x() - feet.x()) <= 24) {
            const QString name = food->kind.name;
            scene_.things->remove(food, true);
            rival.actor.floatText(QStringLiteral("nom"), Qt::white);
            adjust(scene_.memory->data.mood, -15, -100, 100);
            scene_.rageUntil = scene_.now + 6;
            Achievements::shared().unlock(QStringLiteral("robbed"));
            scene_.remark("Baz just ate the " + name + " that was meant for you, right in front of you.",
                          QStringLiteral("THAT WAS MINE."), true);
        } else if (random.chance(1.0 / 240)) {
            rival.target = food->node->position.x();
            rival.mode = Rival::Mode::walk;
        }
    }
    const auto ball = scene_.things->first(QStringLiteral("ball"));
    if (ball && ball->resting && std::abs(ball->bottom() - feet.y()) <= 6) {
        if (std::abs(ball->node->position.x() - feet.x()) <= 26 && state_.lastRivalKick.over(scene_.now, 3)) {
            const double d = feet.x() <= scene_.me->pos.x() ? 1 : -1;
            state_.lastRivalKick = scene_.now;
            ball->vel = {d * random.uniform(400, 800), random.uniform(500, 900)};
            ball->resting = false;
            ball->quietUntil = scene_.now + 0.5;
        } else if (random.chance(1.0 / 400)) {
            rival.target = ball->node->position.x();
            rival.mode = Rival::Mode::walk;
        }
    }
}

void Baz::startBanter() {
    if (!state_.rival || !scene_.me) return;
    auto& rival = *state_.rival;
    if (scene_.locomotion.riding) {
        state_.nextBanter = scene_.now + 7;
        scene_.speak(rival.actor, QStringLiteral("Come down here a second!"));
        if (!scene_.extras.stay) {
            const double side = scene_.me->pos.x() > rival.actor.pos.x() ? 1 : -1;
            const double x =
                std::clamp(rival.actor.pos.x() + 110 * side, 50.0, scene_.world.size.width() - 50);
            const auto display = scene_.world.screen({x, rival.actor.pos.y()});
            scene_.leap({x, display ? display->floor : scene_.world.floorY});
        }
        return;
    }
    state_.nextBanter = scene_.now + Random::shared().uniform(40, 75);
    if (afoot(rival)) {
        rival.target =
            scene_.me->pos.x() > rival.actor.pos.x() ? scene_.me->pos.x() - 80 : scene_.me->pos.x() + 80;
        rival.mode = Rival::Mode::walk;
    }
    if (scene_.mode == ZibScene::Mode::walk) scene_.mode = ZibScene::Mode::idle;
    scene_.locomotion.onArrive = nullptr;
    scene_.timer = 3;
    if (!scene_.brain->enabled) {
        beginConvo(std::nullopt);
        return;
    }
    state_.waitingExchange = true;
    const QString told = scene_.situation(QStringLiteral("You and Baz have stopped for a chat."));
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(scene_.shared_from_this());
    scene_.brain->exchange(told, [self, told](std::optional<Brain::Exchange> lines) {
        if (const auto scene = self.lock()) scene->baz().result(told, std::move(lines));
    });
}

void Baz::result(const QString& told, std::optional<Chat> lines) {
    state_.waitingExchange = false;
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

void Baz::beginConvo(std::optional<Chat> lines) {
    if (!state_.rival) return;
    auto& random = Random::shared();
    const bool lab = desk::Desktop::shared().isLab();
    if (!lines) {
        std::vector<int> choices;
        for (int i = 0; i < int(Lines::bazChats().size()); ++i)
            if (!state_.lastBazChat || *state_.lastBazChat != i) choices.push_back(i);
        const int pick = choices[size_t(random.index(int(choices.size())))];
        state_.lastBazChat = pick;
        if (!lab) Settings::lastBazChat.set(pick);
        lines = Lines::bazChats()[size_t(pick)];
    }
    state_.convo = std::move(*lines);
    state_.convoTimer = 0.6;
    state_.scuffleAfter = random.chance(0.35);
}

void Baz::tickConversation(double dt) {
    if (state_.scuffleAt && scene_.now >= *state_.scuffleAt) {
        state_.scuffleAt.reset();
        scuffle();
    }
    if (state_.convo.empty() || !state_.rival || !scene_.me) return;
    auto& rival = *state_.rival;
    const bool bazRight = rival.actor.pos.x() >= scene_.me->pos.x();
    if (scene_.mode == ZibScene::Mode::idle) {
        scene_.timer = std::max(scene_.timer, 0.5);
        scene_.me->rig->facing = bazRight ? 1 : -1;
    }
    if (rival.mode == Rival::Mode::idle) rival.actor.rig->facing = bazRight ? -1 : 1;
    state_.convoTimer -= dt;
    if (state_.convoTimer > 0) return;
    const auto [speaker, line] = state_.convo.front();
    state_.convo.erase(state_.convo.begin());
    scene_.speak(speaker == 0 ? *scene_.me : rival.actor, line);
    scene_.speech.lastSay = scene_.now;
    state_.convoTimer = 2.1 + 0.04 * line.size();
    if (state_.convo.empty() && state_.scuffleAfter) state_.scuffleAt = scene_.now + state_.convoTimer;
}

void Baz::scuffle() {
    if (!state_.rival || !afoot(*state_.rival)) return;
    if ((scene_.mode != ZibScene::Mode::idle && scene_.mode != ZibScene::Mode::walk) ||
        scene_.locomotion.riding)
        return;
    auto& rival = *state_.rival;
    if (std::abs(rival.actor.pos.x() - scene_.me->pos.x()) >= 260) return;

    using kit::Action;
    auto boom = kit::SpriteNode::make(SpriteBook::shared().texture(QStringLiteral("boom")));
    boom->anchorPoint = {0.5, 0.5};
    boom->setScale(3);
    boom->position = {(rival.actor.pos.x() + scene_.me->pos.x()) / 2, scene_.me->pos.y() + 30};
    boom->zPosition = 45;
    scene_.addChild(boom);
    boom->run(Action::sequence(
        {Action::group({Action::scaleTo(9, 0.3), Action::fadeOut(0.35)}), Action::removeFromParent()}));

    scene_.locomotion.landingRemark =
        Remark{QStringLiteral("You just had a scrap with Baz and you reckon you won."),
               QStringLiteral("And stay down.")};
    Achievements::shared().unlock(QStringLiteral("scrap"));
    Sound::shared().play(QStringLiteral("hurt"));
    const double s = scene_.me->pos.x() >= rival.actor.pos.x() ? 1 : -1;
    scene_.launch(650 * s, 700, -9 * s);
    scene_.locomotion.thrown = true;
    rival.actor.vel = {-650 * s, 700};
    rival.actor.spin = 9 * s;
    rival.thrown = true;
    rival.mode = Rival::Mode::air;
    adjust(scene_.memory->data.boredom, -20);
}
