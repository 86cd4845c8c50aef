#include "services/Sensors.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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
        testfiles::writeFile(sys.filePath(usb + "/removable"),
                             "0\n"); // a USB hard disk: fixed medium, outside bus
        testfiles::writeFile(sys.filePath(usb + "/sdb1/partition"), "1\n");
        testfiles::writeFile(sys.filePath(sata + "/removable"), "0\n");
        testfiles::writeFile(sys.filePath(sata + "/sda2/partition"), "2\n");
        testfiles::writeFile(sys.filePath(card + "/removable"), "1\n");
        testfiles::writeFile(sys.filePath(card + "/mmcblk0p1/partition"), "1\n");
        testfiles::writeFile(sys.filePath(loop + "/removable"), "0\n");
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
    testfiles::writeFile(dev.filePath("sdc1"), "");
    QDir().mkpath(dev.filePath("disk/by-label"));
    ASSERT_TRUE(QFile::link(dev.filePath("sdc1"), dev.filePath("disk/by-label/My\\x20Stick")));
    EXPECT_EQ(Sensors::driveName({"/media/me/1234-ABCD", dev.filePath("sdc1"), "vfat"}, dev.path()),
              "My Stick");
    EXPECT_EQ(Sensors::driveName({"/media/me/1234-ABCD", dev.filePath("sdd1"), "vfat"}, dev.path()),
              "1234-ABCD");
    EXPECT_EQ(Sensors::driveName({"/", "", ""}, dev.path()), "something");
}

} // namespace
