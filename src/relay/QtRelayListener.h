#pragma once

#include "relay/RelayConnection.h"

#include <QObject>
#include <QSslConfiguration>

class QWebSocketServer;

// Connections through Qt's WebSocket server: used for wss, where Qt's TLS sockets carry the bytes.
class QtRelayListener final : public QObject, public RelayListener {
    Q_OBJECT
public:
    explicit QtRelayListener(const QSslConfiguration& tls, QObject* parent = nullptr);

    bool listen(const QHostAddress& host, quint16 port, QString* error) override;
    quint16 port() const override;
    void close() override;

private:
    QWebSocketServer* server_;
};
