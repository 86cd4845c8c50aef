#include "services/DataPaths.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

using testenv::ScopedEnv;

TEST(DataPaths, FoldersFollowTheEnvironment) {
    struct Case {
        const char* what;
        std::optional<QByteArray> dataOverride, xdgData, xdgState, xdgConfig;
        QString data, log, config;
    };
    const QString home = QStringLiteral("/home/someone");
    const std::vector<Case> cases = {
        {"defaults", std::nullopt, std::nullopt, std::nullopt, std::nullopt, home + "/.local/share/Pemmet",
         home + "/.local/state/Pemmet", home + "/.config/Pemmet/defaults.json"},
        {"xdg", std::nullopt, "/x/data", "/x/state", "/x/conf", "/x/data/Pemmet", "/x/state/Pemmet",
         "/x/conf/Pemmet/defaults.json"},
        {"override wins", "/lab/run", "/x/data", std::nullopt, std::nullopt, "/lab/run",
         home + "/.local/state/Pemmet", home + "/.config/Pemmet/defaults.json"},
        {"empty override and xdg are unset", "", "", "", "", home + "/.local/share/Pemmet",
         home + "/.local/state/Pemmet", home + "/.config/Pemmet/defaults.json"},
        {"relative xdg ignored", std::nullopt, "rel/data", "rel/state", "rel/conf",
         home + "/.local/share/Pemmet", home + "/.local/state/Pemmet",
         home + "/.config/Pemmet/defaults.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        env.set("HOME", home.toUtf8());
        env.set("PEMMET_DATA_DIR", c.dataOverride);
        env.set("XDG_DATA_HOME", c.xdgData);
        env.set("XDG_STATE_HOME", c.xdgState);
        env.set("XDG_CONFIG_HOME", c.xdgConfig);
        EXPECT_EQ(DataPaths::dataDirectory(), c.data);
        EXPECT_EQ(DataPaths::logDirectory(), c.log);
        EXPECT_EQ(DataPaths::logFile(), c.log + "/Pemmet.log");
        EXPECT_EQ(DataPaths::configFile(), c.config);
        EXPECT_FALSE(DataPaths::desktopDirectory().isEmpty());
    }
}

TEST(DataPaths, WithoutAHomeNothingIsKeptUnderTheRootFolder) {
    struct Case {
        const char* what;
        std::optional<QByteArray> home, xdgData, xdgConfig;
        QString data, config, why;
    };
    const Case cases[] = {
        {"HOME unset", std::nullopt, std::nullopt, std::nullopt, "", "", "HOME IS NOT SET"},
        {"HOME relative", "someone", std::nullopt, std::nullopt, "", "", "HOME IS NOT SET"},
        {"HOME unset, settings still somewhere", std::nullopt, std::nullopt, "/x/conf", "",
         "/x/conf/Pemmet/defaults.json", "HOME IS NOT SET"},
        {"HOME unset, both folders given", std::nullopt, "/x/data", "/x/conf", "/x/data/Pemmet",
         "/x/conf/Pemmet/defaults.json", ""},
        {"HOME set", "/home/someone", std::nullopt, std::nullopt, "/home/someone/.local/share/Pemmet",
         "/home/someone/.config/Pemmet/defaults.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        env.set("HOME", c.home);
        env.set("PEMMET_DATA_DIR", std::nullopt);
        env.set("XDG_DATA_HOME", c.xdgData);
        env.set("XDG_CONFIG_HOME", c.xdgConfig);
        env.set("XDG_STATE_HOME", std::nullopt);
        EXPECT_EQ(DataPaths::dataDirectory(), c.data);
        EXPECT_EQ(DataPaths::configFile(), c.config);
        EXPECT_EQ(DataPaths::whyNothingKept(), c.why);
        EXPECT_EQ(DataPaths::logFile().isEmpty(), !c.home || c.home == "someone");
        for (const QString& file : DataPaths::storedFiles())
            EXPECT_TRUE(file.startsWith("/x/") || file.startsWith("/home/someone/")) << file.toStdString();
    }
}

TEST(DataPaths, AskingCreatesNothingAndEnsureMakesPrivateFolders) {
    QTemporaryDir tmp;
    ScopedEnv env;
    env.set("PEMMET_DATA_DIR", (tmp.path() + "/a/b/data").toUtf8());
    env.set("XDG_STATE_HOME", (tmp.path() + "/state").toUtf8());
    const QString data = DataPaths::dataDirectory();
    DataPaths::logFile();
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    ASSERT_TRUE(DataPaths::ensureDirectory(data));
    const auto privateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& made : {tmp.path() + "/a", tmp.path() + "/a/b", data}) {
        SCOPED_TRACE(made.toStdString());
        EXPECT_TRUE(QFileInfo(made).isDir());
        EXPECT_EQ(QFileInfo(made).permissions() & 0x7077, privateDir);
    }
    EXPECT_TRUE(DataPaths::ensureDirectory(data)); // already there
    EXPECT_FALSE(DataPaths::ensureDirectory(QString()));
}

TEST(DataPaths, EnsureFailsWhereAFileStandsInTheWay) {
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + "/plain");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(DataPaths::ensureDirectory(tmp.path() + "/plain/sub"));
}

} // namespace
