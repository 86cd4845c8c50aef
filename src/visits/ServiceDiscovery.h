#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// DNS service discovery on the local network: publishing one service, browsing for a service type and
// resolving a found service to an address and port. One object publishes at most one service and runs
// at most one browse. Everything is answered later on the main thread; a failure is quiet (one log
// line) and looks like nothing found.
class ServiceDiscovery {
public:
    // A found service, as a browse names it: enough to resolve it later.
    struct Service {
        QString name;
        QString type;
        QString domain;
        int interfaceIndex = -1; // -1: any
        int protocol = -1;       // -1: any
        bool operator==(const Service&) const = default;
    };
    using Txt = QList<QPair<QString, QString>>;
    struct Found {
        Service service;
        // Nothing when the service's TXT record could not be read.
        std::optional<Txt> txt;
    };
    struct Address {
        QHostAddress host;
        quint16 port = 0;
    };
    using Results = std::function<void(const std::vector<Found>&)>;
    using Resolved = std::function<void(std::optional<Address>)>;

    // A browse holds at most maxServices services at once; more than that on one network wait for room
    // (at most maxWaiting of them, the most the daemon itself keeps by default), with one log line.
    static constexpr int maxServices = 100;
    static constexpr int maxWaiting = 4096;

    // The real facility (the Avahi daemon over the system bus).
    static std::unique_ptr<ServiceDiscovery> makeDefault();

    virtual ~ServiceDiscovery() = default;

    // Publishes `name` of `type` at `port` with a TXT record, replacing what this object published.
    virtual void publish(const QString& name, const QString& type, quint16 port, const Txt& txt) = 0;
    virtual void unpublish() = 0;
    // Browses `type`, calling `onChange` with the whole current set on every change.
    virtual void browse(const QString& type, Results onChange) = 0;
    virtual void stopBrowsing() = 0;
    // Resolves once; `done` runs exactly once, later, unless this object is destroyed first.
    virtual void resolve(const Service& service, Resolved done) = 0;
};
