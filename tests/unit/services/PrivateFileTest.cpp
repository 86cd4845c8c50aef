#include "services/PrivateFile.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include "services/Defaults.h"
#include "services/FileTrouble.h"
#include "services/Memory.h"
#include "services/SafeSave.h"
#include "services/Stats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testfiles::readAll;
using testlog::LogCapture;

const QDateTime when(QDate(2024, 3, 1), QTime(10, 0));

TEST(PrivateFile, EachKindOfFailedSaveIsLoggedOnceAndTriedAgain) {
    struct Case {
        const char* name;
        std::function<void(const QString&dir, const QString&path)> block, unblock;
    };
    const Case cases[] = {
        {"a folder in place of the file", [](const QString&, const QString& path) { QDir().mkpath(path); },
         [](const QString&, const QString& path) { QDir(path).removeRecursively(); }},
        {"a dangling link in place of the file",
         [](const QString& dir, const QString& path) { QFile::link(dir + "/gone/away", path); },
         [](const QString&, const QString& path) { QFile::remove(path); }},
        {"a file in place of its folder",
         [](const QString& dir, const QString&) {
             QDir(dir + "/sub").removeRecursively();
             QFile f(dir + "/sub");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         [](const QString& dir, const QString&) { QFile::remove(dir + "/sub"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/sub/memory.json";
        QDir().mkpath(tmp.path() + "/sub");
        c.block(tmp.path(), path);
        LogCapture log;
        EXPECT_FALSE(PrivateFile::write(path, "one"));
        EXPECT_FALSE(PrivateFile::write(path, "two"));
        ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
        EXPECT_TRUE(log.lines[0].startsWith("pemmet.files: Could not save " + path))
            << log.lines[0].toStdString();
        EXPECT_TRUE(log.lines[0].contains("trying again at the next save"));

        // The next save after the way is clear goes through, and a new failure is told again.
        c.unblock(tmp.path(), path);
        EXPECT_TRUE(PrivateFile::write(path, "three"));
        EXPECT_EQ(readAll(path), "three");
        QFile::remove(path);
        c.block(tmp.path(), path);
        EXPECT_FALSE(PrivateFile::write(path, "four"));
        EXPECT_EQ(log.lines.size(), 2);
    }
}

TEST(PrivateFile, LoadLeavesAFileItCannotReadAndSetsAsideOneTooLarge) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/stats.json";
    LogCapture log;

    EXPECT_FALSE(PrivateFile::load(path, 10, when).bytes);
    EXPECT_TRUE(PrivateFile::load(path, 10, when).writable);

    // A FIFO would block a plain read: it is not read, not moved, and must not be replaced.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    auto fifo = PrivateFile::load(path, 10, when);
    EXPECT_FALSE(fifo.bytes);
    EXPECT_FALSE(fifo.writable);
    EXPECT_EQ(log.count({"Could not read " + path, "not a regular file", "leaving it as it is"}), 1);
    QFile::remove(path);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345678901");
    f.close();
    auto large = PrivateFile::load(path, 10, when);
    EXPECT_FALSE(large.bytes);
    EXPECT_TRUE(large.writable);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readAll(path + ".bad-20240301-100000"), "12345678901");
    EXPECT_EQ(log.count({"Moved oversized", path + " aside to " + path + ".bad-20240301-100000"}), 1);

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1234567890");
    f.close();
    EXPECT_EQ(PrivateFile::load(path, 10, when).bytes, QByteArray("1234567890"));
}

// What the user is shown through FileTrouble while it lives, on a clock of its own.
class ShownTrouble {
public:
    ShownTrouble()
        : previousClock_(FileTrouble::shared().clockMs) {
        // Hours after whatever an earlier test was told, so its hour is over.
        static qint64 start = 0;
        start += 10 * FileTrouble::saveToastGapMs;
        ms = start;
        FileTrouble::shared().clockMs = [this] { return ms; };
        FileTrouble::shared().setToast([this](const QStringList& lines) { toasts << lines.join('|'); });
        toasts.clear(); // whatever earlier tests left waiting
    }
    ~ShownTrouble() {
        FileTrouble::shared().setToast(nullptr);
        FileTrouble::shared().clockMs = previousClock_;
    }
    qint64 ms = 0;
    QStringList toasts;

private:
    std::function<qint64()> previousClock_;
};

// Each step of a save failing as the disk or the file system makes it fail (the real full disk is in
// the reliability suite): the old file stays whole, no temporary is left, the user hears of it, and the
// next save goes through.
TEST(PrivateFile, AFailedStepKeepsTheOldFileWholeAndIsTold) {
    struct Case {
        SafeSave::Step step;
        int error;
        const char* kind;
        QString toast;
    };
    const Case cases[] = {
        {SafeSave::Step::open, EDQUOT, "open", "COULD NOT SAVE: DISK QUOTA FULL"},
        {SafeSave::Step::write, ENOSPC, "write", "COULD NOT SAVE: DISK FULL"},
        {SafeSave::Step::sync, EIO, "sync", "COULD NOT SAVE: DISK ERROR"},
        {SafeSave::Step::close, ENOSPC, "close", "COULD NOT SAVE: DISK FULL"},
        {SafeSave::Step::rename, EROFS, "rename", "COULD NOT SAVE: DISK IS READ-ONLY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/memory.json";
        ShownTrouble shown;
        ASSERT_TRUE(PrivateFile::write(path, "old and good"));
        LogCapture log;
        SafeSave::fault = [&c](SafeSave::Step step) { return step == c.step ? c.error : 0; };
        EXPECT_FALSE(PrivateFile::write(path, "new"));
        EXPECT_FALSE(PrivateFile::write(path, "newer"));
        SafeSave::fault = nullptr;

        EXPECT_EQ(readAll(path), "old and good");
        for (const QString& entry : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(SafeSave::isTemporaryOf(entry, "memory.json")) << entry.toStdString();
        ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
        EXPECT_TRUE(log.lines[0].startsWith(
            QString("pemmet.files: Could not save %1 (%2): %3; kept the file as it was")
                .arg(path, c.kind, QString::fromLocal8Bit(strerror(c.error)))))
            << log.lines[0].toStdString();
        EXPECT_EQ(shown.toasts, QStringList{c.toast});

        EXPECT_TRUE(PrivateFile::write(path, "new"));
        EXPECT_EQ(readAll(path), "new");
        EXPECT_EQ(readAll(SafeSave::previousOf(path)), "old and good");
        EXPECT_EQ(testfiles::modeOf(path), 0600);
    }
}

// A save cut short (by an older build, a crash, a file system that lost it) can leave an empty file:
// never a fresh start while the copy the save before kept is good.
TEST(PrivateFile, AnEmptyOrDamagedFileGivesWayToTheGoodCopyAnEarlierSaveKept) {
    const auto good = [](const QByteArray& bytes) { return bytes.startsWith("good"); };
    struct Case {
        const char* name;
        std::optional<QByteArray> file, previous;
        std::optional<QByteArray> loaded;
        bool setAside;
    };
    const Case cases[] = {
        {"a good file", "good one", "good zero", "good one", false},
        {"an empty file", "", "good zero", "good zero", true},
        {"a damaged file", "bad", "good zero", "good zero", true},
        {"damaged, and no good copy", "", "bad", std::nullopt, true},
        {"no file: removed on purpose, a fresh start", std::nullopt, "good zero", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/defaults.json";
        auto put = [](const QString& at, const std::optional<QByteArray>& bytes) {
            if (!bytes) return;
            QFile f(at);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*bytes);
        };
        put(path, c.file);
        put(SafeSave::previousOf(path), c.previous);
        LogCapture log;
        const auto found = PrivateFile::load(path, 100, when, good);
        EXPECT_EQ(found.bytes, c.loaded);
        EXPECT_TRUE(found.writable);
        EXPECT_EQ(QFileInfo::exists(path + ".bad-20240301-100000"), c.setAside);
        if (c.setAside) {
            EXPECT_EQ(readAll(path + ".bad-20240301-100000"), *c.file);
        }
        EXPECT_EQ(log.count({"Using " + SafeSave::previousOf(path), "in place of " + path}),
                  c.setAside && c.loaded ? 1 : 0);
    }
}

// Each store, its file emptied by a save that never finished: it comes back with what the save before
// kept, not as a fresh start.
TEST(PrivateFile, EveryStoreComesBackFromAnEmptiedFile) {
    QTemporaryDir tmp;
    const QDateTime at(QDate(2024, 3, 1), QTime(10, 0));
    auto empty = [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 0)); };
    {
        Defaults store(tmp.path() + "/defaults.json");
        store.set("points", 512);
        store.set("userName", "Jo");
        empty(store.path());
        Defaults again(store.path());
        EXPECT_EQ(again.intOr("points", 0), 512);
    }
    {
        Memory memory(tmp.path(), [at] { return at; });
        memory.data.keysToday = 77;
        memory.save();
        memory.save();
        empty(memory.url);
        Memory again(tmp.path(), [at] { return at; });
        EXPECT_EQ(again.data.keysToday, 77);
    }
    {
        Stats stats(tmp.path(), [at] { return at; });
        stats.addKeys(99);
        stats.save();
        stats.save();
        empty(stats.url);
        Stats again(tmp.path(), [at] { return at; });
        EXPECT_EQ(again.totals(Stats::Span::today).total, 99);
    }
}

} // namespace
