#pragma once

// The port a started relay server listens on, from the "listening PORT" line it prints once it is up.

#include <QDeadlineTimer>
#include <QList>
#include <QProcess>

namespace benchrelay {

// Waits up to `timeoutMs` for the line; 0 when the server ended or never said it.
inline quint16 listeningPort(QProcess& server, int timeoutMs = 10000) {
    quint16 port = 0;
    QDeadlineTimer started(timeoutMs);
    while (port == 0 && !started.hasExpired() && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(200);
        while (server.canReadLine()) {
            const QList<QByteArray> w = server.readLine().trimmed().split(' ');
            if (w.size() == 2 && w[0] == "listening") port = w[1].toUShort();
        }
    }
    return port;
}

} // namespace benchrelay
