#include "services/Settings.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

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
