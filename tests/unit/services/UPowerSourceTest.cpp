#include "services/UPowerSource.h"

#include "services/LogindSleepWatch.h"
#include "services/Sensors.h"
#include "services/SysfsPowerSource.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/TestFiles.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// One UPower device as the daemon describes it; counts how often its properties were asked for.
class FakeDevice : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(uint Type READ askedType)
    Q_PROPERTY(bool PowerSupply MEMBER powerSupply)
    Q_PROPERTY(bool IsPresent MEMBER present)
    Q_PROPERTY(double Percentage MEMBER percentage)
    Q_PROPERTY(bool Online MEMBER online)
    Q_PROPERTY(uint State MEMBER state)
public:
    uint type = 2;
    bool powerSupply = true;
    bool present = true;
    double percentage = 0;
    bool online = false;
    uint state = 2;
    mutable int asked = 0; // every property is read once per GetAll

    uint askedType() const {
        ++asked;
        return type;
    }
};

class FakeUPower : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
public:
    QList<QDBusObjectPath> paths;
    int enumerated = 0;
public slots:
    QList<QDBusObjectPath> EnumerateDevices() {
        ++enumerated;
        return paths;
    }
};

// Counts the readings that came back, so a test knows a poll is complete.
class CountingPower : public PowerSource {
public:
    CountingPower(std::unique_ptr<PowerSource> inner, int& answered)
        : inner_(std::move(inner))
        , answered_(answered) {}
    void read(Done done) override {
        inner_->read([this, done](std::optional<BatteryReading> r) {
            ++answered_;
            done(r);
        });
    }

private:
    std::unique_ptr<PowerSource> inner_;
    int& answered_;
};

// A private bus with a fake UPower (a mouse, the mains adapter and the laptop battery) and a fake
// login manager; the sensors read them through the real UPower and login-manager clients.
class SensorsOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.started());
        upowerBus = bus.connect("sensors-upower");
        ASSERT_TRUE(upowerBus.registerService("org.freedesktop.UPower"));
        ASSERT_TRUE(
            upowerBus.registerObject("/org/freedesktop/UPower", &upower, QDBusConnection::ExportAllSlots));
        mouse.type = 5; // a wireless mouse: it powers only itself
        mouse.powerSupply = false;
        mouse.percentage = 3;
        adapter.type = 1;
        adapter.online = true;
        battery.percentage = 50;
        for (const auto& [device, path] : paths) {
            ASSERT_TRUE(upowerBus.registerObject(path, device, QDBusConnection::ExportAllProperties));
            upower.paths << QDBusObjectPath(path);
        }
        login = bus.connect("sensors-login");
        ASSERT_TRUE(login.registerService("org.freedesktop.login1"));

        const QDBusConnection client = bus.connect("sensors-client");
        Sensors::Facilities f;
        auto source = std::make_unique<UPowerSource>(client, nullptr);
        upowerSource = source.get();
        f.power = std::make_unique<CountingPower>(std::move(source), answered);
        f.sleep = std::make_unique<LogindSleepWatch>(client);
        f.clock = [this] { return clock; };
        sensors = std::make_unique<Sensors>(std::move(f));
        sensors->onEvent = [this](const QString& situation, const QString& fallback) {
            heard << situation + " / " + fallback;
        };
    }

    void poll() {
        const int before = answered;
        sensors->poll();
        ASSERT_TRUE(testloop::waitUntil([&] { return answered > before; }, 10000)) << "UPower was not read";
    }

    // Sets a device's properties and says so on the bus, as UPower does.
    void change(FakeDevice& device, const QVariantMap& properties) {
        for (auto it = properties.begin(); it != properties.end(); ++it)
            ASSERT_TRUE(device.setProperty(it.key().toLatin1(), it.value())) << it.key().toStdString();
        const auto at =
            std::find_if(paths.begin(), paths.end(), [&](const auto& p) { return p.first == &device; });
        ASSERT_NE(at, paths.end());
        QDBusMessage m =
            QDBusMessage::createSignal(at->second, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        m << QStringLiteral("org.freedesktop.UPower.Device") << properties << QStringList();
        ASSERT_TRUE(upowerBus.send(m));
    }
    // What `source` answers now; nothing while it has no answer at once.
    static std::optional<BatteryReading> readNow(PowerSource& source) {
        auto got = std::make_shared<std::optional<BatteryReading>>(); // a late answer outlives the call
        source.read([got](std::optional<BatteryReading> r) { *got = r; });
        return *got;
    }
    // Waits until `source` answers this reading at once.
    static bool reads(PowerSource& source, int percent, bool charging) {
        return testloop::waitUntil(
            [&] {
                const auto r = readNow(source);
                return r && r->percent == percent && r->charging == charging;
            },
            10000);
    }
    // The UPower calls made so far: device lists and devices' properties.
    int calls() const { return upower.enumerated + mouse.asked + adapter.asked + battery.asked; }

    testbus::PrivateBus bus;
    QDBusConnection upowerBus{QString()};
    QDBusConnection login{QString()};
    FakeUPower upower;
    FakeDevice mouse, adapter, battery;
    const std::vector<std::pair<FakeDevice*, QString>> paths = {
        {&mouse, "/org/freedesktop/UPower/devices/mouse_hid_0"},
        {&adapter, "/org/freedesktop/UPower/devices/line_power_AC"},
        {&battery, "/org/freedesktop/UPower/devices/battery_BAT0"}};
    UPowerSource* upowerSource = nullptr;
    QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(14, 0));
    int answered = 0;
    std::unique_ptr<Sensors> sensors;
    QStringList heard;
};

TEST_F(SensorsOnBus, ChargerAndBatteryWarningsInTheirOrder) {
    poll(); // on the charger at launch: only recorded
    EXPECT_EQ(heard, QStringList());
    EXPECT_EQ(sensors->charging, true);

    struct Step {
        bool online;
        double percentage;
        QStringList said;
    };
    const std::vector<Step> steps = {
        {false, 50.7, {"They just unplugged the charger. Battery is at 50%. / Hey, I was using that."}},
        {false, 21, {}},
        {false,
         19.9,
         {"The battery is down to 19% and not plugged in. / 19% battery. Might want to plug in."}},
        {false,
         9,
         {"The battery is critically low at 9% and not plugged in. You will die when it does. / "
          "WE'RE GOING TO DIE. PLUG. IT. IN."}},
        {false, 8, {}}, // each warning once per discharge
        {true,
         8,
         {"They just plugged the charger in. Battery is at 8%. / Finally. Sweet, sweet electricity."}},
        {true, 7, {}}, // on the charger nothing is low
        // Unplugged far below both marks: the critical warning comes first, the low one a poll later.
        {false,
         7,
         {"They just unplugged the charger. Battery is at 7%. / Hey, I was using that.",
          "The battery is critically low at 7% and not plugged in. You will die when it does. / "
          "WE'RE GOING TO DIE. PLUG. IT. IN."}},
        {false, 6, {"The battery is down to 6% and not plugged in. / 6% battery. Might want to plug in."}},
        {false, 5, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.percentage);
        change(adapter, {{"Online", s.online}});
        change(battery, {{"Percentage", s.percentage}});
        ASSERT_TRUE(reads(*upowerSource, int(s.percentage), s.online));
        heard.clear();
        poll();
        EXPECT_EQ(heard, s.said);
    }
}

// UPower is asked once at start; from then on its signals keep the reading, and a look wakes no daemon.
TEST_F(SensorsOnBus, UPowerIsAskedOnceAndThenFollowed) {
    poll();
    EXPECT_EQ(sensors->charging, true);
    EXPECT_EQ(upower.enumerated, 1);
    EXPECT_EQ(std::vector<int>({mouse.asked, adapter.asked, battery.asked}), std::vector<int>({1, 1, 1}));
    for (int i = 0; i < 3; ++i)
        poll();
    change(mouse, {{"Percentage", 2.0}}); // a peripheral's news changes nothing
    change(adapter, {{"Online", false}});
    change(battery, {{"Percentage", 41.5}});
    ASSERT_TRUE(reads(*upowerSource, 41, false));
    heard.clear();
    poll();
    EXPECT_EQ(heard,
              QStringList({"They just unplugged the charger. Battery is at 41%. / Hey, I was using that."}));
    EXPECT_EQ(calls(), 4) << "nothing asked after the start";

    // The battery is swapped: the device list is asked for again, and only the new device.
    FakeDevice second;
    second.percentage = 80;
    const QString bat1 = "/org/freedesktop/UPower/devices/battery_BAT1";
    ASSERT_TRUE(upowerBus.registerObject(bat1, &second, QDBusConnection::ExportAllProperties));
    upowerBus.unregisterObject(upower.paths.takeLast().path());
    upower.paths << QDBusObjectPath(bat1);
    QDBusMessage removed =
        QDBusMessage::createSignal("/org/freedesktop/UPower", "org.freedesktop.UPower", "DeviceRemoved");
    removed << QVariant::fromValue(QDBusObjectPath(paths.back().second));
    ASSERT_TRUE(upowerBus.send(removed));
    ASSERT_TRUE(reads(*upowerSource, 80, false));
    EXPECT_EQ(upower.enumerated, 2);
    EXPECT_EQ(std::vector<int>({mouse.asked, adapter.asked, battery.asked, second.asked}),
              std::vector<int>({2, 2, 1, 1}));

    // A property dropped without its value is asked for.
    second.percentage = 81;
    QDBusMessage dropped =
        QDBusMessage::createSignal(bat1, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    dropped << QStringLiteral("org.freedesktop.UPower.Device") << QVariantMap()
            << QStringList({"Percentage"});
    ASSERT_TRUE(upowerBus.send(dropped));
    ASSERT_TRUE(reads(*upowerSource, 81, false));
    EXPECT_EQ(upower.enumerated, 3);
}

// While UPower is away the fallback answers at once; when it comes back it is asked once, then followed.
TEST_F(SensorsOnBus, UPowerStoppingAndComingBack) {
    poll();
    sensors.reset(); // from here on only this test's source asks
    auto fallback = std::make_unique<PretendPowerSource>();
    fallback->battery = BatteryReading{90, false};
    UPowerSource source(bus.connect("sensors-comeback"), std::move(fallback));
    ASSERT_TRUE(reads(source, 50, true));
    const int atStart = calls();

    ASSERT_TRUE(upowerBus.unregisterService("org.freedesktop.UPower"));
    ASSERT_TRUE(reads(source, 90, false)) << "the fallback";
    battery.percentage = 40;
    ASSERT_TRUE(upowerBus.registerService("org.freedesktop.UPower"));
    ASSERT_TRUE(reads(source, 40, true));
    EXPECT_EQ(calls(), atStart + 4) << "one ask on its return";
    change(battery, {{"Percentage", 39.0}});
    ASSERT_TRUE(reads(source, 39, true));
    EXPECT_EQ(calls(), atStart + 4);
}

TEST_F(SensorsOnBus, WithoutUPowerTheKernelsPowerSuppliesAreRead) {
    QTemporaryDir supplies;
    testfiles::writeFile(supplies.filePath("AC/type"), "Mains\n");
    testfiles::writeFile(supplies.filePath("AC/online"), "0\n");
    testfiles::writeFile(supplies.filePath("BAT0/type"), "Battery\n");
    testfiles::writeFile(supplies.filePath("BAT0/energy_now"), "41500000\n");
    testfiles::writeFile(supplies.filePath("BAT0/energy_full"), "50000000\n");
    ASSERT_TRUE(upowerBus.unregisterService("org.freedesktop.UPower"));
    UPowerSource source(bus.connect("sensors-fallback"), std::make_unique<SysfsPowerSource>(supplies.path()));
    std::optional<std::optional<BatteryReading>> got;
    source.read([&](std::optional<BatteryReading> r) { got = r; });
    ASSERT_TRUE(testloop::waitUntil([&] { return got.has_value(); }, 10000));
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->percent, 83);
    EXPECT_FALSE((*got)->charging);
}

TEST(SensorsPower, OnlyAUsableSystemBatteryCounts) {
    const auto device = [](uint type, QVariant pct, bool supply = true) {
        QVariantMap d{{"Type", type}, {"PowerSupply", supply}, {"State", 2u}};
        if (pct.isValid()) d["Percentage"] = pct;
        return d;
    };
    struct Case {
        const char* what;
        std::vector<QVariantMap> devices;
        std::optional<int> percent;
        bool bad;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt, false},
        {"a mouse only", {device(5, 40.0, false)}, std::nullopt, false},
        {"a phone battery that powers only itself", {device(2, 40.0, false)}, std::nullopt, false},
        {"no level", {device(2, QVariant())}, std::nullopt, true},
        {"not a number", {device(2, std::nan(""))}, std::nullopt, true},
        {"above full", {device(2, 150.0)}, std::nullopt, true},
        {"below empty", {device(2, -3.0)}, std::nullopt, true},
        {"a broken one, then a good one", {device(2, 150.0), device(2, 64.9)}, 64, true},
        {"the first good one wins", {device(2, 30.0), device(2, 90.0)}, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool bad = false;
        const auto r = UPowerSource::fromDevices(c.devices, &bad);
        EXPECT_EQ(r ? std::optional<int>(r->percent) : std::nullopt, c.percent);
        EXPECT_EQ(bad, c.bad);
    }
    // Without an adapter device the battery's own state tells: charging, fully charged, pending charge.
    for (uint state : {1u, 4u, 5u}) {
        QVariantMap b = device(2, 90.0);
        b["State"] = state;
        EXPECT_TRUE(UPowerSource::fromDevices({b}, nullptr)->charging) << state;
    }
    // With one, its online flag decides.
    QVariantMap charging = device(2, 90.0);
    charging["State"] = 1u;
    const QVariantMap offline{{"Type", 1u}, {"Online", false}};
    EXPECT_FALSE(UPowerSource::fromDevices({offline, charging}, nullptr)->charging);
}

} // namespace

#include "UPowerSourceTest.moc"
