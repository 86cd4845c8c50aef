#include "relay/QtRelayListener.h"

#include "visits/RelayWire.h"

#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Qt closes a socket whose message grows past this; anything over the frame limit but under this is
// skipped without closing.
constexpr qint64 socketMessageLimit = 1 << 20;

class QtRelayConnection final : public RelayConnection {
public:
    explicit QtRelayConnection(QWebSocket* socket)
        : socket_(socket) {
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& text) {
            // The request decoder skips what is over the frame limit.
            if (!done_ && onText) onText(text);
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray&) {
            if (!done_ && onAlive) onAlive();
        });
        // Qt answers pings by itself and does not say so; pongs at least count like other frames.
        QObject::connect(socket, &QWebSocket::pong, socket, [this](quint64, const QByteArray&) {
            if (!done_ && onAlive) onAlive();
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this] {
            if (!std::exchange(done_, true) && onGone) onGone();
            finish();
        });
    }

    void sendText(const QString& text) override {
        if (!done_) socket_->sendTextMessage(text);
    }
    void close(quint16 code, const QByteArray& reason) override {
        done_ = true;
        if (socket_->state() == QAbstractSocket::UnconnectedState) return finish();
        socket_->close(QWebSocketProtocol::CloseCode(code), QString::fromUtf8(reason));
    }
    void abort() override {
        done_ = true;
        socket_->disconnect();
        socket_->abort();
        finish();
    }

private:
    void finish() {
        QWebSocket* socket = std::exchange(socket_, nullptr);
        if (!socket) return;
        socket->disconnect();
        socket->deleteLater();
        delete this;
    }

    QWebSocket* socket_;
    bool done_ = false;
};

} // namespace

QtRelayListener::QtRelayListener(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent)
    , server_(new QWebSocketServer(QStringLiteral("pemmet-relay"), QWebSocketServer::SecureMode, this)) {
    server_->setSslConfiguration(tls);
    connect(server_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            socket->setMaxAllowedIncomingMessageSize(socketMessageLimit);
            socket->setMaxAllowedIncomingFrameSize(socketMessageLimit);
            const QNetworkRequest request = socket->request();
            const Upgrade upgrade{request.url().path(), request.rawHeader(RelayWire::idHeader),
                                  request.rawHeader(RelayWire::keyHeader), socket->peerAddress(),
                                  request.rawHeader("X-Forwarded-For")};
            auto* conn = new QtRelayConnection(socket);
            if (onConnection)
                onConnection(conn, upgrade);
            else
                conn->abort();
        }
    });
}

bool QtRelayListener::listen(const QHostAddress& host, quint16 port, QString* error) {
    if (server_->listen(host, port)) return true;
    *error = server_->errorString();
    return false;
}

quint16 QtRelayListener::port() const {
    return server_->serverPort();
}

void QtRelayListener::close() {
    server_->close();
}
