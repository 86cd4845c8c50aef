#include "relay/PlainListener.h"

#include "relay/PlainConnection.h"
#include "relay/RelayLog.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int sweepEveryMs = 1'000;

QString lastError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PlainListener::PlainListener(QObject* parent)
    : QObject(parent) {
    sweeper_.setInterval(sweepEveryMs);
    connect(&sweeper_, &QTimer::timeout, this, &PlainListener::sweep);
}

PlainListener::~PlainListener() {
    close();
    const auto all = all_;
    for (PlainConnection* conn : all)
        conn->drop();
    qDeleteAll(all);
}

qint64 PlainListener::nowMs() const {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

bool PlainListener::listen(const QHostAddress& host, quint16 port, QString* error) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&a6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof *a6;
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        a4->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof *a4;
    }
    fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        *error = lastError("socket");
        return false;
    }
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, SOMAXCONN) != 0) {
        *error = lastError("listen");
        ::close(std::exchange(fd_, -1));
        return false;
    }
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                    : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    acceptor_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(acceptor_.get(), &QSocketNotifier::activated, this, &PlainListener::acceptAll);
    return true;
}

void PlainListener::close() {
    acceptor_.reset();
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    port_ = 0;
}

void PlainListener::acceptAll() {
    while (fd_ >= 0) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors, most likely: the socket stays readable, so rest a second rather than spin.
            qCWarning(lcRelay) << "cannot accept:" << lastError("accept");
            acceptor_->setEnabled(false);
            QTimer::singleShot(1000, this, [this] {
                if (acceptor_) acceptor_->setEnabled(true);
            });
            return;
        }
        all_.insert(new PlainConnection(fd, *this));
    }
}

void PlainListener::watch(PlainConnection* conn) {
    watched_.insert(conn);
    if (!sweeper_.isActive()) sweeper_.start();
}

void PlainListener::unwatch(PlainConnection* conn) {
    watched_.remove(conn);
    if (watched_.isEmpty()) sweeper_.stop();
}

void PlainListener::forget(PlainConnection* conn) {
    unwatch(conn);
    all_.remove(conn);
}

void PlainListener::sweep() {
    const qint64 now = nowMs();
    const auto watched = watched_;
    for (PlainConnection* conn : watched) {
        if (conn->overdue(now)) conn->abort();
    }
}
