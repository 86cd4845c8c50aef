#include "services/SettingsView.h"
#include "services/Defaults.h"
#include "services/Settings.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SettingsViewTest : public ::testing::Test {
protected:
    QString file() const { return settings.file(); }
    QByteArray bytes() const { return settings.bytes(); }

    testfiles::ScopedDefaults settings;
};

TEST_F(SettingsViewTest, OnlyAStoredFalseSwitchesABehaviourOff) {
    auto& d = Defaults::shared();
    d.set("roam", false);
    d.set("breaks", true);
    d.set("visitBaz", QStringLiteral("no"));
    d.set("visitCat", 0);
    d.set("visits", QJsonArray{false});

    EXPECT_FALSE(SettingsView::allowed("roam"));
    EXPECT_TRUE(SettingsView::allowed("breaks"));
    EXPECT_TRUE(SettingsView::allowed("visitBaz"));
    EXPECT_TRUE(SettingsView::allowed("visitCat"));
    EXPECT_TRUE(SettingsView::allowed("visits"));
    EXPECT_TRUE(SettingsView::allowed(Settings::visitPigeon.name()));

    // A change is seen at the next read.
    d.set(Settings::visitPigeon.name(), false);
    EXPECT_FALSE(SettingsView::allowed("visitPigeon"));
}

TEST_F(SettingsViewTest, ReadingNeverWrites) {
    // No file at all: reads leave it that way.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SettingsView::allowed("visitMagpie"));
    EXPECT_FALSE(QFile::exists(file()));

    Defaults::shared().set("roam", false);
    const QByteArray before = bytes();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(SettingsView::allowed("visitMagpie"));
        EXPECT_FALSE(SettingsView::allowed("roam"));
    }
    EXPECT_FALSE(Defaults::shared().contains("visitMagpie"));
    EXPECT_EQ(bytes(), before);
}

} // namespace
