#pragma once

#include "visits/ServiceDiscovery.h"

#include <memory>
#include <vector>

// Service discovery through the Avahi daemon (libavahi-client over the system bus), driven from Qt's
// event loop. Without a daemon, local discovery is simply unavailable: one log line, nothing found,
// nothing hangs; the daemon is looked for again every little while and what was asked for then starts.
class AvahiDiscovery : public ServiceDiscovery {
public:
    AvahiDiscovery();
    ~AvahiDiscovery() override;
    AvahiDiscovery(const AvahiDiscovery&) = delete;
    AvahiDiscovery& operator=(const AvahiDiscovery&) = delete;

    void publish(const QString& name, const QString& type, quint16 port, const Txt& txt) override;
    void unpublish() override;
    void browse(const QString& type, Results onChange) override;
    void stopBrowsing() override;
    void resolve(const Service& service, Resolved done) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};
