#include "tools/LabVisits.h"

#include "kit/Action.h"
#include "kit/Logging.h"
#include "scene/Stage.h"
#include "scene/ZibScene.h"
#include "services/Defaults.h"
#include "tools/Lab.h"
#include "tools/StageSequence.h"
#include "visits/FakeFriend.h"
#include "visits/PretendDiscovery.h"
#include "visits/VisitTrip.h"
#include "visits/Visits.h"

#include <map>

namespace LabVisits {

namespace {

// Fixed friend codes, of the form the friend list accepts.
const QString strangerCode = QStringLiteral("ZIB-1A2B3C4D");
const QString developerCode = QStringLiteral("ZIB-00DE7E10");

void deliver(const VisitLink::Ptr& link, const VisitMessage& record) {
    if (link->closed() || !link->onMessage) return;
    link->onMessage(record.cleaned());
}

struct Attached {
    std::unique_ptr<Visits> visits;
    std::unique_ptr<VisitTrip> trip;
};
std::map<const ZibScene*, Attached>& attached() {
    static std::map<const ZibScene*, Attached> list;
    return list;
}

// The scene's visits, or null (with one log line) for a scene without them.
Visits* visitsFor(const ZibScene& scene, const char* what) {
    Visits* visits = visitsOf(scene);
    if (!visits) qCWarning(logVisits) << "no visit code on this scene: nothing" << what;
    return visits;
}

void knockWith(ZibScene& scene, const KnockFixture& knock) {
    Visits* visits = visitsFor(scene, "knocks");
    if (!visits) return;
    visits->knocked(pretendLink(), knock.record, knock.from, knock.stranger, true);
}

// Headless runs have nobody to click the door: it is let in 3 s later.
void answerSoon(ZibScene& scene) {
    if (!Lab::headless) return;
    const ZibScene* key = &scene;
    scene.run(kit::Action::sequence({kit::Action::wait(3), kit::Action::run([key] {
                                         if (Visits* visits = visitsOf(*key)) visits->answerDoor(true);
                                     })}));
}

} // namespace

KnockFixture fixture(Knock which) {
    VisitMessage m;
    m.kind = QStringLiteral("knock");
    switch (which) {
    case Knock::friendly: // the practice friend's own pet, Sam's Gerald
        return {FakeFriend::visitorCard(), std::nullopt, false};
    case Knock::stranger:
        m.pet = QStringLiteral("Pip");
        m.colour = 0xFF6B81;
        m.mischief = QStringLiteral("nick");
        m.preset = 3;
        return {m, strangerCode, true};
    case Knock::developer: // the developer's pet through a black hole, as the staged run knocks
        m = Stage::knockRecord();
        m.gift = QStringLiteral("dinner");
        m.preset = 0;
        return {m, developerCode, true};
    case Knock::dropIn:
        m = Stage::knockRecord();
        m.note = QStringLiteral("Thanks for trying Pemmet!");
        m.shower = true;
        return {m, std::nullopt, false};
    }
    return {m, std::nullopt, false};
}

VisitLink::Ptr pretendLink() {
    return VisitLink::overClosures([](const VisitMessage&) {}, [] {});
}

VisitLink::Ptr pretendHost(ZibScene& scene) {
    auto link = pretendLink();
    using kit::Action;
    scene.run(Action::sequence(
        {Action::wait(2), Action::run([link] { deliver(link, FakeFriend::answerRecord()); }), Action::wait(6),
         Action::run([link] { deliver(link, FakeFriend::homeRecord(false)); })}));
    return link;
}

std::shared_ptr<ZibScene> withVisits(std::unique_ptr<ZibScene> made) {
    ZibScene* scene = made.release();
    auto state = std::make_unique<VisitState>(
        Defaults::shared(), std::make_unique<PretendDiscovery>(PretendDiscovery::makeNetwork()));
    Attached pieces;
    pieces.visits = std::make_unique<Visits>(*scene, std::move(state));
    pieces.visits->install();
    pieces.trip = std::make_unique<VisitTrip>(*pieces.visits);
    attached()[scene] = std::move(pieces);
    return std::shared_ptr<ZibScene>(scene, [](ZibScene* gone) {
        auto it = attached().find(gone);
        if (it != attached().end()) {
            Attached pieces = std::move(it->second);
            attached().erase(it);
            pieces.trip.reset(); // the trip before the visits it hooks into
            pieces.visits.reset();
        }
        delete gone;
    });
}

Visits* visitsOf(const ZibScene& scene) {
    auto it = attached().find(&scene);
    return it == attached().end() ? nullptr : it->second.visits.get();
}

VisitTrip* tripOf(const ZibScene& scene) {
    auto it = attached().find(&scene);
    return it == attached().end() ? nullptr : it->second.trip.get();
}

void knock(Knock which, ZibScene& scene) {
    knockWith(scene, fixture(which));
    answerSoon(scene);
}

void developerKnock(ZibScene& scene) {
    KnockFixture knock = fixture(Knock::developer);
    knock.record.gift.reset();
    knock.record.preset.reset();
    knock.from.reset();
    knock.stranger = false;
    // The door opens without a word from him.
    const bool wasMuted = scene.speech.muted;
    scene.speech.muted = true;
    knockWith(scene, knock);
    scene.speech.muted = wasMuted;
}

void holeAt(double x, double lift) {
    Stage::hole = QPointF(x, lift);
}

void trip(ZibScene& scene) {
    VisitTrip* trip = tripOf(scene);
    if (!trip) {
        qCWarning(logVisits) << "no visit code on this scene: he stays home";
        return;
    }
    Lab::host = pretendHost;
    VisitNet::Peer peer;
    peer.id = QStringLiteral("lab");
    peer.owner = QStringLiteral("Sam");
    peer.pet = QStringLiteral("Gerald");
    peer.code = QStringLiteral("LAB-0000");
    peer.online = true;
    peer.stranger = false;
    trip->sendVisiting(peer, QStringLiteral("Hello from the lab"), QStringLiteral("biscuit"),
                       QStringLiteral("none"), std::nullopt);
}

} // namespace LabVisits
