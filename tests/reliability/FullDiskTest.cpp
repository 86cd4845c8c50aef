// His settings and data on a small disk that fills up while he runs: a tmpfs of the test's own, mounted
// inside the private mount namespace scripts/mount-session gives this test, so no one else ever sees it.
// The disk fills, saves fail, he ends, the disk is freed, and he starts again with every stored value as
// it was before the disk filled.

#include "reliability/RunningPet.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace reliability;
using desktop::waitFor;

bool inPrivateMountNamespace() {
    return QFileInfo("/proc/self/ns/mnt").symLinkTarget() != QFileInfo("/proc/1/ns/mnt").symLinkTarget();
}

// Writes to `path` until the disk has no room left; false when something else stopped it.
bool fill(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const QByteArray chunk(64 * 1024, 'x');
    for (;;) {
        const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
        if (n > 0) continue;
        // The last bytes go one by one, so not even a small file fits afterwards.
        if (n < 0 && errno == ENOSPC) {
            while (::write(fd, "x", 1) == 1) {
            }
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
}

double referenceSeconds(const QDateTime& when) {
    return double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(when)) / 1000.0;
}

QStringList temporariesIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden)
        .filter(QRegularExpression("\\.json\\.[A-Za-z0-9]{6}$"));
}

TEST(FullDisk, SavesThatFailKeepEveryStoredValueAndSayWhy) {
    ASSERT_TRUE(inPrivateMountNamespace())
        << "run through scripts/mount-session (root): a mount here would be seen by the whole machine";
    Home home;
    const QString disk = home.path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    // Unmounted before the home goes, however the test ends.
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(disk)};
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      "size=1m,mode=0700"),
              0)
        << "cannot mount a small tmpfs: " << std::strerror(errno);
    home.storeUnder(disk);

    // What he has kept so far: points, names, the visit key, stickers, postcards, things; his memory of
    // the user; a year of statistics in brief.
    const QDateTime now = QDateTime::currentDateTime();
    const QString visitKey =
        QString("0123456789ABCDEF").repeated(5); // his relay identity: long enough to keep
    const QString today = now.date().toString("yyyy-MM-dd");
    const QJsonObject settings{
        {"points", 4242},
        {"earned", 9000},
        {"userName", "Jo"},
        {"petName", "Gerald"},
        {"visitID", "A1B2C3D4"},
        {"visitKey", visitKey},
        {"welcomed", true},
        {"stickers", QJsonObject{{"firstBite", referenceSeconds(now.addDays(-3))}}},
        {"counts", QJsonObject{{"fed", 12}}},
        {"postcards", QJsonArray{QJsonObject{{"from", "Sam's Rex"}, {"note", "Nice place."}}}},
        {"things", QJsonArray{QJsonObject{{"key", "duck"}, {"x", 400}, {"y", 0}, {"facing", 1}}}},
    };
    const QJsonObject memory{
        {"firstMet", referenceSeconds(now.addDays(-9))},
        {"lastSeen", referenceSeconds(now.addSecs(-60))},
        {"day", today},
        {"keysToday", 321},
        {"appSeconds", QJsonObject{{"Firefox", 600}}},
        {"doneToday", QJsonObject{{"shot", 2}}},
        {"doneEver", QJsonObject{{"shot", 7}, {"piano", 3}}},
        {"yesterday", "Previously (2026-01-01) they typed 900 keys."},
        {"hunger", 40},
        {"boredom", 20},
        {"mood", -5},
    };
    const QJsonObject day{{"keys", QJsonObject{}}, {"total", 321},  {"mouse", 3.5},
                          {"clicks", 40},          {"bestWPM", 61}, {"apps", QJsonObject{{"Firefox", 600}}}};
    const QJsonObject ever{{"keys", QJsonObject{}}, {"total", 123456},
                           {"mouse", 812.5},        {"clicks", 9000},
                           {"bestWPM", 88},         {"apps", QJsonObject{{"Firefox", 86400}}}};
    writeAll(home.settings(), QJsonDocument(settings).toJson());
    writeAll(home.memory(), QJsonDocument(memory).toJson());
    writeAll(home.stats(),
             QJsonDocument(QJsonObject{{"days", QJsonObject{{today, day}}}, {"ever", ever}}).toJson());

    // What is on the disk just before it fills (he may have paid a sticker's reward at start, say).
    QByteArray settingsBefore, memoryBefore, statsBefore;
    {
        Pet pet(home);
        ASSERT_TRUE(waitFor([&] { return pet.up() || !pet.running(); }, 60000));
        ASSERT_TRUE(pet.running());
        QThread::msleep(1500); // settled in: whatever he writes at start is written
        settingsBefore = readAll(home.settings());
        memoryBefore = readAll(home.memory());
        statsBefore = readAll(home.stats());
        ASSERT_EQ(QJsonDocument::fromJson(settingsBefore).object().value("visitKey"), visitKey);

        ASSERT_TRUE(fill(disk + "/filler")) << "the small disk did not fill";
        // Typing earns points, and every point is saved at once: onto a full disk.
        QProcess xterm;
        ASSERT_FALSE(desktop::focusedXterm(xterm).isEmpty());
        ASSERT_TRUE(desktop::xdotool({"type", "--delay", "20", "keep typing"}));
        EXPECT_TRUE(waitFor(
            [&] { return readAll(home.log()).contains("Could not save " + home.settings().toUtf8()); },
            30000))
            << readAll(home.log()).toStdString();
        xterm.kill();
        xterm.waitForFinished();

        // The saves at the end fail too; then he is gone, with nothing saved since the disk filled.
        const Ended ended = pet.stop();
        expectCleanEnd(ended);
        EXPECT_EQ(readAll(home.settings()), settingsBefore);
        EXPECT_EQ(readAll(home.memory()), memoryBefore);
        EXPECT_EQ(readAll(home.stats()), statsBefore);
        EXPECT_EQ(temporariesIn(home.dataFolder()) + temporariesIn(disk + "/config/Pemmet"), QStringList());
        // One line for each file, however many saves failed.
        for (const QString& file : {home.settings(), home.memory(), home.stats()}) {
            const QString line = "Could not save " + file + " (write): No space left on device";
            EXPECT_EQ(QString::fromUtf8(readAll(home.log())).count(line), 1) << line.toStdString();
            EXPECT_EQ(ended.err.count(line), 1) << ended.err.toStdString();
        }
    }

    // The disk freed, he starts again: everything he kept is there.
    ASSERT_TRUE(QFile::remove(disk + "/filler"));
    Pet again(home);
    ASSERT_TRUE(waitFor([&] { return again.up() || !again.running(); }, 60000));
    QThread::msleep(1000);
    expectCleanEnd(again.stop());

    const QJsonObject kept = jsonOf(home.settings()),
                      before = QJsonDocument::fromJson(settingsBefore).object();
    for (const QString& key : settings.keys()) {
        if (key == "things") continue; // they fall where they land
        EXPECT_EQ(kept.value(key), before.value(key)) << key.toStdString();
        EXPECT_FALSE(before.value(key).isUndefined()) << key.toStdString();
    }
    EXPECT_EQ(kept.value("things").toArray().size(), 1);
    EXPECT_EQ(kept.value("things").toArray().at(0).toObject().value("key"), "duck");
    const QJsonObject remembered = jsonOf(home.memory()),
                      memoryThen = QJsonDocument::fromJson(memoryBefore).object();
    for (const char* key : {"firstMet", "day", "keysToday", "doneToday", "doneEver", "yesterday"})
        EXPECT_EQ(remembered.value(key), memoryThen.value(key)) << key;
    EXPECT_EQ(remembered.value("keysToday"), 321);
    EXPECT_EQ(remembered.value("appSeconds").toObject().value("Firefox"), 600);
    // Seconds of whatever window is in front now may come on top; the counts are as they were.
    const QJsonObject counted = jsonOf(home.stats()).value("ever").toObject();
    for (const char* key : {"total", "clicks", "bestWPM", "mouse"})
        EXPECT_EQ(counted.value(key), ever.value(key)) << key;
    EXPECT_EQ(counted.value("apps").toObject().value("Firefox"), 86400);
    EXPECT_EQ(jsonOf(home.stats()).value("days").toObject().value(today).toObject().value("total"), 321);
}

} // namespace
