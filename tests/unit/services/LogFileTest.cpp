#include "services/LogFile.h"
#include "support/TestFiles.h"

#include "services/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testfiles::modeOf;
using testfiles::readAll;

Q_LOGGING_CATEGORY(lcLogTest, "pemmet.logtest")
Q_LOGGING_CATEGORY(lcOther, "elsewhere.logtest")

TEST(LogFile, AppendsPrivatelyAndRefusesLinksAndOddFiles) {
    QTemporaryDir tmp;
    const QString log = tmp.path() + "/state/Pemmet.log";
    ASSERT_TRUE(LogFile::append(log, "one\n"));
    EXPECT_EQ(modeOf(log), 0600);
    ::chmod(QFile::encodeName(log).constData(), 0644);
    ASSERT_TRUE(LogFile::append(log, "two\n"));
    EXPECT_EQ(readAll(log), "one\ntwo\n");
    EXPECT_EQ(modeOf(log), 0600); // an older file made with looser rights

    // A link to a shell start-up file: neither appended to nor made private.
    const QString profile = tmp.path() + "/.profile";
    QFile f(profile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("echo hi\n");
    f.close();
    ::chmod(QFile::encodeName(profile).constData(), 0644);
    const QString linked = tmp.path() + "/state/linked.log";
    ASSERT_TRUE(QFile::link(profile, linked));
    EXPECT_FALSE(LogFile::append(linked, "sneaky\n"));
    EXPECT_EQ(readAll(profile), "echo hi\n");
    EXPECT_EQ(modeOf(profile), 0644);

    // A FIFO with no reader neither blocks nor takes the line; nor does a folder.
    const QString fifo = tmp.path() + "/state/fifo.log";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(LogFile::append(fifo, "x\n"));
    QDir().mkpath(tmp.path() + "/state/folder.log");
    EXPECT_FALSE(LogFile::append(tmp.path() + "/state/folder.log", "x\n"));
}

TEST(LogFile, AFullLogIsSetAsideAsTheOneOlderCopy) {
    QTemporaryDir tmp;
    const QString log = tmp.path() + "/Pemmet.log";
    ASSERT_TRUE(LogFile::append(log, "0123456789", 25));
    ASSERT_TRUE(LogFile::append(log, "abcdefghij", 25));
    EXPECT_FALSE(QFileInfo::exists(log + ".1"));
    ASSERT_TRUE(LogFile::append(log, "ABCDEFGHIJ", 25)); // 30 bytes would pass the cap
    EXPECT_EQ(readAll(log + ".1"), "0123456789abcdefghij");
    EXPECT_EQ(readAll(log), "ABCDEFGHIJ");
    EXPECT_EQ(modeOf(log), 0600);
    ASSERT_TRUE(LogFile::append(log, "0123456789", 25));
    ASSERT_TRUE(LogFile::append(log, "klmnopqrst", 25));
    EXPECT_EQ(readAll(log + ".1"), "ABCDEFGHIJ0123456789") << "only one older copy is kept";
    EXPECT_EQ(readAll(log), "klmnopqrst");
    // An entry larger than the cap still goes into a log of its own.
    ASSERT_TRUE(LogFile::append(log, QByteArray(40, 'x'), 25));
    EXPECT_EQ(readAll(log), QByteArray(40, 'x'));
    EXPECT_EQ(LogFile::capBytes, 5 * 1024 * 1024);
}

TEST(LogFile, CapturedWarningsOfOurCategoriesGoToTheLog) {
    LogFile::captureWarnings();
    const QString log = DataPaths::logFile();
    const qsizetype before = readAll(log).size();
    qCWarning(lcLogTest) << "the disk is on fire";
    qCWarning(lcOther) << "not ours";
    qCDebug(lcLogTest) << "too chatty";
    const QString added = QString::fromUtf8(readAll(log).mid(before));
    EXPECT_TRUE(added.contains(QRegularExpression(
        R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] pemmet\.logtest: the disk is on fire\n$)")))
        << added.toStdString();

    // A window title or a name in a message cannot forge a line of its own or colour the terminal.
    const qsizetype middle = readAll(log).size();
    qCWarning(lcLogTest).noquote() << "title \x1b[31mred\n[2024-01-01T00:00:00Z] pemmet.files: forged";
    const QString forged = QString::fromUtf8(readAll(log).mid(middle));
    EXPECT_TRUE(
        forged.endsWith(R"(] pemmet.logtest: title \x1b[31mred\n[2024-01-01T00:00:00Z] pemmet.files: forged)"
                        "\n"))
        << forged.toStdString();
    EXPECT_EQ(forged.count('\n'), 1);
}

} // namespace
