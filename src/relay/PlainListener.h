#pragma once

#include "relay/RelayConnection.h"

#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

class PlainConnection;

// Plain ws connections on a listening socket of our own (loopback, or behind a TLS proxy): each one a
// PlainConnection rather than a Qt socket with its fixed buffers.
class PlainListener final : public QObject, public RelayListener {
public:
    explicit PlainListener(QObject* parent = nullptr);
    ~PlainListener() override;

    bool listen(const QHostAddress& host, quint16 port, QString* error) override;
    quint16 port() const override { return port_; }
    void close() override;

    // Milliseconds of a monotonic clock.
    qint64 nowMs() const;

    // Every connection starts with a load balancer's PROXY line (version 1), which gives the
    // install's address; a connection without one is dropped.
    void setProxied(bool on) { proxied_ = on; }
    bool proxied() const { return proxied_; }

private:
    friend class PlainConnection;

    void acceptAll();
    // Connections in a handshake are swept when they overstay.
    void watch(PlainConnection* conn);
    void unwatch(PlainConnection* conn);
    void forget(PlainConnection* conn);
    void sweep();

    int fd_ = -1;
    quint16 port_ = 0;
    bool proxied_ = false;
    std::unique_ptr<QSocketNotifier> acceptor_;
    QSet<PlainConnection*> all_;
    QSet<PlainConnection*> watched_;
    QTimer sweeper_;
};
