#pragma once

#include "visits/BrowseTable.h"
#include "visits/ServiceDiscovery.h"

#include <QObject>
#include <memory>

// Discovery within one process, for tests: every PretendDiscovery sharing a Network sees what the
// others publish, as on a local network where each service resolves to loopback. Changes and answers
// arrive on a later turn of the event loop, as from a real daemon. A browse holds at most as many
// services as the real one does, and the rest wait for room the same way.
class PretendDiscovery : public ServiceDiscovery {
public:
    class Network;

    explicit PretendDiscovery(std::shared_ptr<Network> network);
    ~PretendDiscovery() override;

    void publish(const QString& name, const QString& type, quint16 port, const Txt& txt) override;
    void unpublish() override;
    void browse(const QString& type, Results onChange) override;
    void stopBrowsing() override;
    void resolve(const Service& service, Resolved done) override;

    static std::shared_ptr<Network> makeNetwork();
    // Publishes a service on `network` that no PretendDiscovery owns (a stranger's, or one with an odd
    // TXT record), for as long as the network lives. Nothing for `txt` publishes no TXT record.
    static void publishForeign(const std::shared_ptr<Network>& network, const QString& name,
                               const QString& type, quint16 port, const std::optional<Txt>& txt);

private:
    void changed();

    std::shared_ptr<Network> network_;
    QString browsing_;
    Results onChange_;
    BrowseTable table_;
    std::vector<Service> seen_;        // what the browse has been told of, held or waiting
    std::unique_ptr<QObject> context_; // answers are dropped with it
};
