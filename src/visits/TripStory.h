#pragma once

#include "visits/VisitMessage.h"
#include "visits/VisitNet.h"

#include <QString>
#include <QStringList>
#include <optional>

// What he tells when he comes home from a visit: the situation for the language model and the line he
// says without it, from the reason the trip ended or from the host's farewell record. Plain functions:
// the trip applies the effects and says the lines.
namespace TripStory {

// The relay's reason for a knock sent too soon after the last one.
inline const QString tooSoon = QStringLiteral("too-many");

struct Told {
    QString situation;
    QString fallback;
    bool operator==(const Told&) const = default;
};

// What the host's farewell did to him; amounts are added to his needs and mood.
struct Effects {
    double hunger = 0;
    double mood = 0;
    bool drunk = false; // drunk for 45 s from now
    bool soot = false;  // sooty for 40 s from now
    bool operator==(const Effects&) const = default;
};

struct FromReply {
    QStringList lines;
    Effects effects;
    // The kind key of a thing he took from the host, when the record names a known kind.
    std::optional<QString> took;
};

// The destination's label, or "a friend" without one.
QString label(const std::optional<VisitNet::Peer>& destination);
// "You have just come home through a door after visiting ..." for this destination.
QString homeSituation(const std::optional<VisitNet::Peer>& destination);
// The story of a trip that ended without a farewell.
Told forReason(const QString& reason, const QString& label);
// The story lines and effects of a farewell record, in the order they are told.
FromReply linesOf(const VisitMessage& reply);
// The told lines rewritten into his own voice.
QString firstPerson(const QString& text);
// The whole story of a farewell.
Told forReply(const VisitMessage& reply, const std::optional<VisitNet::Peer>& destination);

} // namespace TripStory
