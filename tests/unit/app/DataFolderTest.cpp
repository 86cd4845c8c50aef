#include "app/DataFolder.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include "services/DataLock.h"
#include "services/FileTrouble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using testenv::ScopedEnv;
using testlog::LogCapture;

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"visitKey\": \"secret\"}");
}

TEST(DataFolder, TheHolderClearsLeftoversAndASecondCopyEndsBeforeTouchingAnything) {
    QTemporaryDir tmp;
    ScopedEnv env;
    env.set("PEMMET_DATA_DIR", (tmp.path() + "/data").toUtf8());
    env.set("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
    const QString settingsLeftover = tmp.path() + "/config/Pemmet/defaults.json.Q1w2E3";
    const QString statsLeftover = tmp.path() + "/data/stats.json.r4T5y6";
    touch(settingsLeftover);
    touch(statsLeftover);

    auto first = std::make_unique<DataLock>(tmp.path() + "/data");
    ASSERT_EQ(first->acquire(), DataLock::Outcome::held);
    DataLock second(tmp.path() + "/data");
    EXPECT_FALSE(DataFolder::claim(second));
    EXPECT_TRUE(QFile::exists(settingsLeftover)) << "a copy that ends cleared another's saves";

    // The first ends; the next copy takes the folder and clears what saves cut short left behind.
    first.reset();
    LogCapture log;
    DataLock next(tmp.path() + "/data");
    EXPECT_TRUE(DataFolder::claim(next));
    EXPECT_FALSE(QFile::exists(settingsLeftover));
    EXPECT_FALSE(QFile::exists(statsLeftover));
    EXPECT_EQ(log.count({"Removed", "left by a save that never finished"}), 2);
}

TEST(DataFolder, WithoutAHomeHeRunsAndSaysOnceThatNothingWillBeKept) {
    ScopedEnv env;
    for (const char* name : {"HOME", "PEMMET_DATA_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        env.set(name, std::nullopt);
    QStringList toasts;
    FileTrouble::shared().setToast([&toasts](const QStringList& lines) { toasts << lines.join('|'); });
    LogCapture log;
    DataLock lock{QString()};
    EXPECT_TRUE(DataFolder::claim(lock));
    DataLock again{QString()};
    EXPECT_TRUE(DataFolder::claim(again));
    FileTrouble::shared().setToast(nullptr);
    EXPECT_EQ(toasts, QStringList{"NOTHING WILL BE KEPT|HOME IS NOT SET"});
    EXPECT_EQ(log.count({"HOME is not set: his settings, memory and statistics will not be kept"}), 2);
}

} // namespace
