#include "services/Settings.h"
#include "services/Defaults.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Registered settings read and write the keys the settings file has always used, and a value of
// another type reads as the setting's own default.
TEST(Settings, ReadAndWriteTheirOwnKeysWithTypedDefaults) {
    testfiles::ScopedDefaults scoped;
    auto& d = Defaults::shared();

    EXPECT_EQ(Settings::waterings.value(), 0);
    EXPECT_EQ(Settings::volume.value(), 0.6);
    EXPECT_TRUE(Settings::sounds.value());
    EXPECT_FALSE(Settings::bodyColour.stored());

    Settings::waterings.set(4);
    EXPECT_EQ(d.integer("waterings"), 4);
    d.set("waterings", QStringLiteral("four"));
    EXPECT_EQ(Settings::waterings.value(), 0);
    d.set("sounds", 0);
    EXPECT_TRUE(Settings::sounds.value());
    d.set("volume", 0.25);
    EXPECT_EQ(Settings::volume.value(), 0.25);

    d.set({Settings::points(12), Settings::earned(40)});
    EXPECT_EQ(d.integer("points"), 12);
    EXPECT_EQ(d.integer("earned"), 40);
    Settings::things.set(QJsonArray{1, 2});
    EXPECT_EQ(d.array("things"), (QJsonArray{1, 2}));
    EXPECT_EQ(Settings::stayX.name(), "stayX");
    EXPECT_EQ(Settings::visitPigeon.name(), "visitPigeon");
}

TEST(Settings, CountsThatCannotBeNegativeReadNegativeValuesAsZero) {
    testfiles::ScopedDefaults scoped;
    Defaults::shared().set({{"points", -40}, {"earned", qint64(-9007199254740992)}, {"waterings", -1}});
    EXPECT_EQ(Settings::points.value(), 0);
    EXPECT_EQ(Settings::earned.value(), 0);
    EXPECT_EQ(Settings::waterings.value(), 0);
    Defaults::shared().set({{"points", 12}, {"earned", 30}});
    EXPECT_EQ(Settings::points.value(), 12);
    EXPECT_EQ(Settings::earned.value(), 30);
    // Settings without a floor keep their sign.
    Defaults::shared().set("bodyColour", -5);
    EXPECT_EQ(Settings::bodyColour.value(), -5);
}

} // namespace
