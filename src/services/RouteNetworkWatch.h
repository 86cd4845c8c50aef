#pragma once

#include "services/NetworkWatch.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// Internet reachability from the kernel's routing tables, for machines without NetworkManager: usable
// while a default route (IPv4 or IPv6) leads out through an interface that is up. The kernel's route
// and link notices wake it; it reports the first state from the event loop and every change after.
class RouteNetworkWatch : public QObject, public NetworkWatch {
    Q_OBJECT
public:
    // `procNet` holds the "route" and "ipv6_route" tables, `sysNet` the interfaces' folders.
    explicit RouteNetworkWatch(QString procNet = QStringLiteral("/proc/net"),
                               QString sysNet = QStringLiteral("/sys/class/net"));
    ~RouteNetworkWatch() override;

    // Whether the tables hold a default route out through an interface `isUp` accepts. Malformed lines
    // are skipped.
    static bool hasDefaultRoute(const QByteArray& ipv4Table, const QByteArray& ipv6Table,
                                const std::function<bool(const QString& iface)>& isUp);

    // Reads the tables now and reports when the answer differs from the last one.
    void check();

private:
    void drain();

    QString procNet_;
    QString sysNet_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<bool> last_;
};
