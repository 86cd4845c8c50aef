#include "relay/ClientAddress.h"

#include <QList>

namespace ClientAddress {

QString key(const QHostAddress& peer, const QByteArray& forwardedFor) {
    QHostAddress address = peer;
    if (peer.isLoopback() && !forwardedFor.isEmpty()) {
        // Each proxy appends the address it was reached from: the last one is the proxy's own word.
        QHostAddress told;
        if (told.setAddress(QString::fromLatin1(forwardedFor.split(',').last().trimmed()))) address = told;
    }
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return QString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QLatin1String("/64");
}

} // namespace ClientAddress
