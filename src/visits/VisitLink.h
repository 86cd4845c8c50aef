#pragma once

#include "visits/VisitMessage.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QTimer;

// One conversation with another pet's install, carrying VisitMessage records both ways, that ends
// exactly once. Over a local TCP connection each record is one compact JSON object and a line feed;
// a relay session or a harness gives a link of two closures instead. Whoever holds a link closes it:
// letting go of the last reference does not.
//
// Main thread only. Callbacks may close the link or drop the caller's reference from inside.
class VisitLink : public std::enable_shared_from_this<VisitLink> {
public:
    using Ptr = std::shared_ptr<VisitLink>;

    // A read asks for at most this many bytes.
    static constexpr int readBytes = 4096;
    // More bytes than this without a line feed close the link.
    static constexpr int maxUnterminated = 8192;
    // An outbound connection not made by then closes the link: a peer that vanished must not hang it.
    static constexpr int connectTimeoutMs = 10000;

    // A link over `socket`, which it takes over (connected, or connected later by the caller). Reading
    // starts at once.
    static Ptr overSocket(QTcpSocket* socket);
    // A link without a connection: sends go to `send`, closing from this side goes to `close`.
    static Ptr overClosures(std::function<void(const VisitMessage&)> send, std::function<void()> close);

    ~VisitLink();
    VisitLink(const VisitLink&) = delete;
    VisitLink& operator=(const VisitLink&) = delete;

    // Each received record, in order; cleared when the link closes.
    std::function<void(const VisitMessage&)> onMessage;
    // Once, when the link ends for any reason; cleared before it is called.
    std::function<void()> onClosed;
    // Why the far side ended a relay session.
    std::optional<QString> closeReason;
    // The relay's knock at a random stranger.
    bool stranger = false;

    // Sends the cleaned record, kept within the line limit; with `thenClose` ends the link once sent.
    void send(const VisitMessage& message, bool thenClose = false);
    // Ends the link from this side. Safe to call any number of times.
    void close();
    // The far side ended a closure-backed session.
    void remoteClosed(std::optional<QString> why);

    bool closed() const { return closed_; }
    // The connection of a local link; null for a closure-backed one.
    QTcpSocket* connection() const { return socket_; }

private:
    VisitLink() = default;
    void attach();
    void readAvailable();
    void takeLines();
    void flush();
    void finish();
    void streamEnded();

    QTcpSocket* socket_ = nullptr; // owned; deleted later, never inside its own signal
    QTimer* connectTimer_ = nullptr;
    std::function<void(const VisitMessage&)> relaySend_;
    std::function<void()> relayClose_;
    QByteArray buffer_;
    QByteArray outbox_; // bytes written before the connection is up
    bool closeWhenSent_ = false;
    bool closed_ = false;
};
