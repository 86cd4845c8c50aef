#include "visits/PretendDiscovery.h"

#include <QTimer>
#include <algorithm>

struct Published {
    const PretendDiscovery* owner;
    ServiceDiscovery::Service service;
    quint16 port;
    std::optional<ServiceDiscovery::Txt> txt;
};

class PretendDiscovery::Network {
public:
    std::vector<Published> services;
    std::vector<PretendDiscovery*> members;

    void notifyAll() {
        for (PretendDiscovery* m : members)
            m->changed();
    }
};

PretendDiscovery::PretendDiscovery(std::shared_ptr<Network> network)
    : network_(std::move(network))
    , table_(size_t(maxServices), size_t(maxWaiting))
    , context_(std::make_unique<QObject>()) {
    network_->members.push_back(this);
}

PretendDiscovery::~PretendDiscovery() {
    auto& members = network_->members;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
    unpublish();
}

std::shared_ptr<PretendDiscovery::Network> PretendDiscovery::makeNetwork() {
    return std::make_shared<Network>();
}

void PretendDiscovery::publishForeign(const std::shared_ptr<Network>& network, const QString& name,
                                      const QString& type, quint16 port, const std::optional<Txt>& txt) {
    network->services.push_back({nullptr, {name, type, QStringLiteral("local"), 1, 0}, port, txt});
    network->notifyAll();
}

void PretendDiscovery::publish(const QString& name, const QString& type, quint16 port, const Txt& txt) {
    auto& s = network_->services;
    s.erase(std::remove_if(s.begin(), s.end(), [this](const Published& p) { return p.owner == this; }),
            s.end());
    s.push_back({this, {name, type, QStringLiteral("local"), 1, 0}, port, txt});
    network_->notifyAll();
}

void PretendDiscovery::unpublish() {
    auto& s = network_->services;
    const auto before = s.size();
    s.erase(std::remove_if(s.begin(), s.end(), [this](const Published& p) { return p.owner == this; }),
            s.end());
    if (s.size() != before) network_->notifyAll();
}

void PretendDiscovery::browse(const QString& type, Results onChange) {
    browsing_ = type;
    onChange_ = std::move(onChange);
    table_.clear();
    seen_.clear();
    changed();
}

void PretendDiscovery::stopBrowsing() {
    browsing_.clear();
    onChange_ = nullptr;
    table_.clear();
    seen_.clear();
}

void PretendDiscovery::changed() {
    if (!onChange_) return;
    QTimer::singleShot(0, context_.get(), [this] {
        if (!onChange_) return;
        // What appeared and went since the last look, told to the table as a daemon tells a browser.
        std::vector<Service> now;
        for (const Published& p : network_->services)
            if (p.service.type == browsing_) now.push_back(p.service);
        for (const Service& gone : std::vector<Service>(seen_))
            if (std::find(now.begin(), now.end(), gone) == now.end()) table_.lost(gone);
        for (const Service& added : now)
            if (std::find(seen_.begin(), seen_.end(), added) == seen_.end()) table_.found(added);
        seen_ = now;
        std::vector<Found> found;
        for (const Service& held : table_.held())
            for (const Published& p : network_->services)
                if (p.service == held) found.push_back({p.service, p.txt});
        onChange_(found);
    });
}

void PretendDiscovery::resolve(const Service& service, Resolved done) {
    QTimer::singleShot(0, context_.get(), [this, service, done = std::move(done)] {
        for (const Published& p : network_->services)
            if (p.service == service) return done(Address{QHostAddress(QHostAddress::LocalHost), p.port});
        done(std::nullopt);
    });
}
