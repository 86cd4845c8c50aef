#include "services/SysfsPowerSource.h"

#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SensorsPower, KernelFolderSkipsPeripheralsAndAbsurdLevels) {
    QTemporaryDir supplies;
    const auto at = [&](const char* p) { return supplies.filePath(p); };
    testfiles::writeFile(at("hidpp_battery_0/type"), "Battery\n"); // a mouse, listed first
    testfiles::writeFile(at("hidpp_battery_0/scope"), "Device\n");
    testfiles::writeFile(at("hidpp_battery_0/capacity"), "4\n");
    testfiles::writeFile(at("ucsi-source-psy-1/type"), "USB\n");
    testfiles::writeFile(at("ucsi-source-psy-1/online"), "1\n");
    testfiles::writeFile(at("BAT0/type"), "Battery\n");
    testfiles::writeFile(at("BAT0/capacity"), "57\n");
    testfiles::writeFile(at("BAT0/status"), "Charging\n");
    SysfsPowerSource source(supplies.path());
    auto r = source.readNow();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->percent, 57);
    EXPECT_TRUE(r->charging);

    for (const char* capacity : {"abc", "150", "-1", ""}) {
        SCOPED_TRACE(capacity);
        testfiles::writeFile(at("BAT0/capacity"), capacity);
        EXPECT_FALSE(source.readNow());
    }
    testfiles::writeFile(at("BAT0/present"), "0\n");
    testfiles::writeFile(at("BAT0/capacity"), "57\n");
    EXPECT_FALSE(source.readNow());
}

} // namespace
