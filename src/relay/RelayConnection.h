#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <functional>

// One install's WebSocket as the server sees it, whatever carries it. After close(), abort() or onGone
// it calls nothing more, and it frees itself once the transport is done with it.
class RelayConnection {
public:
    virtual ~RelayConnection() = default;

    virtual void sendText(const QString& text) = 0;
    // The closing handshake with `code`; the socket is shut when the install answers or gives up.
    virtual void close(quint16 code, const QByteArray& reason = {}) = 0;
    // Drops the socket at once, without a handshake.
    virtual void abort() = 0;

    std::function<void(const QString&)> onText;
    // A text message over the frame limit, skipped unread.
    std::function<void()> onOversized;
    // Any other sign of life: a binary message, a ping.
    std::function<void()> onAlive;
    // The install closed, went away or broke the protocol.
    std::function<void()> onGone;
};

// Hands out new connections with what their upgrade request asked for.
class RelayListener {
public:
    struct Upgrade {
        QString path;
        QByteArray id;  // the identity header
        QByteArray key; // the key header
        // Where the install connects from: the socket's peer, or the client a load balancer's PROXY line
        // names (null when the balancer does not know).
        QHostAddress peer;
        QByteArray forwardedFor; // X-Forwarded-For, as a proxy in front sent it
    };

    virtual ~RelayListener() = default;

    virtual bool listen(const QHostAddress& host, quint16 port, QString* error) = 0;
    virtual quint16 port() const = 0;
    // Stops taking new connections.
    virtual void close() = 0;

    std::function<void(RelayConnection*, const Upgrade&)> onConnection;
};
