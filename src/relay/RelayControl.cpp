#include "relay/RelayControl.h"

#include "relay/RelayServer.h"
#include "visits/RelayWire.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>

namespace {

// A command line longer than this is not one of ours.
constexpr qint64 maxLineBytes = 65536;

} // namespace

RelayControl::RelayControl(RelayServer& server, QObject* parent)
    : QObject(parent)
    , server_(server) {
    connect(&tcp_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    });
}

bool RelayControl::listen(const QHostAddress& host, quint16 port, QString* error) {
    if (!host.isLoopback()) {
        *error = QStringLiteral("the control port listens on loopback only");
        return false;
    }
    if (!tcp_.listen(host, port)) {
        *error = tcp_.errorString();
        return false;
    }
    return true;
}

void RelayControl::serve(QTcpSocket* socket) {
    // A sync in progress: the commands after it wait for its answer.
    if (socket->property("waiting").toBool()) return;
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (QJsonDocument::fromJson(line).object().value("cmd").toString() != QLatin1String("sync")) {
            socket->write(answer(line) + '\n');
            continue;
        }
        socket->setProperty("waiting", true);
        server_.sync([this, socket = QPointer<QTcpSocket>(socket)] {
            if (!socket) return;
            socket->setProperty("waiting", false);
            socket->write(R"({"ok":true})"
                          "\n");
            serve(socket);
        });
        return;
    }
    if (socket->bytesAvailable() > maxLineBytes) socket->abort();
}

QByteArray RelayControl::answer(const QByteArray& line) {
    const QJsonObject c = QJsonDocument::fromJson(line).object();
    const QString cmd = c.value("cmd").toString();
    const QString to = RelayWire::tidyCode(c.value("to").toString()).value_or(QString());
    QJsonObject out;
    bool ok = false;
    if (cmd == QLatin1String("dump")) {
        out = server_.dump();
        ok = true;
    } else if (cmd == QLatin1String("drop")) {
        ok = server_.deliver(to,
                             {{"t", "drop"}, {"msg", c.value("msg")}, {"first", c.value("first").toBool()}});
    } else if (cmd == QLatin1String("go")) {
        ok = server_.deliver(to, {{"t", "go"},
                                  {"code", c.value("code")},
                                  {"id", c.value("code")},
                                  {"owner", c.value("owner")},
                                  {"pet", c.value("pet")}});
    } else if (cmd == QLatin1String("dev")) {
        ok = server_.setDev(to, c.value("on").toBool(true));
    }
    out.insert("ok", ok);
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}
