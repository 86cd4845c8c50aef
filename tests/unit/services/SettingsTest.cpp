#include "services/Settings.h"
#include "services/Defaults.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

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

// A listener hears each real change of its own setting once, with the value the store now holds, by
// whatever path it came; an equal write, another key and a dropped handle call nothing.
TEST(Settings, ListenersHearEachRealChangeOnce) {
    testfiles::ScopedDefaults scoped;
    auto& d = Defaults::shared();
    std::vector<double> heard;
    std::vector<std::optional<double>> storedWhenHeard;
    auto subscription = Settings::volume.onChange([&](double v) {
        heard.push_back(v);
        storedWhenHeard.push_back(Settings::volume.stored());
    });

    Settings::volume.set(0.2);
    Settings::volume.set(0.2);        // equal: no change
    d.set("volume", QJsonValue(0.2)); // equal by another path
    Settings::sounds.set(false);      // another key
    EXPECT_EQ(heard, std::vector<double>({0.2}));
    d.set({Settings::volume(0.4), Settings::sounds(true)});
    d.remove("volume"); // the fallback again
    EXPECT_EQ(heard, std::vector<double>({0.2, 0.4, 0.6}));
    EXPECT_EQ(storedWhenHeard, (std::vector<std::optional<double>>{0.2, 0.4, std::nullopt}));

    // A hand edit of the file is heard when the store takes it in, at its next write.
    QFile file(scoped.file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"sounds": true, "volume": 0.8, "padding": "makes the file another size"})");
    file.close();
    Settings::muted.set(true);
    EXPECT_EQ(heard.back(), 0.8);

    // Pointed at another file: its value is heard at once.
    QTemporaryDir other;
    Defaults elsewhere(other.path() + "/defaults.json");
    elsewhere.set("volume", 1.0);
    Defaults::redirect(elsewhere.path());
    EXPECT_EQ(heard.back(), 1.0);
    EXPECT_EQ(heard.size(), 5u);

    subscription.reset();
    Settings::volume.set(0.1);
    EXPECT_EQ(heard.size(), 5u);
}

} // namespace
