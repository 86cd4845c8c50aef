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
}

} // namespace
