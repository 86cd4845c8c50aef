#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// Where an install connects from, as the limits count it: one IPv4 address, or one IPv6 /64 (what one
// household or office is given). Behind a reverse proxy on this machine the connection comes from
// loopback, and the proxy's X-Forwarded-For says who is behind it; from anywhere else that header is
// not believed.
namespace ClientAddress {

// The address's key ("203.0.113.7", "2001:db8:1:2::/64"), or the empty text when there is none.
QString key(const QHostAddress& peer, const QByteArray& forwardedFor);

} // namespace ClientAddress
