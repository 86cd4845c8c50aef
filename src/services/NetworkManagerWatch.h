#pragma once

#include "services/NetworkWatch.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

// Internet reachability from NetworkManager's overall state on the (system) bus: online only when it
// says the whole internet is reachable; asleep, disconnected, connecting or only a local network or
// site count as offline; an unknown state reports nothing. While NetworkManager is absent or gives no
// usable state, a fallback watch made on demand reports instead, and it is dropped again as soon as
// NetworkManager speaks. Calls are asynchronous: a stuck daemon costs nothing.
class NetworkManagerWatch : public QObject, public NetworkWatch {
    Q_OBJECT
public:
    using Fallback = std::function<std::unique_ptr<NetworkWatch>()>;

    // The present state, when known, is reported from the event loop, after the owner set onChange.
    NetworkManagerWatch(const QDBusConnection& bus, Fallback makeFallback);
    ~NetworkManagerWatch() override;

    // What a NetworkManager state number means: online, offline, or nothing for an unknown state.
    static std::optional<bool> usableFromState(uint state);

    // The fallback in use, if any (for tests and logs).
    const NetworkWatch* fallback() const { return fallback_.get(); }

private slots:
    void stateChanged(uint state);

private:
    void read();
    void heard(uint state);
    void fallBack(const QString& why);

    QDBusConnection bus_;
    Fallback makeFallback_;
    std::unique_ptr<NetworkWatch> fallback_;
    std::unique_ptr<QDBusServiceWatcher> owner_;
    quint64 signals_ = 0; // state signals heard; a read answer older than one of them is stale
    bool loggedBad_ = false;
};
