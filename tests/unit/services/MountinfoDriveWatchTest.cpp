#include "services/MountinfoDriveWatch.h"

#include "services/Sensors.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {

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
    const bool reported = testloop::waitUntil([&] { return !seen.empty(); }, 5000);
    ::umount(target.constData());
    ASSERT_TRUE(reported);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mountPoint, QFile::decodeName(target));
    EXPECT_EQ(seen[0].source, "pemmet-test");
    EXPECT_EQ(seen[0].fsType, "tmpfs");
    EXPECT_FALSE(Sensors::isPluggedIn(seen[0])); // memory is no drive
}

} // namespace
