#include "app/Switches.h"
#include "support/RunPemmet.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Switches::Switch;

std::vector<Switch> allSwitches() {
    std::vector<Switch> all;
    for (const auto& e : Switches::table())
        all.push_back(e.which);
    return all;
}

TEST(Switches, TableHoldsEveryNameOnceInEnumOrder) {
    const QStringList names = {"--stats-preview",   "--card",
                               "--menu-preview",    "--film",
                               "--export-sounds",   "--lab",
                               "--shoot",           "--hole-lab",
                               "--discord-test",    "--icon",
                               "--fake-friend",     "--visit-preview",
                               "--welcome-preview", "--settings-preview",
                               "--pixels",          "--brain-test"};
    ASSERT_EQ(Switches::table().size(), size_t(names.size()));
    for (size_t i = 0; i < Switches::table().size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(Switches::table()[i].which), i);
        EXPECT_EQ(QString::fromLatin1(Switches::table()[i].name), names[qsizetype(i)]);
    }
}

TEST(Switches, PicksByOrderAndTest) {
    struct Case {
        QStringList args;
        std::optional<Switch> which;
        QString value;
        QStringList rest;
    };
    const QStringList none;
    const std::vector<Case> cases = {
        {{"pemmet"}, std::nullopt, "", none},
        {{}, std::nullopt, "", none},
        // The program's own path is never a switch.
        {{"--card"}, std::nullopt, "", none},
        {{"pemmet", "--card"}, Switch::card, "", none},
        {{"pemmet", "--CARD", "-card", "--card=1"}, std::nullopt, "", none},
        // Earlier in the order wins wherever it stands.
        {{"pemmet", "--icon", "i.png", "--card"}, Switch::card, "", none},
        {{"pemmet", "--brain-test", "--stats-preview", "s.png"}, Switch::statsPreview, "s.png", {"s.png"}},
        // A with-value switch standing last is absent and the tests go on.
        {{"pemmet", "--film"}, std::nullopt, "", none},
        {{"pemmet", "--pixels", "p.png", "--film"}, Switch::pixels, "p.png", {"p.png", "--film"}},
        {{"pemmet", "--stats-preview"}, std::nullopt, "", none},
        // The value is whatever follows the first occurrence, even another switch.
        {{"pemmet", "--film", "a", "--film", "b"}, Switch::film, "a", {"a", "--film", "b"}},
        {{"pemmet", "--icon", "--card"}, Switch::card, "", none},
        {{"pemmet", "--pixels", "--brain-test"}, Switch::pixels, "--brain-test", {"--brain-test"}},
        {{"pemmet", "--film", "list"}, Switch::film, "list", {"list"}},
        // Present switches carry the arguments after their first occurrence.
        {{"pemmet", "x", "--shoot", "walk", "out.png", "3"}, Switch::shoot, "", {"walk", "out.png", "3"}},
        {{"pemmet", "--hole-lab"}, Switch::holeLab, "", none},
        {{"pemmet", "--knock", "--fake-friend", "--as", "Bo"}, Switch::fakeFriend, "", {"--as", "Bo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto picked = Switches::pick(c.args, allSwitches());
        ASSERT_EQ(picked.has_value(), c.which.has_value());
        if (!picked) continue;
        EXPECT_EQ(picked->which, *c.which);
        EXPECT_EQ(picked->value, c.value);
        EXPECT_EQ(picked->rest, c.rest);
    }
}

TEST(Switches, DisabledSwitchesAreTestedAsAbsent) {
    const std::vector<Switch> onlyPixels = {Switch::pixels};
    const QStringList args = {"pemmet", "--card", "--film", "x", "--pixels", "p.png", "--brain-test"};
    const auto picked = Switches::pick(args, onlyPixels);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->which, Switch::pixels);
    EXPECT_EQ(picked->value, "p.png");
    EXPECT_FALSE(Switches::pick({"pemmet", "--card", "--lab"}, onlyPixels));
    EXPECT_FALSE(Switches::pick({"pemmet", "--pixels", "p.png"}, {}));
}

TEST(Switches, ProgramRunsOnlyThePixelSheetWithoutADisplay) {
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display and no chosen platform: the sheet must still render offscreen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("PEMMET_DATA_DIR", tmp.path() + "/data");
    env.insert("HOME", tmp.path());
    env.insert("XDG_CONFIG_HOME", tmp.path() + "/config");

    // Of these only the pixel sheet is built so far: the icon would write its file and "--film" with a
    // name and no folder would end with status 1.
    const QString sheet = tmp.path() + "/sheet.png";
    const testprogram::Outcome run = testprogram::runPemmet(
        {"--icon", tmp.path() + "/icon.png", "--film", "short", "--pixels", sheet}, env);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/icon.png"));
}

TEST(Switches, CardPrintsWhereItWroteOrFailed) {
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("PEMMET_DATA_DIR", tmp.path() + "/data");
    env.insert("HOME", tmp.path()); // the desktop folder is $HOME/Desktop here
    env.insert("XDG_CONFIG_HOME", tmp.path() + "/config");

    const testprogram::Outcome missing = testprogram::runPemmet({"--card", "--lab"}, env);
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(missing.out, "failed\n");

    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/Desktop"));
    const testprogram::Outcome run = testprogram::runPemmet({"--card"}, env);
    EXPECT_EQ(run.code, 0);
    const QString path = QString::fromLocal8Bit(run.out).trimmed();
    EXPECT_TRUE(path.startsWith(tmp.path() + "/Desktop/Pemmet ")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QDate::currentDate().toString("yyyy-MM-dd") + ".png"));
    EXPECT_EQ(QImage(path).size(), QSize(1440, 860));
}

} // namespace
