#include "tools/Lab.h"
#include "services/DataPaths.h"
#include "services/Defaults.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Leaves lab mode and TMPDIR as they were, whatever the test did.
class LabMode : public ::testing::Test {
protected:
    void TearDown() override {
        Lab::end();
        qputenv("TMPDIR", tmp);
        if (tmp.isEmpty()) qunsetenv("TMPDIR");
    }
    QByteArray tmp = qgetenv("TMPDIR");
};

} // namespace

TEST_F(LabMode, NeverFallsBackToTheUsersFolders) {
    const QString usersData = DataPaths::dataDirectory();
    const QString usersSettings = Defaults::shared().path();
    qputenv("TMPDIR", "/nonexistent/pemmet-test"); // no temporary folder can be made
    Lab::begin(true);
    EXPECT_EQ(qEnvironmentVariable("PEMMET_DATA_DIR"), "/dev/null/pemmet-lab");
    EXPECT_FALSE(DataPaths::ensureDirectory(DataPaths::dataDirectory()));
    EXPECT_TRUE(Defaults::shared().path().isEmpty());

    // A later call, once a folder can be made, moves to it; one after that sets it again.
    qputenv("TMPDIR", tmp.isEmpty() ? QByteArray("/tmp") : tmp);
    Lab::begin(true);
    const QString data = qEnvironmentVariable("PEMMET_DATA_DIR");
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_EQ(Defaults::shared().path(), data + "/defaults.json");
    qputenv("PEMMET_DATA_DIR", usersData.toLocal8Bit());
    Defaults::redirect(usersSettings);
    Lab::begin(true);
    EXPECT_EQ(qEnvironmentVariable("PEMMET_DATA_DIR"), data);
    EXPECT_EQ(Defaults::shared().path(), data + "/defaults.json");

    Lab::end();
    EXPECT_FALSE(QFileInfo(data).exists());
    EXPECT_EQ(DataPaths::dataDirectory(), usersData);
    EXPECT_EQ(Defaults::shared().path(), usersSettings);
}
