#include "services/Sensors.h"

#include "services/LogindSleepWatch.h"
#include "services/MountinfoDriveWatch.h"
#include "services/SysfsPowerSource.h"
#include "services/UPowerSource.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {

bool spinUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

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
        ASSERT_TRUE(spinUntil([&] { return answered > before; })) << "UPower was not read";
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
        return spinUntil([&] {
            const auto r = readNow(source);
            return r && r->percent == percent && r->charging == charging;
        });
    }
    // The UPower calls made so far: device lists and devices' properties.
    int calls() const { return upower.enumerated + mouse.asked + adapter.asked + battery.asked; }

    void prepareForSleep(bool sleeping) {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                    "org.freedesktop.login1.Manager", "PrepareForSleep");
        m << sleeping;
        login.send(m);
    }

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

TEST_F(SensorsOnBus, WakeSaysHowLongItSlept) {
    prepareForSleep(true);
    ASSERT_TRUE(spinUntil([&] { return sensors->sleptAt.has_value(); }));
    clock = clock.addSecs(37 * 60 + 50);
    prepareForSleep(false);
    ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard,
              QStringList({"The computer just woke up after being asleep for 37 minutes. They are back. / "
                           "Oh. You're back."}));
    // A wake without a sleep before it (the sleep signal was missed) says 0 minutes.
    heard.clear();
    prepareForSleep(false);
    ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard,
              QStringList({"The computer just woke up after being asleep for 0 minutes. They are back. / "
                           "Oh. You're back."}));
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
    writeFile(supplies.filePath("AC/type"), "Mains\n");
    writeFile(supplies.filePath("AC/online"), "0\n");
    writeFile(supplies.filePath("BAT0/type"), "Battery\n");
    writeFile(supplies.filePath("BAT0/energy_now"), "41500000\n");
    writeFile(supplies.filePath("BAT0/energy_full"), "50000000\n");
    ASSERT_TRUE(upowerBus.unregisterService("org.freedesktop.UPower"));
    UPowerSource source(bus.connect("sensors-fallback"), std::make_unique<SysfsPowerSource>(supplies.path()));
    std::optional<std::optional<BatteryReading>> got;
    source.read([&](std::optional<BatteryReading> r) { got = r; });
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }));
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

TEST(SensorsPower, KernelFolderSkipsPeripheralsAndAbsurdLevels) {
    QTemporaryDir supplies;
    const auto at = [&](const char* p) { return supplies.filePath(p); };
    writeFile(at("hidpp_battery_0/type"), "Battery\n"); // a mouse, listed first
    writeFile(at("hidpp_battery_0/scope"), "Device\n");
    writeFile(at("hidpp_battery_0/capacity"), "4\n");
    writeFile(at("ucsi-source-psy-1/type"), "USB\n");
    writeFile(at("ucsi-source-psy-1/online"), "1\n");
    writeFile(at("BAT0/type"), "Battery\n");
    writeFile(at("BAT0/capacity"), "57\n");
    writeFile(at("BAT0/status"), "Charging\n");
    SysfsPowerSource source(supplies.path());
    auto r = source.readNow();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->percent, 57);
    EXPECT_TRUE(r->charging);

    for (const char* capacity : {"abc", "150", "-1", ""}) {
        SCOPED_TRACE(capacity);
        writeFile(at("BAT0/capacity"), capacity);
        EXPECT_FALSE(source.readNow());
    }
    writeFile(at("BAT0/present"), "0\n");
    writeFile(at("BAT0/capacity"), "57\n");
    EXPECT_FALSE(source.readNow());
}

// The sensors' own rules over pretend sources and a hand-set clock.
class SensorsRules : public ::testing::Test {
protected:
    void make(QDateTime start) {
        clock = start;
        auto power = std::make_unique<PretendPowerSource>();
        auto sound = std::make_unique<PretendSoundOutput>();
        auto network = std::make_unique<NetworkWatch>();
        auto drives = std::make_unique<DriveWatch>();
        this->power = power.get();
        this->sound = sound.get();
        this->network = network.get();
        this->drives = drives.get();
        Sensors::Facilities f;
        f.power = std::move(power);
        f.sound = std::move(sound);
        f.network = std::move(network);
        f.drives = std::move(drives);
        f.clock = [this] { return clock; };
        f.sysRoot = sys.path();
        sensors = std::make_unique<Sensors>(std::move(f));
        sensors->onEvent = [this](const QString& situation, const QString& fallback) {
            heard << situation + " / " + fallback;
        };
        sensors->onAudioStart = [this] { ++audioStarts; };
    }
    QStringList take() {
        const QStringList h = heard;
        heard.clear();
        return h;
    }
    // A sysfs with a USB disk (sdb), an internal disk (sda), an SD card (mmcblk0) and a loop device.
    void makeDevices() {
        const QString usb =
            "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
        const QString sata = "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
        const QString card = "devices/pci0000:00/0000:00:1c.0/mmc_host/mmc0/mmc0:0001/block/mmcblk0";
        const QString loop = "devices/virtual/block/loop3";
        writeFile(sys.filePath(usb + "/removable"), "0\n"); // a USB hard disk: fixed medium, outside bus
        writeFile(sys.filePath(usb + "/sdb1/partition"), "1\n");
        writeFile(sys.filePath(sata + "/removable"), "0\n");
        writeFile(sys.filePath(sata + "/sda2/partition"), "2\n");
        writeFile(sys.filePath(card + "/removable"), "1\n");
        writeFile(sys.filePath(card + "/mmcblk0p1/partition"), "1\n");
        writeFile(sys.filePath(loop + "/removable"), "0\n");
        QDir().mkpath(sys.filePath("class/block"));
        for (const QString& dev : {usb + "/sdb1", sata + "/sda2", card + "/mmcblk0p1", loop})
            ASSERT_TRUE(
                QFile::link(sys.filePath(dev), sys.filePath("class/block/" + QFileInfo(dev).fileName())));
    }

    QTemporaryDir sys;
    QDateTime clock;
    PretendPowerSource* power = nullptr;
    PretendSoundOutput* sound = nullptr;
    NetworkWatch* network = nullptr;
    DriveWatch* drives = nullptr;
    std::unique_ptr<Sensors> sensors;
    QStringList heard;
    int audioStarts = 0;
};

TEST_F(SensorsRules, OutputChangesAndMusicThatKeepsPlaying) {
    make(QDateTime(QDate(2026, 3, 4), QTime(15, 0)));
    sound->sink = SinkReading{"Speakers", false};
    sensors->poll();
    EXPECT_EQ(take(), QStringList());               // the first name is only recorded
    sound->sink = SinkReading{std::nullopt, false}; // a sink without a name changes nothing
    sensors->poll();
    sound->sink = SinkReading{"Headphones", true};
    sensors->poll();
    EXPECT_EQ(take(), QStringList({"They just switched the sound output from Speakers to Headphones. / "
                                   "Headphones. Fine, keep it to yourself."}));
    EXPECT_FALSE(sensors->audioPlaying);

    // Sound first seen at 15:00:00; it counts after 8 s, at the first poll from then on, once.
    clock = clock.addMSecs(7900);
    sensors->poll();
    EXPECT_FALSE(sensors->audioPlaying);
    EXPECT_EQ(audioStarts, 0);
    clock = clock.addMSecs(100);
    sensors->poll();
    EXPECT_TRUE(sensors->audioPlaying);
    EXPECT_EQ(audioStarts, 1);
    clock = clock.addSecs(10);
    sensors->poll();
    EXPECT_EQ(audioStarts, 1);
    sound->sink.reset(); // no sound server: nothing changes
    sensors->poll();
    EXPECT_TRUE(sensors->audioPlaying);

    // A pause re-arms it.
    sound->sink = SinkReading{"Headphones", false};
    sensors->poll();
    EXPECT_FALSE(sensors->audioPlaying);
    sound->sink = SinkReading{"Headphones", true};
    sensors->poll();
    clock = clock.addSecs(8);
    sensors->poll();
    EXPECT_EQ(audioStarts, 2);
    EXPECT_EQ(take(), QStringList());
}

TEST_F(SensorsRules, LateHourNagsEvery45MinutesBetweenOneAndFive) {
    make(QDateTime(QDate(2026, 3, 4), QTime(1, 0)));
    const auto late = [](const char* hhmm) {
        return QStringList{QStringLiteral("It is %1, the middle of the night, and they are still on the "
                                          "computer. / It's the middle of the night. Go to bed.")
                               .arg(hhmm)};
    };
    struct Step {
        QTime time;
        QStringList said;
    };
    const std::vector<Step> steps = {
        {QTime(1, 5), {}}, // launch counts as a nag 40 minutes ago: 45 minutes exactly is not yet
        {QTime(1, 6), late("01:06")},
        {QTime(1, 50), {}},
        {QTime(2, 30), late("02:30")},
        {QTime(4, 59), late("04:59")},
        {QTime(5, 50), {}}, // past five it is morning
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time.toString().toStdString());
        clock.setTime(s.time);
        sensors->poll();
        EXPECT_EQ(take(), s.said);
    }
}

TEST_F(SensorsRules, NetworkNeedsOneEarlierReport) {
    make(QDateTime(QDate(2026, 3, 4), QTime(15, 0)));
    network->onChange(false);
    network->onChange(false);
    EXPECT_EQ(take(), QStringList());
    network->onChange(true);
    network->onChange(false);
    EXPECT_EQ(take(), QStringList({"The internet connection just came back. / Internet's back.",
                                   "The internet connection just dropped. / Wi-Fi's gone."}));
}

TEST_F(SensorsRules, WhichMountsArePluggedInDrives) {
    make(QDateTime(QDate(2026, 3, 4), QTime(15, 0)));
    makeDevices();
    struct Case {
        MountEntry mount;
        bool external;
    };
    const std::vector<Case> cases = {
        {{"/media/me/STICK", "/dev/sdb1", "vfat"}, true},
        {{"/run/media/me/Backup", "/dev/sdb1", "ext4"}, true},
        {{"/media/me/CARD", "/dev/mmcblk0p1", "exfat"}, true},
        {{"/media/me/Data", "/dev/sda2", "ext4"}, false}, // internal disk
        {{"/snap/core22/1033", "/dev/loop3", "squashfs"}, false},
        {{"/media/me/Image", "/dev/loop3", "iso9660"}, false},
        {{"/", "/dev/sdb1", "ext4"}, false},
        {{"/boot/efi", "/dev/sdb1", "vfat"}, false},
        {{"/var/lib/docker", "/dev/sdb1", "ext4"}, false},
        {{"/media/me/share", "//server/share", "cifs"}, false},
        {{"/mnt/scratch", "tmpfs", "tmpfs"}, false},
        {{"/media/me/GHOST", "/dev/sdz1", "vfat"}, false}, // nothing known about it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mount.mountPoint.toStdString() + " " + c.mount.source.toStdString());
        EXPECT_EQ(Sensors::isPluggedIn(c.mount, sys.path()), c.external);
    }

    // Two drives 30 s apart: only the first is mentioned; one more than a minute later is.
    drives->onMount({"/run/media/me/Data", "/dev/sda2", "ext4"});
    drives->onMount({"/media/me/STICK", "/dev/sdb1", "vfat"});
    clock = clock.addSecs(30);
    drives->onMount({"/media/me/CARD", "/dev/mmcblk0p1", "exfat"});
    clock = clock.addSecs(31);
    drives->onMount({"/media/me/My Photos", "/dev/mmcblk0p1", "exfat"});
    EXPECT_EQ(
        take(),
        QStringList({"They just plugged in a drive called STICK. / What's that you've plugged in?",
                     "They just plugged in a drive called My Photos. / What's that you've plugged in?"}));
}

TEST(SensorsDrives, NameIsTheLabelElseTheFolder) {
    QTemporaryDir dev;
    writeFile(dev.filePath("sdc1"), "");
    QDir().mkpath(dev.filePath("disk/by-label"));
    ASSERT_TRUE(QFile::link(dev.filePath("sdc1"), dev.filePath("disk/by-label/My\\x20Stick")));
    EXPECT_EQ(Sensors::driveName({"/media/me/1234-ABCD", dev.filePath("sdc1"), "vfat"}, dev.path()),
              "My Stick");
    EXPECT_EQ(Sensors::driveName({"/media/me/1234-ABCD", dev.filePath("sdd1"), "vfat"}, dev.path()),
              "1234-ABCD");
    EXPECT_EQ(Sensors::driveName({"/", "", ""}, dev.path()), "something");
}

TEST(SensorsDrives, MountTableLines) {
    const QByteArray table =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "36 35 8:17 / /media/me/My\\040Stick rw,nosuid shared:1 master:2 - vfat /dev/sdb1 rw\n"
        "garbage\n"
        "1 2 3 4 - x\n"
        "\n";
    const auto entries = MountinfoDriveWatch::parse(table);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountPoint, "/proc");
    EXPECT_EQ(entries[1].mountPoint, "/media/me/My Stick");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
    EXPECT_EQ(entries[1].fsType, "vfat");
}

// The real mount table: a mount made while watching is reported once, with its folder and type.
TEST(SensorsDrives, MountTableChangesAreReported) {
    QTemporaryDir dir;
    const QByteArray target = QFile::encodeName(dir.filePath("stick"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("stick")));
    MountinfoDriveWatch watch;
    std::vector<MountEntry> seen;
    watch.onMount = [&](const MountEntry& e) { seen.push_back(e); };
    if (::mount("pemmet-test", target.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this test may not mount file systems: " << std::strerror(errno);
    const bool reported = spinUntil([&] { return !seen.empty(); }, 5000);
    ::umount(target.constData());
    ASSERT_TRUE(reported);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mountPoint, QFile::decodeName(target));
    EXPECT_EQ(seen[0].source, "pemmet-test");
    EXPECT_EQ(seen[0].fsType, "tmpfs");
    EXPECT_FALSE(Sensors::isPluggedIn(seen[0])); // memory is no drive
}

} // namespace

#include "SensorsTest.moc"
