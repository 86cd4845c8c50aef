#pragma once

#include "visits/ServiceDiscovery.h"
#include "visits/VisitLink.h"
#include "visits/VisitMessage.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

// The local-network transport of visits: advertises this install as a "_pemmet._tcp" service named by
// its visit id, browses for the others and keeps them as a sorted list of peers, accepts inbound
// connections and hands the first knock of each to its owner, and opens outbound links that start
// with a knock. Main thread only.
class VisitNet {
public:
    using Endpoint = ServiceDiscovery::Service;

    // A pet somewhere: found on the local network, or listed by the relay.
    struct Peer {
        QString id;
        QString owner;
        QString pet;
        std::optional<Endpoint> endpoint; // local peers only
        std::optional<QString> code;      // relay friends only
        bool online = true;
        bool stranger = false;

        bool operator==(const Peer&) const = default;
        // "a stranger", "Sam's Pip", "Pip", the code, or "a friend".
        QString label() const;
    };

    static inline const QString defaultServiceType = QStringLiteral("_pemmet._tcp");
    // At most this many inbound links wait for their first knock at a time.
    static constexpr int maxWaiting = 4;
    // Peers kept from browsing; the rest of a crowded network is left out, with one log line.
    static constexpr int maxPeers = 50;

    // `discovery` defaults to the real facility.
    explicit VisitNet(QString id, QString serviceType = defaultServiceType,
                      std::unique_ptr<ServiceDiscovery> discovery = nullptr);
    ~VisitNet();
    VisitNet(const VisitNet&) = delete;
    VisitNet& operator=(const VisitNet&) = delete;

    const QString serviceType;
    const QString id;
    // The names to advertise, read at each start().
    std::function<std::pair<QString, QString>()> identity = [] {
        return std::make_pair(QString(), QStringLiteral("Pemmet"));
    };
    // The first knock of each inbound link, with its link. Local knocks never carry the black-hole
    // entrance or the developer's fields.
    std::function<void(VisitLink::Ptr, const VisitMessage&)> onKnock;
    // The other installs nearby, sorted by label. Nothing is told when it changes.
    std::vector<Peer> peers;
    // Inbound links still waiting for their first knock.
    std::vector<VisitLink::Ptr> inbound;
    // An inbound link that has not knocked by then is closed, so silent connections cannot block knocks.
    int knockWaitMs = 30000;

    bool running() const { return running_; }
    // The port the service listens on; 0 when it is not listening.
    quint16 port() const;

    void start();
    // Stops advertising and browsing and forgets the peers; open links go on.
    void stop();
    // Opens a link to the peer at `endpoint` that starts with `message` as a knock from this install.
    VisitLink::Ptr knock(const Endpoint& endpoint, VisitMessage message);

private:
    void found(const std::vector<ServiceDiscovery::Found>& results);
    void accept(QTcpSocket* socket);

    std::unique_ptr<ServiceDiscovery> discovery_;
    std::unique_ptr<QTcpServer> listener_;
    bool running_ = false;
    bool reportedCrowd_ = false;
    // Links outlive the net; their handlers check this before touching it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
