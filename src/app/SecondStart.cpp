#include "app/SecondStart.h"

#include "kit/Logging.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstring>
#include <unistd.h>

QString SecondStart::socketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("Pemmet.socket"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Pemmet-%1.socket").arg(::getuid()));
}

SecondStart::SecondStart(std::function<void()> onMenu)
    : onMenu_(std::move(onMenu))
    , server_(std::make_unique<QLocalServer>()) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the copy holding the one-pet lock gets here: a socket left at the path is a dead copy's.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        qCWarning(logApp) << "a second start cannot reach this one:" << server_->errorString();
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64) socket->abort(); // not one of ours
                    return;
                }
                const QByteArray line = socket->readLine(64);
                if (line == request) {
                    socket->write(answer);
                    socket->flush();
                    if (onMenu_) onMenu_();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

SecondStart::~SecondStart() = default;

bool SecondStart::listening() const {
    return server_->isListening();
}

bool SecondStart::askForMenu(int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(waitMs)) return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(waitMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(waitMs)) return false;
    return socket.readLine(64) == answer;
}
