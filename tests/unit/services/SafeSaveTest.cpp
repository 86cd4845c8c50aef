#include "services/SafeSave.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testlog::LogCapture;

TEST(SafeSave, OnlyTheLeftoversOfUnfinishedSavesAreRemoved) {
    QTemporaryDir tmp;
    const QStringList names = {"defaults.json",
                               "defaults.json.a1B2c3",
                               "defaults.json.Zz9Zz9",
                               "defaults.json.previous",
                               "defaults.json.bad-20240301-100000",
                               "defaults.json.abc",
                               "defaults.json.ab-cd1",
                               "defaults.json.a1B2c3d",
                               "other.json.a1B2c3"};
    for (const QString& name : names) {
        QFile f(tmp.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"visitKey\": \"secret\"}");
    }
    LogCapture log;
    SafeSave::removeLeftovers(tmp.path() + "/defaults.json");
    QStringList kept = names;
    kept.removeAll("defaults.json.a1B2c3");
    kept.removeAll("defaults.json.Zz9Zz9");
    kept.sort();
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files, QDir::Name), kept);
    EXPECT_EQ(log.count({"Removed " + tmp.path() + "/defaults.json.", "a save that never finished"}), 2);
}

} // namespace
