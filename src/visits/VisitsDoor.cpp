// Answering the door: the knock, the door with its buttons, letting the guest in or turning him away.
#include "visits/Visits.h"

#include "gfx/BlackHole.h"
#include "gfx/PixelDraw.h"
#include "kit/Action.h"
#include "kit/Logging.h"
#include "scene/Stage.h"
#include "scene/ZibScene.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "services/Sound.h"

#include <algorithm>
#include <cmath>

namespace {
QString pick(const QStringList& lines) {
    return lines[Random::shared().index(int(lines.size()))];
}

VisitMessage refusal() {
    VisitMessage answer;
    answer.kind = QStringLiteral("answer");
    answer.accepted = false;
    return answer;
}

bool isBlackHole(const kit::SpriteNode::Ptr& door) {
    return door && door->name == Doors::blackHoleName;
}
} // namespace

bool Visits::busy() const {
    const auto& s = *state;
    return s.inbound || s.guest || s.caller || s.leavingBy;
}

void Visits::knocked(VisitLink::Ptr link, const VisitMessage& message, std::optional<QString> code,
                     bool stranger, bool trusted) {
    auto& s = *state;
    const bool blocked = code && s.relay->friendList().blocked().contains(*code);
    const bool localOff = !code && !trusted && !SettingsView::allowed(Settings::visits.name());
    if (busy() || blocked || scene.mode == ZibScene::Mode::away || localOff) {
        qCInfo(logVisits) << "knock refused:"
                          << (busy()     ? "busy"
                              : blocked  ? "blocked"
                              : localOff ? "local visits off"
                                         : "away");
        sendLast(link, refusal());
        return;
    }
    // Cleaned again here: whatever carried it, nothing of the record is used before this.
    VisitMessage record = message.cleaned();
    if (stranger) record.note = VisitMessage::presetText(record.preset);
    // The developer's presents come only from a source the relay vouches for by name.
    if (!trusted && (stranger || !code)) {
        record.shower.reset();
        record.dev.reset();
    }
    s.inbound = link;
    s.caller = record;
    s.callerCode = code;
    s.callerStranger = stranger;
    s.knockedAt = scene.now;
    if (link) {
        std::weak_ptr<int> alive = alive_;
        link->onClosed = [this, alive] {
            if (alive.lock()) callerVanished();
        };
    }
    placeDoor(record);

    const QString pet = record.pet;
    const QString from = record.owner.isEmpty() ? QStringLiteral("someone else's") : record.owner + "'s";
    // A door is remarked on even over his chatter; but callers that knock and go again at once get no
    // more remarks (nor model requests) than anything else does: after one, the next waits a chat gap.
    const bool force = scene.now - s.knockRemarkAt >= scene.speech.chatGap;
    if (force) s.knockRemarkAt = scene.now;
    scene.remark("There is knocking at a door that has just appeared on the screen. It is " + pet +
                     ", a creature like you from " + from + " computer, come to visit.",
                 QStringLiteral("Someone's at the door."), force);
}

void Visits::placeDoor(const VisitMessage& record) {
    auto& s = *state;
    const auto& world = scene.world;
    const QRectF S = world.screens.empty() ? QRectF(QPointF(0, 0), world.size) : world.screens.front().frame;
    double x = scene.me->pos.x() < S.center().x() ? S.center().x() + 0.22 * S.width()
                                                  : S.center().x() - 0.22 * S.width();
    x = std::clamp(x, S.left() + 80, S.right() - 80);
    double lift = 104;
    const bool hole = record.entrance == Doors::blackHoleName;
    if (hole) {
        auto& random = Random::shared();
        x = random.uniform(S.left() + 220, S.right() - 220);
        lift = random.uniform(170, std::max(180.0, std::min(S.height() / 2, 460.0)));
        if (::Stage::hole) {
            x = ::Stage::hole->x();
            lift = ::Stage::hole->y();
        }
    }
    const auto display = world.screen(QPointF(x, S.top()));
    const double floor = display ? display->floor : world.floorY;
    s.door = scene.doors().make(QPointF(x, floor), record.entrance.value_or(QString()), lift);
    s.doorFloor = floor;

    // Three knocks and a long wait, twenty times: 113.2 s of knocking.
    std::weak_ptr<kit::SpriteNode> weakDoor = s.door;
    auto knock = kit::Action::run([this, weakDoor, alive = std::weak_ptr<int>(alive_)] {
        Sound::shared().play(QStringLiteral("knock"));
        const auto door = weakDoor.lock();
        if (alive.lock() && isBlackHole(door)) BlackHole::pulse(*door, scene);
    });
    auto shake = kit::Action::sequence({kit::Action::moveBy(2, 0, 0.05), kit::Action::moveBy(-2, 0, 0.05)});
    auto once = kit::Action::sequence({knock, shake, kit::Action::wait(0.18), knock, shake,
                                       kit::Action::wait(0.18), knock, shake, kit::Action::wait(5)});
    s.door->run(kit::Action::repeat(once, 20), QStringLiteral("knocking"));

    const double y = hole ? s.door->position.y() + 112 : floor + 142;
    auto letIn = Doors::floatingButton(QStringLiteral("LET HIM IN"), QColor::fromRgbF(0.36, 0.77, 0.42));
    auto notNow = Doors::floatingButton(QStringLiteral("NOT NOW"), PixelDraw::muted());
    const double wL = letIn->frame().width(), wN = notNow->frame().width();
    letIn->position = {x - wN / 2 - 4, y};
    notNow->position = {x + wL / 2 + 4, y};
    QStringList lines;
    if (record.dev.value_or(false))
        lines = {QStringLiteral("A HOLE IN SPACE"),
                 QStringLiteral("THE DEVELOPER'S ZIB WANTS TO COME THROUGH"), "HE'S CALLED " + record.pet};
    else if (s.callerStranger)
        lines = {QStringLiteral("KNOCK KNOCK"), QStringLiteral("A STRANGER'S ZIB IS AT THE DOOR"),
                 "HE'S CALLED " + record.pet};
    else
        lines = {QStringLiteral("KNOCK KNOCK"), record.label() + " IS AT THE DOOR"};
    auto sign = PixelDraw::banner(lines, PixelDraw::gold());
    sign->position = {x, y + 54};
    sign->zPosition = 70;
    sign->name = QStringLiteral("sign");
    for (const auto& node : {letIn, notNow, sign})
        scene.stageRoot(node->position)->addChild(node);
    s.buttons = {{letIn, true}, {notNow, false}, {sign, true}};
}

void Visits::answerDoor(bool letIn) {
    auto& s = *state;
    if (!s.caller || s.guest || !s.door) return;
    clearButtons();
    if (!letIn) {
        const auto link = std::move(s.inbound);
        s.inbound.reset();
        if (link) {
            sendLast(link, refusal());
        }
        scene.doors().dismiss(s.door, 0);
        resetHosting();
        return;
    }
    letGuestIn();
}

void Visits::letGuestIn() {
    auto& s = *state;
    const VisitMessage& record = *s.caller;
    if (s.inbound) {
        VisitMessage acceptance;
        acceptance.kind = QStringLiteral("answer");
        const auto [owner, pet] = identity();
        acceptance.owner = owner;
        acceptance.pet = pet;
        acceptance.accepted = true;
        s.inbound->send(acceptance, false);
    }
    const auto door = s.door;
    scene.doors().swing(door, true);
    std::weak_ptr<kit::SpriteNode> weakDoor = door;
    door->run(kit::Action::sequence(
        {kit::Action::wait(1.2), kit::Action::run([this, weakDoor, alive = std::weak_ptr<int>(alive_)] {
             if (alive.lock()) scene.doors().swing(weakDoor.lock(), false);
         })}));
    const QPointF spawn = isBlackHole(door) ? QPointF(door->position.x(), door->position.y() - 34)
                                            : QPointF(door->position.x(), s.doorFloor);

    auto guest = std::make_unique<Rival>(scene, scene.world, true, PixelLook::main());
    auto& actor = guest->actor;
    actor.pos = spawn;
    guest->mode = Rival::Mode::walk;
    guest->timer = 1;
    guest->target = spawn.x();
    guest->exitX = spawn.x();
    guest->face = Face::content;

    auto& rig = *actor.rig;
    Colours tint;
    if (record.colour)
        tint = PixelDraw::shades(quint32(*record.colour));
    else if (PixelDraw::bodyColours().empty())
        tint = PixelDraw::shades(0x6FD08A); // two default creatures must be told apart
    if (tint != rig.tint) {
        rig.tint = tint;
        rig.repaint();
    }
    rig.hatOn = record.hat == QStringLiteral("party");
    rig.crown = record.hat == QStringLiteral("crown");
    rig.festive = record.hat == QStringLiteral("santa");
    rig.refreshHat();
    if (record.shades.value_or(false)) {
        rig.shades = true;
        rig.refreshWear();
    }
    if (record.shoes.value_or(false) && !rig.shoes) {
        rig.shoes = true;
        rig.repaint();
    }
    guest->onLanded = [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock() && state->guest)
            scene.speak(state->guest->actor, pick({QStringLiteral("I'm a guest!"),
                                                   QStringLiteral("Is this how you treat visitors?"),
                                                   QStringLiteral("Steady on.")}));
    };
    scene.doors().emerge(actor, door);
    if (guest->mode == Rival::Mode::idle || guest->mode == Rival::Mode::walk) {
        guest->target = door->position.x() + (scene.me->pos.x() > door->position.x() ? 110 : -110);
        guest->mode = Rival::Mode::walk;
    }
    s.guest = std::move(guest);
    scene.visitHooks.guest = s.guest.get();

    s.tag = kit::LabelNode::make(record.label(), QStringLiteral("Menlo-Bold"), 11);
    s.tag->fontColour = Qt::white;
    s.tag->zPosition = 29;
    s.tag->position = actor.pos;
    scene.stageRoot(actor.pos)->addChild(s.tag);
    s.arrivedAt = scene.now;
    s.nextChat = scene.now + 16;
    scene.speak(actor, record.owner.isEmpty() ? QStringLiteral("Hello. Nice place.")
                                              : "Hello. I'm " + record.owner + "'s.");
    auto& data = scene.memory->data;
    data.boredom = std::clamp(data.boredom - 30, 0.0, 100.0);
    Achievements::shared().bump(QStringLiteral("guests"), 1);
}

void Visits::callerVanished() {
    auto& s = *state;
    qCInfo(logVisits) << "the caller's line closed" << (s.guest ? "while hosting" : "while knocking");
    s.inbound.reset();
    clearButtons();
    if (s.guest) {
        auto& actor = s.guest->actor;
        actor.remove();
        scene.doors().floatPixelAt(QStringLiteral("puff"), actor.pos);
    }
    if (s.tag) s.tag->removeFromParent();
    scene.doors().dismiss(s.door, 0);
    resetHosting();
    window->closeReply();
}

void Visits::clearButtons() {
    auto& s = *state;
    for (const auto& button : s.buttons)
        button.node->removeFromParent();
    s.buttons.clear();
    if (s.door) s.door->removeAction(QStringLiteral("knocking"));
}

void Visits::resetHosting() {
    auto& s = *state;
    if (scene.pointer.held == ZibScene::Held::guest) scene.pointer.held.reset();
    scene.visitHooks.guest = nullptr;
    s.door.reset();
    s.guest.reset();
    s.tag.reset();
    s.caller.reset();
    s.callerCode.reset();
    s.nicking.reset();
    s.callerStranger = false;
    s.leaving = false;
    s.replied = false;
    s.delivered = false;
    s.pranked = false;
    s.events.clear();
    s.took.reset();
}

bool Visits::guestHit(QPointF p) const {
    return state->guest && ZibScene::bodyHit(state->guest->actor, p);
}

bool Visits::visitHover(QPointF p) const {
    const auto& s = *state;
    for (const auto& button : s.buttons)
        if (button.node->name != QStringLiteral("sign") && button.node->frame().contains(p)) return true;
    if (s.caller && !s.guest && s.door) return s.door->frame().contains(p);
    return guestHit(p);
}

bool Visits::visitClick(QPointF p) {
    auto& s = *state;
    for (const auto& button : s.buttons)
        if (button.node->name != QStringLiteral("sign") && button.node->frame().contains(p)) {
            answerDoor(button.accept);
            return true;
        }
    if (s.caller && !s.guest && s.door && s.door->frame().contains(p)) {
        answerDoor(true);
        return true;
    }
    if (!guestHit(p)) return false;
    auto& guest = *s.guest;
    guest.actor.rig->squash->removeAllActions();
    guest.actor.rig->squash->setScale(1);
    guest.mode = Rival::Mode::grabbed;
    scene.pointer.held = ZibScene::Held::guest;
    scene.pointer.grabOffset = guest.actor.pos - p;
    scene.speak(guest.actor, pick({QStringLiteral("Oh. Hello."), QStringLiteral("Careful, I'm visiting."),
                                   QStringLiteral("Put me down, please.")}));
    return true;
}
