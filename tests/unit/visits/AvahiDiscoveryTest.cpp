#include "visits/AvahiDiscovery.h"
#include "visits/VisitNet.h"

#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList logged;

void keepVisitLines(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (QLatin1String(context.category) == QLatin1String("pemmet.visits")) logged << text;
}

// Without a daemon (here: a system bus address where nothing listens) local visits are unavailable.
TEST(AvahiDiscovery, WithoutTheDaemonNothingIsFoundNothingHangsAndItSaysSoOnce) {
    QTemporaryDir dir;
    const QByteArray bus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.path() + "/no-bus").toUtf8());
    logged.clear();
    const auto previous = qInstallMessageHandler(keepVisitLines);

    QElapsedTimer clock;
    clock.start();
    VisitNet net("lonely");
    net.start();
    net.stop();
    net.start();
    bool closed = false;
    VisitLink::Ptr link =
        net.knock(VisitNet::Endpoint{"someone", VisitNet::defaultServiceType, "local"}, VisitMessage{});
    link->onClosed = [&] { closed = true; };
    const bool ended = testloop::waitUntil([&] { return closed; }, 3000);
    testloop::spin(200);
    qInstallMessageHandler(previous);
    if (bus.isEmpty())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus);

    EXPECT_TRUE(ended);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(net.peers.empty());
    EXPECT_TRUE(net.running());
    EXPECT_GT(net.port(), 0); // still listening: a peer that knows the address can knock
    ASSERT_EQ(logged.size(), 1) << logged.join("\n").toStdString();
    EXPECT_TRUE(logged[0].startsWith("visits on the local network are unavailable"))
        << logged[0].toStdString();
}

} // namespace
