#include "services/NetworkManagerWatch.h"

#include "services/RouteNetworkWatch.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A private daemon can take a while to start on a loaded machine.
constexpr int busWaitMs = 10000;

// The daemon's manager object with the one property the watch reads.
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State MEMBER state)
public:
    uint state = 0;
};

// One that answers its state as text: a daemon gone wrong.
class GarbledNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(QString State MEMBER state)
public:
    QString state = QStringLiteral("connected");
};

// A private bus where a fake NetworkManager can come and go; the watch under test is a client on it,
// with a pretend fallback that counts how often it was made.
class NetworkManagerOnBus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.started()); }

    // Puts `manager` on the bus under NetworkManager's name.
    void startDaemon(QObject* manager, const QString& connectionName = QStringLiteral("nm")) {
        daemon = bus.connect(connectionName);
        ASSERT_TRUE(daemon.registerObject("/org/freedesktop/NetworkManager", manager,
                                          QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(daemon.registerService("org.freedesktop.NetworkManager"));
    }
    void signalState(const QVariant& state) {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/NetworkManager",
                                                    "org.freedesktop.NetworkManager", "StateChanged");
        m << state;
        ASSERT_TRUE(daemon.send(m));
    }
    void watch() {
        watcher = std::make_unique<NetworkManagerWatch>(bus.connect("nm-client"), [this] {
            ++fallbacksMade;
            auto made = std::make_unique<NetworkWatch>();
            fallback = made.get();
            return made;
        });
        watcher->onChange = [this](bool usable) { heard.push_back(usable); };
    }
    std::vector<bool> take() {
        auto h = heard;
        heard.clear();
        return h;
    }

    testbus::PrivateBus bus;
    QDBusConnection daemon{QString()};
    std::unique_ptr<NetworkManagerWatch> watcher;
    int fallbacksMade = 0;
    NetworkWatch* fallback = nullptr;
    std::vector<bool> heard;
};

TEST(NetworkManagerWatchStates, OnlyTheWholeInternetIsOnline) {
    const std::vector<std::pair<uint, std::optional<bool>>> cases = {
        {0, std::nullopt}, {10, false}, {20, false}, {30, false},        {40, false},
        {50, false},       {60, false}, {70, true},  {71, std::nullopt}, {65, std::nullopt},
    };
    for (const auto& [state, usable] : cases) {
        SCOPED_TRACE(state);
        EXPECT_EQ(NetworkManagerWatch::usableFromState(state), usable);
    }
}

TEST_F(NetworkManagerOnBus, ReportsTheStateAtStartAndEveryChangeButUnknown) {
    FakeNetworkManager manager;
    manager.state = 70;
    startDaemon(&manager);
    watch();
    ASSERT_TRUE(testloop::waitUntil([&] { return !heard.empty(); }, busWaitMs));
    EXPECT_EQ(take(), std::vector<bool>({true}));

    signalState(20u); // the cable is out
    ASSERT_TRUE(testloop::waitUntil([&] { return !heard.empty(); }, busWaitMs));
    EXPECT_EQ(take(), std::vector<bool>({false}));
    signalState(0u);  // unknown: nothing
    signalState(60u); // a network, but not the internet
    signalState(70u);
    ASSERT_TRUE(testloop::waitUntil([&] { return heard.size() >= 2; }, busWaitMs));
    testloop::spin(300);
    EXPECT_EQ(take(), std::vector<bool>({false, true}));
    EXPECT_EQ(fallbacksMade, 0);
}

TEST_F(NetworkManagerOnBus, WithoutTheDaemonTheFallbackReportsUntilItComes) {
    watch();
    ASSERT_TRUE(testloop::waitUntil([&] { return fallbacksMade > 0; }, busWaitMs))
        << "no fallback without NetworkManager";
    fallback->onChange(false);
    EXPECT_EQ(take(), std::vector<bool>({false}));

    // The daemon starts: its word replaces the fallback's.
    FakeNetworkManager manager;
    manager.state = 70;
    startDaemon(&manager);
    ASSERT_TRUE(testloop::waitUntil([&] { return !heard.empty(); }, busWaitMs));
    EXPECT_EQ(take(), std::vector<bool>({true}));
    EXPECT_EQ(watcher->fallback(), nullptr);

    // It stops: the fallback is back, made anew.
    ASSERT_TRUE(daemon.unregisterService("org.freedesktop.NetworkManager"));
    ASSERT_TRUE(testloop::waitUntil([&] { return fallbacksMade == 2; }, busWaitMs));
    fallback->onChange(false);
    EXPECT_EQ(take(), std::vector<bool>({false}));
    EXPECT_EQ(fallbacksMade, 2);
}

TEST_F(NetworkManagerOnBus, AGarbledStateIsIgnoredAndAGoodSignalStillCounts) {
    GarbledNetworkManager manager;
    startDaemon(&manager);
    watch();
    ASSERT_TRUE(testloop::waitUntil([&] { return fallbacksMade > 0; }, busWaitMs))
        << "a text state must not count";
    EXPECT_EQ(take(), std::vector<bool>());
    signalState(QStringLiteral("disconnected")); // the wrong type in a signal is not delivered
    testloop::spin(300);
    EXPECT_EQ(take(), std::vector<bool>());
    signalState(20u);
    ASSERT_TRUE(testloop::waitUntil([&] { return !heard.empty(); }, busWaitMs));
    EXPECT_EQ(take(), std::vector<bool>({false}));
    EXPECT_EQ(watcher->fallback(), nullptr);
}

TEST(RouteNetworkWatchTables, ADefaultRouteOutThroughALiveInterfaceIsOnline) {
    const QByteArray header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const QByteArray v4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const QByteArray v4Local = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const QByteArray v6Unreachable =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n";
    const QByteArray v6Default =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fd000000000000000000000000000001 00000400 00000005 00000000 00000003 wlan0\n";
    const QByteArray v6Local = "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 "
                               "00000000000000000000000000000000 00000100 00000001 00000000 00000001 wlan0\n";
    struct Case {
        const char* what;
        QByteArray v4;
        QByteArray v6;
        QStringList up;
        bool online;
    };
    const std::vector<Case> cases = {
        {"nothing", header, "", {"eth0", "wlan0"}, false},
        {"an IPv4 default route", header + v4Local + v4Default, v6Unreachable, {"eth0"}, true},
        {"only the local network", header + v4Local, v6Local + v6Unreachable, {"eth0", "wlan0"}, false},
        {"the interface of the default route is down", header + v4Default, "", {"wlan0"}, false},
        {"an IPv6 default route", header, v6Local + v6Default, {"wlan0"}, true},
        {"the kernel's unreachable IPv6 default only", header, v6Unreachable, {"lo"}, false},
        {"a default route not up",
         header + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
         "",
         {"eth0"},
         false},
        {"garbage lines",
         "eth0 00000000\n\n\xff\xfe zz 00000000 qq 0 0 0 00000000\n",
         "0 00 x\n",
         {"eth0"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto isUp = [&](const QString& iface) { return c.up.contains(iface); };
        EXPECT_EQ(RouteNetworkWatch::hasDefaultRoute(c.v4, c.v6, isUp), c.online);
    }
}

TEST(RouteNetworkWatchTables, ReportsTheFirstStateAndThenOnlyChanges) {
    QTemporaryDir proc, sys;
    const auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write(proc.filePath("route"), "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                  "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n");
    write(sys.filePath("eth0/operstate"), "up\n");
    RouteNetworkWatch watch(proc.path(), sys.path());
    std::vector<bool> heard;
    watch.onChange = [&](bool usable) { heard.push_back(usable); };
    ASSERT_TRUE(testloop::waitUntil([&] { return !heard.empty(); }, busWaitMs));
    EXPECT_EQ(heard, std::vector<bool>({true}));
    watch.check();
    write(sys.filePath("eth0/operstate"), "down\n"); // the cable is pulled
    watch.check();
    watch.check();
    write(sys.filePath("eth0/operstate"), "unknown\n"); // a driver without carrier news counts as up
    watch.check();
    EXPECT_EQ(heard, std::vector<bool>({true, false, true}));
}

} // namespace

#include "NetworkManagerWatchTest.moc"
