#include "relay/ClientAddress.h"

#include <gtest/gtest.h>

TEST(ClientAddress, CountsAnIpv6SlashSixtyFourAsOneAndBelievesOnlyALocalProxy) {
    struct Case {
        QString peer;
        QByteArray forwarded;
        QString key;
    };
    const QList<Case> cases{
        {"203.0.113.5", {}, "203.0.113.5"},
        {"::ffff:203.0.113.5", {}, "203.0.113.5"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", {}, "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", {}, "2001:db8:1:2::/64"},
        {"127.0.0.1", {}, "127.0.0.1"},
        {"127.0.0.1", "10.0.0.1, 198.51.100.7", "198.51.100.7"}, // the proxy's own word is the last
        {"::1", "2001:db8:9:9::5", "2001:db8:9:9::/64"},
        {"127.0.0.1", "not an address", "127.0.0.1"},
        {"203.0.113.5", "198.51.100.7", "203.0.113.5"}, // from afar the header is anybody's word
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientAddress::key(QHostAddress(c.peer), c.forwarded), c.key)
            << c.peer.toStdString() << " " << c.forwarded.toStdString();
}
