// Answering the door: the knock, the door with its buttons, letting the guest in or turning him away.
#include "visits/Visits.h"

#include "scene/ZibScene.h"

void Visits::knocked(VisitLink::Ptr link, const VisitMessage& message, std::optional<QString> code,
                     bool stranger, bool trusted) {
    (void)message;
    (void)code;
    (void)stranger;
    (void)trusted;
    if (link) link->send(VisitMessage{QStringLiteral("answer")}, true);
}

void Visits::answerDoor(bool letIn) {
    (void)letIn;
}

void Visits::callerVanished() {}

void Visits::clearButtons() {}

void Visits::resetHosting() {}

bool Visits::visitHover(QPointF p) const {
    (void)p;
    return false;
}

bool Visits::visitClick(QPointF p) {
    (void)p;
    return false;
}

bool Visits::guestHit(QPointF p) const {
    return state->guest && ZibScene::bodyHit(state->guest->actor, p);
}
