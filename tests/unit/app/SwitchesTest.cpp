#include "app/Switches.h"
#include "gfx/PixelDraw.h"
#include "support/FakeDiscord.h"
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

// The program with no display and a private home, so nothing of the user's is touched.
class SwitchesProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        env = testprogram::privateHome(home.path());
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// A switch whose task is not in this build says so on stderr and ends; it never starts the application.
TEST_F(SwitchesProgram, SwitchesNotBuiltSayWhichAndEnd) {
    int notBuilt = 0;
    for (const auto& e : Switches::table()) {
        if (Switches::isBuilt(e.which)) continue;
        ++notBuilt;
        SCOPED_TRACE(e.name);
        QStringList args = {e.name};
        if (e.test == Switches::Test::withValue) args << home.path() + "/out";
        const testprogram::Outcome run = testprogram::runPemmet(args, env);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_EQ(run.err, (Switches::notBuiltLine(e.which) + "\n").toUtf8());
    }
    EXPECT_EQ(notBuilt, 0);
    EXPECT_EQ(Switches::notBuiltLine(Switch::card), "pemmet: --card (the day summary card) is not built yet");

    // The earlier switch wins wherever it stands: the card (no desktop folder here), not the icon;
    // "--film" standing last is absent, so the pixel sheet runs.
    const testprogram::Outcome card =
        testprogram::runPemmet({"--icon", home.path() + "/icon.png", "--card"}, env);
    EXPECT_EQ(card.code, 1);
    EXPECT_EQ(card.out, "failed\n");
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/icon.png"));
    const testprogram::Outcome sheet =
        testprogram::runPemmet({"--pixels", home.path() + "/sheet.png", "--film"}, env);
    EXPECT_EQ(sheet.code, 0);
    EXPECT_EQ(QImage(home.path() + "/sheet.png", "PNG").size(), QSize(1000, 940)) << "a whole sheet";
}

TEST_F(SwitchesProgram, CardPrintsWhereItWroteOrFailed) {
    const testprogram::Outcome missing = testprogram::runPemmet({"--card", "--lab"}, env);
    EXPECT_EQ(missing.code, 1) << "no card, no success";
    EXPECT_EQ(missing.out, "failed\n");

    ASSERT_TRUE(QDir().mkpath(home.path() + "/Desktop")); // the desktop folder is $HOME/Desktop here
    const testprogram::Outcome run = testprogram::runPemmet({"--card"}, env);
    EXPECT_EQ(run.code, 0);
    const QString path = QString::fromLocal8Bit(run.out).trimmed();
    EXPECT_TRUE(path.startsWith(home.path() + "/Desktop/Pemmet ")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QDate::currentDate().toString("yyyy-MM-dd") + ".png"));
    EXPECT_EQ(QImage(path).size(), QSize(1440, 860));
}

// Without a display: every tab and wardrobe slot as a 392 x 600 picture of a lab scene; the user's
// settings and data stay untouched.
TEST_F(SwitchesProgram, MenuPreviewWritesEveryTabAndSlot) {
    const QString out = home.path() + "/menu";
    const testprogram::Outcome run = testprogram::runPemmet({"--menu-preview", out}, env);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    for (const char* name : {"menu-him", "menu-shop", "menu-visit", "wear-hat", "wear-eyes", "wear-neck",
                             "wear-back", "wear-outfit", "wear-shoes"}) {
        const QImage image(out + "/" + name + ".png");
        ASSERT_EQ(image.size(), QSize(392, 600)) << name;
        EXPECT_EQ(image.pixel(1, 1), PixelDraw::ink().rgb()) << name;
        EXPECT_EQ(image.pixel(200, 60), QColor::fromRgbF(0.2f, 0.16f, 0.23f).rgb()) << name << ": the header";
    }
    EXPECT_NE(QImage(out + "/wear-hat.png"), QImage(out + "/wear-eyes.png"));
    EXPECT_EQ(QImage(out + "/settings.png").size(), QSize(900, 836));
    EXPECT_FALSE(QFile::exists(home.path() + "/config/Pemmet/defaults.json"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/data/memory.json"));
}

TEST_F(SwitchesProgram, VisitPreviewDrawsTheFiveDialogsAndKeepsItsPostcardToItself) {
    const QString out = home.path() + "/visit";
    // The user's own album holds one card; the preview's sample card must not join it.
    QDir().mkpath(home.path() + "/config/Pemmet");
    const QByteArray settings = R"({"postcards":[{"from":"Ann","pet":"Pip","note":"hi","date":0}]})";
    QFile file(home.path() + "/config/Pemmet/defaults.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(settings);
    file.close();
    const testprogram::Outcome run = testprogram::runPemmet({"--visit-preview", out}, env);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    for (const char* name : {"pack", "reply", "friends", "link", "card"}) {
        const QImage image(out + "/" + name + ".png");
        ASSERT_EQ(image.size(), QSize(720, 440)) << name;
        EXPECT_EQ(image.pixel(2, 2), PixelDraw::backdrop().rgb()) << name;
    }
    const QColor cream = PixelDraw::cream(), panel = PixelDraw::panel(), ink = PixelDraw::ink();
    EXPECT_EQ(QImage(out + "/card.png").pixel(60, 100), cream.rgb()) << "the sample card";
    EXPECT_EQ(QImage(out + "/card.png").pixel(548, 113), panel.rgb()) << "its portrait";
    EXPECT_EQ(QImage(out + "/pack.png").pixel(600, 146), ink.rgb()) << "the note field";
    QFile after(home.path() + "/config/Pemmet/defaults.json");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), settings);
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/data/memory.json"));
}

// The settings page of a fresh scene, the same picture every run; the user's own settings neither show
// nor change.
TEST_F(SwitchesProgram, SettingsPreviewIsAFreshPageOnAThrowAwayStore) {
    const QString userSettings = home.path() + "/config/Pemmet/defaults.json";
    ASSERT_TRUE(QDir().mkpath(home.path() + "/config/Pemmet"));
    QFile user(userSettings);
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write(R"({"muted": true, "sounds": false})");
    user.close();
    const QDateTime userStamp = QFileInfo(userSettings).lastModified();

    QImage pictures[2];
    for (int i = 0; i < 2; ++i) {
        const QString file = home.path() + QStringLiteral("/settings%1.png").arg(i);
        const testprogram::Outcome run = testprogram::runPemmet({"--settings-preview", file}, env);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        pictures[i] = QImage(file);
    }
    ASSERT_EQ(pictures[0].size(), QSize(900, 836));
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[0].pixel(2, 2), PixelDraw::backdrop().rgb());
    // MUTE HIM off and SOUND EFFECTS on, as on a fresh install: the user's own "muted" and "sounds"
    // are not read.
    const QRgb off = QColor::fromRgbF(0.2f, 0.17f, 0.24f).rgb(),
               on = QColor::fromRgbF(0.36f, 0.77f, 0.42f).rgb();
    EXPECT_EQ(pictures[0].pixel(28 + 410 - 8 - 66 + 4, 70 + 26 + 6 + 6), off);
    EXPECT_EQ(pictures[0].pixel(28 + 410 - 8 - 66 + 4, 70 + 26 + 4 * 40 + 6 + 26 + 6 + 6), on);
    EXPECT_EQ(QFileInfo(userSettings).lastModified(), userStamp);
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), R"({"muted": true, "sounds": false})");
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/data/memory.json"));

    // A file that cannot be written ends with status 1.
    const testprogram::Outcome bad =
        testprogram::runPemmet({"--settings-preview", home.path() + "/missing/folder/s.png"}, env);
    EXPECT_EQ(bad.code, 1);
}

TEST_F(SwitchesProgram, IconIsTheTileFloorAndHim) {
    const QString file = home.path() + "/icon.png";
    const testprogram::Outcome run = testprogram::runPemmet({"--icon", file}, env);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, QByteArray());
    const QImage icon(file, "PNG");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(1024, 1024));
    const auto near = [](QColor c, double r, double g, double b) {
        return std::abs(c.red() - r * 255) < 2 && std::abs(c.green() - g * 255) < 2 &&
               std::abs(c.blue() - b * 255) < 2 && c.alpha() == 255;
    };
    EXPECT_EQ(icon.pixelColor(50, 50).alpha(), 0);    // outside the tile
    EXPECT_EQ(icon.pixelColor(110, 110).alpha(), 0);  // cut off by the round corner
    EXPECT_EQ(icon.pixelColor(1000, 512).alpha(), 0); // right of the tile
    EXPECT_TRUE(near(icon.pixelColor(512, 110), 0.23, 0.19, 0.27));
    EXPECT_TRUE(near(icon.pixelColor(110, 600), 0.23, 0.19, 0.27));
    EXPECT_TRUE(near(icon.pixelColor(512, 765), 0.35, 0.29, 0.40)); // the floor's top edge
    EXPECT_TRUE(near(icon.pixelColor(512, 900), 0.14, 0.11, 0.17)); // the floor
    EXPECT_EQ(icon.pixelColor(512, 930).alpha(), 0);                // below the tile
    // He stands above the floor: plenty of the area over it is not the tile's colour.
    int him = 0;
    for (int y = 150; y < 760; y += 8)
        for (int x = 200; x < 824; x += 8)
            him += !near(icon.pixelColor(x, y), 0.23, 0.19, 0.27);
    EXPECT_GT(him, 400);
}

// Runs 20 s: the card shows at 3 s and is cleared at 20 s.
TEST_F(SwitchesProgram, DiscordTestShowsTheCardThenClearsIt) {
    testdiscord::FakeDiscord discord(home.path() + "/discord-ipc-0");
    env.insert("PEMMET_DISCORD_ID", "4242");
    const testprogram::Outcome run = testprogram::runPemmet({"--discord-test"}, env);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "showing on Discord\ncleared\n");
    ASSERT_TRUE(discord.waitFrames(3));
    const auto frames = discord.frames();
    EXPECT_EQ(frames[1].json["args"]["activity"]["details"].toString(), "Pemmet, level 12");
    EXPECT_EQ(frames[1].json["args"]["activity"]["state"].toString(), "Testing his Discord card");
    EXPECT_FALSE(frames[2].json["args"].toObject().contains("activity"));
    // The user's own settings are left as they were.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/config/Pemmet/defaults.json"));
}

} // namespace
