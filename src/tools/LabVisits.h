#pragma once

#include "visits/VisitLink.h"
#include "visits/VisitMessage.h"

#include <QString>
#include <memory>
#include <optional>

class Visits;
class VisitTrip;
class ZibScene;

// The lab's side of visits: the four knocks at his door, the trip out to a pretend friend, and that
// friend's answers, all without a network. The records are fixed so every run looks the same.
namespace LabVisits {

enum class Knock { friendly, stranger, developer, dropIn };

struct KnockFixture {
    VisitMessage record;
    std::optional<QString> from; // the friend code it comes from
    bool stranger;
};
KnockFixture fixture(Knock which);

// A link without a socket: sends are dropped, closing does nothing more than close it.
VisitLink::Ptr pretendLink();

// The pretend friend (Sam's Gerald, as the practice friend): makes a pretend link and schedules his
// answer (let in) at 2 s and his reply (home with a note, a biscuit, fed and a pint) 6 s later on the
// scene's clock; the sequence holds the link. A record comes only while the link is open and someone listens,
// and arrives cleaned.
VisitLink::Ptr pretendHost(ZibScene& scene);

// A knock at his door with the fixture's record; answered with "let in" 3 s later in a headless run.
void knock(Knock which, ZibScene& scene);
// The developer's own knock for a film: through a black hole, no gift, no card, and not a word from
// him as the door opens. Nothing answers it.
void developerKnock(ZibScene& scene);
// The next black-hole door for a visitor opens at x, `lift` points above the floor.
void holeAt(double x, double lift);
// He sets off to the pretend friend (Lab::asDeveloper chooses the black-hole doors); Lab::host becomes
// the pretend host.
void trip(ZibScene& scene);

// Takes the new scene and gives it the visit code, as the application does: its visits (on a pretend
// local network, never started in lab mode) and its trip. Both go just before the scene.
std::shared_ptr<ZibScene> withVisits(std::unique_ptr<ZibScene> scene);
// The visit code of a scene made by withVisits(); null for any other scene.
Visits* visitsOf(const ZibScene& scene);
VisitTrip* tripOf(const ZibScene& scene);

} // namespace LabVisits
