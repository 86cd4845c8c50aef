#include "visits/VisitTrip.h"

#include "desk/Desktop.h"
#include "kit/Action.h"
#include "kit/Logging.h"
#include "scene/ZibScene.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "visits/Postcard.h"
#include "visits/TripStory.h"
#include "visits/Visits.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

namespace {

using Mode = ZibScene::Mode;

int costOf(const std::vector<VisitMessage::Priced>& table, const std::optional<QString>& key) {
    if (!key) return 0;
    for (const auto& row : table)
        if (row.key == *key) return row.cost;
    return 0;
}

} // namespace

VisitTrip::VisitTrip(Visits& visits)
    : visits_(visits) {
    visits_.tickTrip = [this](double) { tick(); };
    if (auto* plain = dynamic_cast<PlainVisitWindow*>(visits_.window.get()))
        plain->sendDefaultPack = [this](const VisitNet::Peer& peer) {
            // The dialog's starting pack: no gift, no prank, the first card between strangers.
            sendVisiting(peer, std::nullopt, std::nullopt, QStringLiteral("none"),
                         peer.stranger ? std::optional<qint64>(0) : std::nullopt);
        };
    visits_.scene.shop.visitSubmenu = [this](QMenu* parent) { return visitMenu(parent); };
}

VisitTrip::~VisitTrip() {
    visits_.tickTrip = nullptr;
    if (auto* plain = dynamic_cast<PlainVisitWindow*>(visits_.window.get())) plain->sendDefaultPack = nullptr;
    visits_.scene.shop.visitSubmenu = nullptr;
}

void VisitTrip::later(double seconds, std::function<void()> step) {
    std::weak_ptr<int> alive = alive_;
    visits_.scene.run(kit::Action::sequence({kit::Action::wait(seconds), kit::Action::run([alive, step] {
                                                 if (alive.lock()) step();
                                             })}));
}

int VisitTrip::visitCost(const std::optional<QString>& gift, const std::optional<QString>& prank) {
    return costOf(VisitMessage::gifts(), gift) + costOf(VisitMessage::pranks(), prank);
}

QString VisitTrip::doorStyle() const {
    return visits_.state->relay->isDev() || asDeveloper ? QStringLiteral("blackhole") : QString();
}

VisitMessage VisitTrip::knockRecord(const VisitNet::Peer& to, const std::optional<QString>& note,
                                    const std::optional<QString>& gift, const std::optional<QString>& prank,
                                    std::optional<qint64> preset) const {
    const ZibScene& scene = visits_.scene;
    VisitMessage m;
    m.kind = QStringLiteral("knock");
    std::tie(m.owner, m.pet) = Visits::identity();
    m.colour = Settings::bodyColour.stored();
    const auto& rig = *scene.me->rig;
    if (scene.festive())
        m.hat = QStringLiteral("santa");
    else if (rig.crown)
        m.hat = QStringLiteral("crown");
    else if (scene.ownsHat && scene.hatOn)
        m.hat = QStringLiteral("party");
    m.shades = rig.shades;
    m.shoes = rig.shoes;
    m.gift = gift;
    m.mischief = prank;
    if (to.stranger)
        m.preset = preset; // between strangers only the canned cards travel
    else
        m.note = VisitMessage::tidyNote(note);
    return m;
}

bool VisitTrip::sendVisiting(const VisitNet::Peer& to, const std::optional<QString>& note,
                             const std::optional<QString>& gift, const std::optional<QString>& prank,
                             std::optional<qint64> preset) {
    ZibScene& scene = visits_.scene;
    VisitState& state = *visits_.state;
    if (!scene.me || scene.mode == Mode::inCannon || scene.mode == Mode::away || state.leavingBy ||
        state.guest || state.caller)
        return false;
    if (!desk::Desktop::shared().isLab() && !scene.spend(visitCost(gift, prank))) return false;
    scene.settle();

    state.carrying = knockRecord(to, note, gift, prank, preset);
    state.destination = to;

    const auto [lo, hi] = scene.walkRange();
    const QPointF at = scene.me->pos;
    state.homeSpot = {std::clamp(at.x() + ((lo + hi) / 2 > at.x() ? 90 : -90), lo, hi), at.y()};
    state.ownDoor = scene.doors().make(state.homeSpot, doorStyle(), Random::shared().uniform(130, 230));
    state.leavingBy = scene.now + leaveWithin;

    scene.remark(
        QStringLiteral("A door has appeared and you are about to go through it to visit ") + to.pet +
            QStringLiteral(", a creature like you who lives on ") +
            (to.owner.isEmpty() ? QStringLiteral("someone else's") : to.owner + QStringLiteral("'s")) +
            QStringLiteral(" computer."),
        QStringLiteral("Right. Off to ") + to.label() + QStringLiteral("."), true);

    later(1.6, [this] {
        ZibScene& s = visits_.scene;
        const VisitState& st = *visits_.state;
        if (!st.leavingBy || s.mode != Mode::idle || !st.ownDoor) return;
        s.walk(st.ownDoor->position.x(), 110);
        std::weak_ptr<int> alive = alive_;
        s.locomotion.onArrive = [this, alive] {
            if (alive.lock()) stepThroughDoor();
        };
    });
    return true;
}

void VisitTrip::tick() {
    ZibScene& scene = visits_.scene;
    VisitState& state = *visits_.state;
    if (state.leavingBy && scene.now > *state.leavingBy) stepThroughDoor();
    if (scene.mode != Mode::away) return;
    const double away = scene.now - state.awaySince;
    if (!state.letIn && away > nobodyAfter)
        comeHome(std::nullopt, QStringLiteral("nobody"));
    else if (state.letIn && away > lostAfter)
        comeHome(std::nullopt, QStringLiteral("lost"));
}

VisitLink::Ptr VisitTrip::connect(const VisitNet::Peer& to, const VisitMessage& record) {
    if (pretendHost) return pretendHost(visits_.scene);
    VisitState& state = *visits_.state;
    if (to.endpoint) return state.net->knock(*to.endpoint, record);
    if (to.stranger) return state.relay->knock(std::nullopt, record);
    if (to.code) return state.relay->knock(to.code, record);
    qCWarning(logVisits) << "a trip to a pet with neither an address nor a friend code";
    return nullptr;
}

void VisitTrip::stepThroughDoor() {
    ZibScene& scene = visits_.scene;
    VisitState& state = *visits_.state;
    if (!state.leavingBy || !state.carrying || !state.destination) return;
    state.leavingBy.reset();
    scene.settle();
    scene.doors().swing(state.ownDoor, true);
    scene.mode = Mode::away;
    std::weak_ptr<int> alive = alive_;
    scene.doors().vanish(*scene.me, state.ownDoor, false, [this, alive] {
        if (!alive.lock()) return;
        auto& me = *visits_.scene.me;
        me.rig->hidden = true;
        me.shadow->hidden = true;
        me.rig->squash->setScale(1);
        me.rig->alpha = 1;
        me.rig->zRotation = 0;
    });
    state.awaySince = scene.now;
    state.letIn = false;
    scene.doors().dismiss(state.ownDoor, 1.1);
    state.ownDoor = nullptr;

    const VisitNet::Peer setOutFor = *state.destination;
    VisitLink::Ptr link = connect(setOutFor, *state.carrying);
    if (!link) {
        comeHome(std::nullopt, QStringLiteral("nobody"));
        return;
    }
    // Only the trip's current link speaks: a late record or close of an old one does nothing.
    std::weak_ptr<VisitLink> weakLink = link;
    link->onMessage = [this, alive, weakLink, setOutFor](const VisitMessage& record) {
        auto l = weakLink.lock();
        if (alive.lock() && l && visits_.state->outbound == l) answered(*l, setOutFor, record);
    };
    link->onClosed = [this, alive, weakLink] {
        auto l = weakLink.lock();
        if (alive.lock() && l && visits_.state->outbound == l) closed(*l);
    };
    state.outbound = link;
    // A transport that could not even begin has ended already.
    if (link->closed()) closed(*link);
}

void VisitTrip::answered(const VisitLink& link, const VisitNet::Peer& setOutFor, VisitMessage record) {
    VisitState& state = *visits_.state;
    // From strangers only the canned cards count.
    if (setOutFor.stranger || link.stranger) record.note = VisitMessage::presetText(record.preset);
    if (record.kind == QLatin1String("answer")) {
        if (record.accepted != true) {
            comeHome(std::nullopt, QStringLiteral("declined"));
            return;
        }
        if (setOutFor.stranger && state.destination) {
            state.destination->owner = record.owner;
            if (!record.pet.isEmpty()) state.destination->pet = record.pet;
            state.destination->stranger = false;
        }
        state.letIn = true;
        const QString label = state.destination ? state.destination->label() : setOutFor.label();
        visits_.scene.toast({QStringLiteral("HE'S IN"), label + QStringLiteral(" LET HIM IN")});
    } else if (record.kind == QLatin1String("home")) {
        comeHome(std::move(record), std::nullopt);
    }
}

void VisitTrip::closed(const VisitLink& link) {
    if (visits_.scene.mode != Mode::away) return;
    comeHome(std::nullopt, visits_.state->letIn ? QStringLiteral("lost")
                                                : link.closeReason.value_or(QStringLiteral("nobody")));
}

void VisitTrip::comeHome(std::optional<VisitMessage> reply, std::optional<QString> why) {
    ZibScene& scene = visits_.scene;
    VisitState& state = *visits_.state;
    if (scene.mode != Mode::away) return;
    if (VisitLink::Ptr link = std::exchange(state.outbound, nullptr)) {
        link->onClosed = nullptr;
        link->onMessage = nullptr;
        link->close();
    }
    const std::optional<VisitMessage> carried = std::exchange(state.carrying, std::nullopt);
    const std::optional<VisitNet::Peer> destination = state.destination;

    const QString style = doorStyle();
    const double floor = scene.world.below(state.homeSpot + QPointF(0, 40)).y;
    const auto door =
        scene.doors().make({state.homeSpot.x(), floor}, style, Random::shared().uniform(150, 300));
    scene.doors().swing(door, true);
    scene.doors().dismiss(door, 1.4);

    auto& me = *scene.me;
    me.pos = {state.homeSpot.x(), style.isEmpty() || !door ? floor + 2 : door->position.y() - 34};
    me.vel = {0, 0};
    scene.doors().emerge(me, door);
    me.rig->hidden = false;
    me.shadow->hidden = false;
    scene.locomotion.thrown = false;
    scene.mode = Mode::air;

    TripStory::Told told;
    std::optional<QString> broughtBack; // the packed gift after a reason, the took thing after a reply
    if (!reply) {
        told = TripStory::forReason(why.value_or(QStringLiteral("lost")), TripStory::label(destination));
        if (carried) broughtBack = carried->gift;
    } else {
        const TripStory::FromReply lines = TripStory::linesOf(*reply);
        told = TripStory::forReply(*reply, destination);
        auto& data = scene.memory->data;
        data.hunger += lines.effects.hunger;
        data.mood += lines.effects.mood;
        data.boredom -= 40;
        data.clampNeeds();
        if (lines.effects.drunk) scene.drunkUntil = scene.now + 45;
        if (lines.effects.soot) scene.sootUntil = scene.now + 40;
        broughtBack = lines.took;
        Achievements::shared().bump(QString::fromLatin1(Achievements::tripsKey), 1);
    }

    const std::optional<QString> replyGift = reply ? reply->gift : std::nullopt;
    const std::optional<QString> note = reply ? reply->note : std::nullopt;
    const QPointF dropAt(state.homeSpot.x(), floor + 40);
    later(1.0, [this, told, broughtBack, replyGift, note, destination, dropAt] {
        ZibScene& s = visits_.scene;
        s.remark(told.situation, told.fallback, true);
        if (broughtBack) visits_.dropGift(*broughtBack, dropAt);
        if (replyGift) visits_.dropGift(*replyGift, dropAt);
        if (!note || !destination) return;
        later(2.5, [this, note, destination] {
            Postcard::keep(Postcard{destination->owner, destination->pet, *note, QDateTime::currentDateTime(),
                                    std::nullopt});
            visits_.window->cards();
        });
    });
}
