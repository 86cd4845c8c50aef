#include "services/RouteNetworkWatch.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint routeUp = 0x0001;     // RTF_UP
constexpr uint routeReject = 0x0200; // RTF_REJECT: an "unreachable" route, the kernel's IPv6 default on lo

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool usableRoute(const QByteArray& iface, uint flags, const std::function<bool(const QString&)>& isUp) {
    if (!(flags & routeUp) || (flags & routeReject) || iface == "lo") return false;
    return isUp(QString::fromLatin1(iface));
}

} // namespace

RouteNetworkWatch::RouteNetworkWatch(QString procNet, QString sysNet)
    : procNet_(std::move(procNet))
    , sysNet_(std::move(sysNet)) {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
            drain();
            check();
        });
    } else {
        qCInfo(lcNetwork) << "cannot hear the kernel's route changes; the network state is read once";
    }
    QMetaObject::invokeMethod(
        this, [this] { check(); }, Qt::QueuedConnection);
}

RouteNetworkWatch::~RouteNetworkWatch() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void RouteNetworkWatch::drain() {
    // The notices only say that something changed; the tables say what is true now.
    char buffer[8192];
    while (::recv(fd_, buffer, sizeof buffer, 0) > 0) {
    }
}

void RouteNetworkWatch::check() {
    const auto isUp = [this](const QString& iface) {
        const QByteArray state =
            readAll(sysNet_ + QLatin1Char('/') + iface + QStringLiteral("/operstate")).trimmed();
        // Drivers that do not track their carrier say "unknown"; they count as up.
        return state == "up" || state == "unknown";
    };
    const bool usable = hasDefaultRoute(readAll(procNet_ + QStringLiteral("/route")),
                                        readAll(procNet_ + QStringLiteral("/ipv6_route")), isUp);
    if (last_ == usable) return;
    last_ = usable;
    if (onChange) onChange(usable);
}

bool RouteNetworkWatch::hasDefaultRoute(const QByteArray& ipv4Table, const QByteArray& ipv6Table,
                                        const std::function<bool(const QString& iface)>& isUp) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hex numbers), after a header line.
    for (const QByteArray& line : ipv4Table.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 8) continue;
        bool ok = false;
        const uint flags = f[3].toUInt(&ok, 16);
        if (!ok || f[1] != "00000000" || f[7] != "00000000") continue;
        if (usableRoute(f[0], flags, isUp)) return true;
    }
    // Destination PrefixLength Source PrefixLength NextHop Metric RefCnt Use Flags Iface (hex numbers).
    for (const QByteArray& line : ipv6Table.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10) continue;
        bool ok = false;
        const uint flags = f[8].toUInt(&ok, 16);
        if (!ok || f[0] != QByteArray(32, '0') || f[1] != "00") continue;
        if (usableRoute(f[9], flags, isUp)) return true;
    }
    return false;
}
