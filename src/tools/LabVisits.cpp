#include "tools/LabVisits.h"

#include "kit/Action.h"
#include "scene/ZibScene.h"
#include "visits/FakeFriend.h"

#include <cstdio>

namespace LabVisits {

namespace {

// Fixed friend codes, of the form the friend list accepts.
const QString strangerCode = QStringLiteral("ZIB-1A2B3C4D");
const QString developerCode = QStringLiteral("ZIB-00DE7E10");

void deliver(const VisitLink::Ptr& link, const VisitMessage& record) {
    if (link->closed() || !link->onMessage) return;
    link->onMessage(record.cleaned());
}

void notInThisBuild() {
    std::fputs("The visit scene is not in this build: nobody knocks and he stays home.\n", stderr);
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
    case Knock::developer:
        m.owner = QStringLiteral("The Developer");
        m.pet = QStringLiteral("Nebula");
        m.colour = 0xA78BFA;
        m.hat = QStringLiteral("crown");
        m.gift = QStringLiteral("dinner");
        m.preset = 0;
        m.entrance = QStringLiteral("blackhole");
        m.dev = true;
        return {m, developerCode, true};
    case Knock::dropIn:
        m.owner = QStringLiteral("The Developer");
        m.pet = QStringLiteral("Nebula");
        m.colour = 0xA78BFA;
        m.hat = QStringLiteral("crown");
        m.note = QStringLiteral("Thanks for trying Pemmet!");
        m.entrance = QStringLiteral("blackhole");
        m.dev = true;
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

bool sceneHasVisits() {
    return false;
}

void knock(Knock which, ZibScene& scene) {
    (void)which;
    (void)scene;
    notInThisBuild();
}

void developerKnock(ZibScene& scene) {
    (void)scene;
    notInThisBuild();
}

void holeAt(double x, double lift) {
    (void)x;
    (void)lift;
}

void trip(ZibScene& scene) {
    (void)scene;
    notInThisBuild();
}

} // namespace LabVisits
