#include "services/DataLock.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// Two holders in one process stand for two copies of the program: the lock belongs to the open
// file, not to the process.
TEST(DataLock, ASecondCopyIsToldWhoHoldsTheFolderAndALeftLockIsTakenOver) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/data/Pemmet";
    auto first = std::make_unique<DataLock>(folder);
    ASSERT_EQ(first->acquire(), DataLock::Outcome::held);
    EXPECT_EQ(first->acquire(), DataLock::Outcome::held);
    EXPECT_EQ(first->path(), folder + "/Pemmet.lock");
    EXPECT_EQ(testfiles::modeOf(first->path()), 0600);

    DataLock second(folder);
    EXPECT_EQ(second.acquire(), DataLock::Outcome::taken);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(second.holder(), QString("process %1 on %2").arg(::getpid()).arg(host));

    // The first ends (a kill does the same): its lock file stays, and holds nothing.
    first.reset();
    EXPECT_TRUE(QFileInfo::exists(folder + "/Pemmet.lock"));
    EXPECT_EQ(second.acquire(), DataLock::Outcome::held);
}

TEST(DataLock, NoFolderToLockStopsNothing) {
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    for (const QString& folder : {QString(), tmp.path() + "/file/Pemmet"}) {
        DataLock lock(folder);
        EXPECT_EQ(lock.acquire(), DataLock::Outcome::unavailable) << folder.toStdString();
        EXPECT_FALSE(lock.problem().isEmpty());
    }
}

} // namespace
