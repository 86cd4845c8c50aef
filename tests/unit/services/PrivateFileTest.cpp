#include "services/PrivateFile.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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

} // namespace
