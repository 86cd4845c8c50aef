#pragma once

#include "visits/VisitNet.h"

// Sam's Gerald, a friend on the local network: where the visit tests send him.
inline VisitNet::Peer gerald() {
    VisitNet::Peer peer;
    peer.id = QStringLiteral("lab");
    peer.owner = QStringLiteral("Sam");
    peer.pet = QStringLiteral("Gerald");
    return peer;
}
