#include "visits/VisitNet.h"

#include "kit/Logging.h"
#include "visits/VisitText.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <map>

namespace {

// TXT values are at most 255 bytes with their key; a name of 20 heavy characters could be longer.
constexpr int txtValueBytes = 200;

QString txtValue(const ServiceDiscovery::Txt& txt, const QString& key) {
    for (const auto& [k, v] : txt)
        if (k == key) return v;
    return QString();
}

} // namespace

QString VisitNet::Peer::label() const {
    if (stranger) return QStringLiteral("a stranger");
    if (!pet.isEmpty() && !owner.isEmpty()) return owner + QStringLiteral("'s ") + pet;
    if (!pet.isEmpty()) return pet;
    if (code) return *code;
    return QStringLiteral("a friend");
}

VisitNet::VisitNet(QString id, QString serviceType, std::unique_ptr<ServiceDiscovery> discovery)
    : serviceType(std::move(serviceType))
    , id(std::move(id))
    , discovery_(discovery ? std::move(discovery) : ServiceDiscovery::makeDefault()) {}

VisitNet::~VisitNet() {
    stop();
}

quint16 VisitNet::port() const {
    return listener_ && listener_->isListening() ? listener_->serverPort() : 0;
}

void VisitNet::start() {
    if (running_) return;
    running_ = true;

    listener_ = std::make_unique<QTcpServer>();
    if (listener_->listen(QHostAddress::Any, 0)) {
        QObject::connect(listener_.get(), &QTcpServer::newConnection, listener_.get(), [this] {
            while (QTcpSocket* socket = listener_->nextPendingConnection())
                accept(socket);
        });
        const auto [owner, pet] = identity ? identity() : std::make_pair(QString(), QString());
        const ServiceDiscovery::Txt txt = {
            {QStringLiteral("owner"), VisitText::leftUtf8(VisitMessage::tidyName(owner), txtValueBytes)},
            {QStringLiteral("pet"), VisitText::leftUtf8(VisitMessage::tidyName(pet), txtValueBytes)},
        };
        discovery_->publish(id, serviceType, listener_->serverPort(), txt);
    } else {
        qCWarning(logVisits) << "cannot listen for visitors:" << listener_->errorString();
        listener_.reset();
    }
    discovery_->browse(serviceType, [this](const std::vector<ServiceDiscovery::Found>& results) {
        if (running_) found(results);
    });
}

void VisitNet::stop() {
    running_ = false;
    discovery_->unpublish();
    discovery_->stopBrowsing();
    listener_.reset();
    peers.clear();
}

void VisitNet::found(const std::vector<ServiceDiscovery::Found>& results) {
    // One service seen on several interfaces is one peer.
    std::map<QString, Peer> byName;
    for (const auto& result : results) {
        if (result.service.name == id) continue;
        Peer peer;
        peer.id = result.service.name;
        if (result.txt) {
            peer.owner = VisitMessage::tidyName(txtValue(*result.txt, QStringLiteral("owner")));
            peer.pet = VisitMessage::tidyName(txtValue(*result.txt, QStringLiteral("pet")));
        }
        if (peer.pet.isEmpty()) peer.pet = QStringLiteral("Pemmet");
        peer.endpoint = result.service;
        byName[peer.id] = peer;
    }
    std::vector<Peer> sorted;
    for (auto& [name, peer] : byName)
        sorted.push_back(std::move(peer));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Peer& a, const Peer& b) { return a.label() < b.label(); });
    if (int(sorted.size()) > maxPeers) {
        if (!reportedCrowd_)
            qCWarning(logVisits) << sorted.size() << "pets nearby; listing the first" << maxPeers;
        reportedCrowd_ = true;
        sorted.resize(maxPeers);
    }
    peers = std::move(sorted);
}

void VisitNet::accept(QTcpSocket* socket) {
    // The listener would delete its children with it; links outlive stop().
    socket->setParent(nullptr);
    std::erase_if(inbound, [](const VisitLink::Ptr& link) { return link->closed(); });
    if (int(inbound.size()) >= maxWaiting) {
        qCInfo(logVisits) << "refused a visit connection:" << maxWaiting << "are already waiting to knock";
        socket->abort();
        socket->deleteLater();
        return;
    }
    VisitLink::Ptr link = VisitLink::overSocket(socket);
    inbound.push_back(link);
    std::weak_ptr<VisitLink> weak = link;
    std::weak_ptr<int> alive = alive_;
    link->onMessage = [this, weak, alive](const VisitMessage& message) {
        auto link = weak.lock();
        if (!link || alive.expired() || message.kind != QLatin1String("knock")) return;
        link->onMessage = nullptr;
        // Handed over: whatever its owner sets on it now, it no longer waits for a knock.
        std::erase(inbound, link);
        VisitMessage knock = message;
        knock.entrance.reset();
        knock.dev.reset();
        knock.shower.reset();
        if (onKnock) onKnock(link, knock);
    };
    link->onClosed = [this, weak, alive] {
        if (alive.expired()) return;
        std::erase_if(inbound, [&](const VisitLink::Ptr& l) { return l == weak.lock(); });
    };
    // A connection that never knocks is not kept waiting for ever.
    QTimer::singleShot(knockWaitMs, socket, [this, weak, alive, waitedMs = knockWaitMs] {
        auto link = weak.lock();
        if (!link || link->closed() || alive.expired()) return;
        if (std::find(inbound.begin(), inbound.end(), link) == inbound.end()) return; // it knocked
        qCInfo(logVisits) << "closed a visit connection that did not knock within" << waitedMs << "ms";
        link->close();
    });
}

VisitLink::Ptr VisitNet::knock(const Endpoint& endpoint, VisitMessage message) {
    auto* socket = new QTcpSocket;
    VisitLink::Ptr link = VisitLink::overSocket(socket);
    message.kind = QStringLiteral("knock");
    message.id = id;
    link->send(message);
    std::weak_ptr<VisitLink> weak = link;
    discovery_->resolve(endpoint, [weak](std::optional<ServiceDiscovery::Address> address) {
        auto link = weak.lock();
        if (!link || link->closed()) return;
        if (!address) return link->close();
        link->connection()->connectToHost(address->host, address->port);
    });
    return link;
}
