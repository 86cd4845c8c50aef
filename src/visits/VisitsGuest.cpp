// The guest's stay: the visit tick, the guest's timeline and menu, the goodbye and the reply.
#include "visits/Visits.h"

#include "scene/ZibScene.h"
#include "services/Discord.h"

#include <QMenu>

void Visits::tickVisits(double dt) {
    if (scene.now > state->nextDiscord) {
        state->nextDiscord = scene.now + 15;
        Discord::shared().update(presenceDetails(), presenceState());
    }
    if (tickTrip) tickTrip(dt);
}

QMenu* Visits::guestMenu() {
    return nullptr;
}

void Visits::feedGuest() {}
void Visits::pintGuest() {}
void Visits::shootGuest() {}
void Visits::sendGuestHome() {}
void Visits::blockGuest() {}
void Visits::beginGoodbye() {}
void Visits::sendReply(std::optional<QString> note, std::optional<QString> gift,
                       std::optional<qint64> preset) {
    (void)note;
    (void)gift;
    (void)preset;
}
void Visits::dropGift(const QString& key, QPointF at) {
    (void)key;
    (void)at;
}
