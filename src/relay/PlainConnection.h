#pragma once

#include "relay/RelayConnection.h"
#include "relay/WebSocketCodec.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>

class PlainListener;

// A WebSocket on a plain TCP socket, with nothing of its own but what is pending: an idle install
// costs this object, one read notifier and the server's record. The handshake bytes are kept only until
// the head is whole, received frames only until their message is, and bytes to send only while the
// kernel cannot take them. Made and owned by PlainListener; frees itself when the socket is shut.
class PlainConnection final : public QObject, public RelayConnection {
public:
    PlainConnection(int fd, PlainListener& listener);
    ~PlainConnection() override;

    void sendText(const QString& text) override;
    void close(quint16 code, const QByteArray& reason = {}) override;
    void abort() override;

    // Past its deadline in the handshake or the closing handshake: shut at once.
    bool overdue(qint64 nowMs) const { return deadlineMs_ >= 0 && nowMs > deadlineMs_; }
    // Shuts the socket without a word and without callbacks (the listener is going away).
    void drop();

private:
    enum class State {
        handshake, // reading the upgrade request
        open,
        closing,  // our close frame is out; waiting for the install's
        flushing, // the last bytes are going out, then the socket is shut
        shut,
    };

    QHostAddress peerAddress() const;
    void readable();
    void writable();
    void consume(const char* data, qsizetype size);
    void upgrade();
    void frames(const char* data, qsizetype size);
    void write(const QByteArray& bytes);
    // Sends what the kernel takes now; answers how much, or -1 when the socket failed.
    qsizetype sendSome(const char* data, qsizetype size);
    // Shuts the socket once what is pending has gone out.
    void finish();
    void shut();
    void peerGone();
    // A send failed or the install stopped reading: it is gone, as seen from the event loop.
    void failLater();

    int fd_;
    PlainListener& listener_;
    State state_ = State::handshake;
    bool broken_ = false;
    qint64 deadlineMs_ = -1;
    QSocketNotifier reader_;
    std::unique_ptr<QSocketNotifier> writer_;
    QByteArray head_;
    QByteArray out_;
    WebSocketCodec::FrameReader frames_;
};
