#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// What the menu panel shows of visits and what its Visit tab can ask for. The owner fills these from
// the visit code; with nothing set the panel shows a quiet visit state and its visit buttons do nothing.
struct VisitPeerRow {
    QString id;
    QString label; // as shown: "Sam's Pip", a code, "a friend"
    bool online = true;
};

struct VisitFacts {
    // While he is out: the pet and the place he is visiting, when known.
    std::optional<QString> destinationPet;
    std::optional<QString> destinationLabel;
    bool guest = false;                // a guest is visiting
    bool leaving = false;              // a departure is pending
    bool caller = false;               // someone is at the door
    std::vector<VisitPeerRow> nearby;  // pets on the local network
    std::vector<VisitPeerRow> friends; // friends listed by the relay
    // The relay connection as the user is told of it.
    enum class Relay {
        connecting,
        connected,
        noServer,       // online visits are on but no relay server is set
        inUseElsewhere, // another computer connected with this pet's identity; waits for USE HERE
    };
    Relay relay = Relay::connecting;
    std::optional<QString> ownCode; // this pet's friend code, once the relay gave one
    int postcards = 0;              // kept cards
};

struct VisitActions {
    std::function<VisitFacts()> facts;
    std::function<void()> comeHome;                        // calls him home from a trip
    std::function<void(const VisitPeerRow&)> sendVisiting; // opens the packing dialog for a peer
    std::function<void()> pickStranger;
    std::function<void()> openFriends;
    std::function<void()> openLink;
    std::function<void()> openCards;
    std::function<void()> useRelayHere; // connects again after another computer took over
};
