#pragma once

#include "kit/LabelNode.h"
#include "kit/SpriteNode.h"
#include "services/Defaults.h"
#include "visits/Relay.h"
#include "visits/ServiceDiscovery.h"
#include "visits/VisitLink.h"
#include "visits/VisitMessage.h"
#include "visits/VisitNet.h"
#include "world/Rival.h"
#include "world/Thing.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// Every piece of the scene's visit state: the two transports, the trip under way, the knock being
// answered and the guest being hosted. Times are seconds of scene time. Made with the visits and alive
// as long as they are.
struct VisitState {
    struct Button {
        kit::SpriteNode::Ptr node;
        bool accept = false;
    };

    // Reads the install's visit id, making and storing a new one when it is missing or empty.
    // `discovery` and `clock` default to the real facilities.
    explicit VisitState(Defaults& store = Defaults::shared(),
                        std::unique_ptr<ServiceDiscovery> discovery = nullptr,
                        RelayClock& clock = RelayClock::shared());
    // The stored visit id, made and stored when missing or empty.
    static QString visitID(Defaults& store);

    std::unique_ptr<VisitNet> net;
    std::unique_ptr<Relay> relay;

    // The knock being answered or the guest being hosted: the caller's relay friend code (none for local
    // and dropped visits) and whether he is a relay stranger.
    std::optional<QString> callerCode;
    bool callerStranger = false;

    // The trip under way.
    std::optional<VisitMessage> carrying;
    std::optional<VisitNet::Peer> destination;
    std::optional<double> leavingBy; // he must step through his door by then; set makes him busy
    VisitLink::Ptr outbound;
    double awaySince = 0;
    bool letIn = false;
    QPointF homeSpot;
    kit::SpriteNode::Ptr ownDoor;

    // The knock and the guest.
    VisitLink::Ptr inbound;
    std::optional<VisitMessage> caller;
    double knockedAt = 0;
    double knockRemarkAt = -1000; // when he last remarked on a knock
    kit::SpriteNode::Ptr door;
    double doorFloor = 0;
    std::vector<Button> buttons; // let in, not now, and the banner ("sign")
    std::unique_ptr<Rival> guest;
    kit::LabelNode::Ptr tag;
    double arrivedAt = 0;
    bool delivered = false;
    bool pranked = false;
    Thing::Ptr nicking;
    bool leaving = false;
    bool replied = false;
    double replyBy = 0;
    QStringList events;
    std::optional<QString> took;
    double nextChat = 0;
    double nextDiscord = 10;

    // The code and revision of the last shared-progress state applied.
    std::optional<QString> syncCode;
    qint64 syncRevision = 0;
};
