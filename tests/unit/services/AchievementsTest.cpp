#include "services/Achievements.h"
#include "services/Defaults.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

QStringList ids(const std::vector<Sticker>& stickers) {
    QStringList out;
    for (const Sticker& s : stickers)
        out << s.id;
    return out;
}

// Each test gets its own settings file through the shared store, put back afterwards.
class AchievementsTest : public ::testing::Test {
protected:
    QString file() const { return settings.file(); }
    QByteArray bytes() const { return settings.bytes(); }
    // Replaces the file behind the store's back, so any later write shows up as a change.
    void plant(const QJsonObject& object) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(object).toJson());
        f.close();
        Defaults::redirect(file());
    }
    void markFile() {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(" ");
    }
    // A fresh store over whatever the file now holds, with a settable clock.
    std::unique_ptr<Achievements> open() {
        Defaults::redirect(file());
        auto a = std::make_unique<Achievements>();
        a->clock = [this] { return now; };
        return a;
    }

    testfiles::ScopedDefaults settings;
    // Mid-June: far from daylight-saving changes in either hemisphere.
    QDateTime now{QDate(2024, 6, 12), QTime(0, 0, 30)};
};

TEST_F(AchievementsTest, TheBoardRowByRow) {
    struct Row {
        const char* id;
        const char* title;
        const char* hint;
        int reward;
    };
    // clang-format off
    const Row rows[] = {
        {"firstBite", "First bite", "Feed him anything", 50},
        {"glutton", "Glutton", "Feed him 25 times", 300},
        {"drunk", "One too many", "Buy him a pint", 50},
        {"orchard", "Grew that myself", "He eats his own apple", 200},
        {"gardener", "Green fingers", "Grow the plant to full size", 300},
        {"cannonball", "Cannonball", "Fire him out of the cannon", 150},
        {"portal", "Mind the gap", "Send him through a portal", 100},
        {"holeInOne", "Hole in one", "Cannon him through a portal", 500},
        {"bouncy", "Boing", "Ten bounces in a row", 200},
        {"smash", "Rock and roll", "Smash his telly", 150},
        {"bomb1", "Bomb disposal", "Blow him up", 50},
        {"bomb10", "Repeat offender", "Blow him up 10 times", 400},
        {"piano", "Flat", "Drop a piano on him", 50},
        {"shot", "Marksman", "Shoot him", 50},
        {"caught", "Caught red-handed", "Catch him slacking", 100},
        {"thief", "Finders keepers", "He steals your cursor", 100},
        {"rider", "Window seat", "Drag a window he is stood on", 150},
        {"hatTrick", "Hat trick", "Hit Baz with the football", 200},
        {"robbed", "Daylight robbery", "Baz eats his food", 100},
        {"scrap", "Fight club", "He scraps with Baz", 100},
        {"home", "Homeowner", "Buy him a house", 500},
        {"collector", "Fully furnished", "Own the plant, bed and telly", 300},
        {"engineer", "Mad scientist", "Own all four machines", 500},
        {"wpm60", "Quick", "Type 60 wpm", 100},
        {"wpm80", "Quicker", "80 wpm. Unlocks the crown", 200},
        {"wpm100", "Ludicrous speed", "Type 100 wpm", 500},
        {"keys10k", "Ten thousand", "Press 10,000 keys in a day", 300},
        {"mouse1k", "Marathon mouse", "Mouse 1 km. Red shoes", 300},
        {"magpie", "Stop, thief", "Shoo the magpie mid-robbery", 200},
        {"cat", "Cat person", "The cat settles in", 100},
        {"parcel", "Special delivery", "He opens a parcel", 100},
        {"coins", "Raining money", "He catches 50 coins", 300},
        {"night", "Night owl", "Still typing at 3am", 100},
        {"present", "Ho ho ho", "He opens a Christmas present", 150},
        {"snowman", "Frosty", "He builds a snowman", 100},
        {"alive", "It is alive", "The snowman has other plans", 200},
    };
    // clang-format on
    ASSERT_EQ(Achievements::all.size(), std::size(rows));
    int total = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& want = rows[i];
        const Sticker& got = Achievements::all[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.hint, want.hint);
        EXPECT_EQ(got.reward, want.reward);
        EXPECT_EQ(Achievements::find(want.id), &got);
        total += got.reward;
    }
    EXPECT_EQ(total, 7250);
    EXPECT_EQ(Achievements::find("nope"), nullptr);
}

TEST_F(AchievementsTest, UnlockEarnsOnceAndAnnouncesOnce) {
    auto a = open();
    std::vector<Sticker> announced;
    a->onUnlock = [&](const Sticker& s) { announced.push_back(s); };

    a->unlock("firstBite");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].title, "First bite");
    EXPECT_EQ(announced[0].reward, 50);
    EXPECT_EQ(a->earned().value("firstBite"), "2024-06-12");
    EXPECT_EQ(Defaults::shared().object("stickers"), (QJsonObject{{"firstBite", "2024-06-12"}}));

    // Later unlocks keep the first date and write nothing.
    markFile();
    const QByteArray before = bytes();
    now = now.addDays(3);
    a->unlock("firstBite");
    a->unlock("notASticker");
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(a->earned().size(), 1);
    EXPECT_EQ(a->earned().value("firstBite"), "2024-06-12");
    EXPECT_EQ(bytes(), before);
}

TEST_F(AchievementsTest, HandlerMayReplaceItselfAndUnlockMore) {
    auto a = open();
    QStringList order;
    a->onUnlock = [&](const Sticker& s) {
        order << s.id;
        if (s.id == "home") {
            a->onUnlock = [&](const Sticker& t) { order << "late:" + t.id; };
            a->unlock("collector");
        }
    };
    a->unlock("home");
    EXPECT_EQ(order, (QStringList{"home", "late:collector"}));
}

TEST_F(AchievementsTest, AdoptEarnsSilentlyAndOnlyOnce) {
    auto a = open();
    int calls = 0;
    a->onUnlock = [&](const Sticker&) { ++calls; };
    a->unlock("shot");
    calls = 0;

    EXPECT_TRUE(a->adopt({"wpm60", "bogus", "wpm60", "shot"}));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(a->earned().size(), 2);
    EXPECT_EQ(a->earned().value("wpm60"), "2024-06-12");
    EXPECT_EQ(Defaults::shared().object("stickers")->value("wpm60").toString(), "2024-06-12");

    markFile();
    const QByteArray before = bytes();
    EXPECT_FALSE(a->adopt({"wpm60", "bogus", "wpm60"}));
    EXPECT_FALSE(a->adopt({}));
    EXPECT_EQ(bytes(), before);
}

TEST_F(AchievementsTest, TodayAndRecentDaysFollowLocalDateStrings) {
    // Earned at various moments before now (00:00:30 on 12 June).
    const QDateTime base = now;
    const std::vector<std::pair<QString, QDateTime>> history = {
        {"alive", base.addSecs(-20)},                                 // 00:00:10 today
        {"shot", base.addSecs(-40)},                                  // 23:59:50 yesterday
        {"night", base.addDays(-2)},                                  // two days ago
        {"firstBite", QDateTime(QDate(2024, 6, 6), QTime(0, 0, 1))},  // six days ago, first second
        {"glutton", QDateTime(QDate(2024, 6, 5), QTime(23, 59, 59))}, // seven days ago
    };
    auto a = open();
    for (const auto& [id, when] : history) {
        now = when;
        a->unlock(id);
    }
    now = base;

    EXPECT_EQ(ids(a->earnedToday()), QStringList{"alive"});
    EXPECT_EQ(ids(a->earnedInLast(1)), QStringList{"alive"});
    EXPECT_EQ(ids(a->earnedInLast(2)), (QStringList{"shot", "alive"}));
    EXPECT_EQ(ids(a->earnedInLast(3)), (QStringList{"shot", "night", "alive"}));
    EXPECT_EQ(ids(a->earnedInLast(7)), (QStringList{"firstBite", "shot", "night", "alive"}));
    EXPECT_EQ(ids(a->earnedInLast(8)), (QStringList{"firstBite", "glutton", "shot", "night", "alive"}));
    EXPECT_TRUE(a->earnedInLast(0).empty());

    // Late the same evening nothing moves; a minute past midnight today becomes yesterday.
    now = QDateTime(QDate(2024, 6, 12), QTime(23, 59, 59));
    EXPECT_EQ(ids(a->earnedToday()), QStringList{"alive"});
    now = QDateTime(QDate(2024, 6, 13), QTime(0, 1));
    EXPECT_TRUE(a->earnedToday().empty());
    EXPECT_EQ(ids(a->earnedInLast(7)), (QStringList{"shot", "night", "alive"}));
}

TEST_F(AchievementsTest, BumpCountsAndEverythingSurvivesAReload) {
    {
        auto a = open();
        for (int i = 1; i <= 24; ++i)
            EXPECT_EQ(a->bump("eats", 1), i);
        EXPECT_EQ(a->bump("eats", 1), 25);
        EXPECT_EQ(a->bump(Achievements::tripsKey, 2), 2);
        a->unlock("wpm80");
        EXPECT_EQ(Defaults::shared().object("counts"), (QJsonObject{{"eats", 25}, {"trips", 2}}));
    }
    Defaults::shared().set("other", true);

    auto b = open();
    EXPECT_EQ(b->count("eats"), 25);
    EXPECT_EQ(b->count("trips"), 2);
    EXPECT_EQ(b->count("guests"), 0);
    EXPECT_EQ(b->earned().value("wpm80"), "2024-06-12");
    EXPECT_EQ(b->bump("guests", 1), 1);
    EXPECT_EQ(Defaults::shared().boolean("other"), true);

    b->setCounts({{"eats", 40}, {"fromAfar", 3}});
    auto c = open();
    EXPECT_EQ(c->counts(), (QMap<QString, qint64>{{"eats", 40}, {"fromAfar", 3}}));
}

TEST_F(AchievementsTest, BumpStopsAtTheLargestCount) {
    plant({{"counts", QJsonObject{{"eats", std::numeric_limits<qint64>::max() - 1}}}});
    auto a = open();
    EXPECT_EQ(a->bump("eats", 5), std::numeric_limits<qint64>::max());
    EXPECT_EQ(a->bump("eats", 1), std::numeric_limits<qint64>::max());
}

TEST_F(AchievementsTest, MalformedValuesStartEmptyAndAreKeptAside) {
    const QJsonObject goodStickers{{"cat", "2024-06-01"}};
    const QJsonObject goodCounts{{"eats", 3}};
    struct Case {
        const char* name;
        const char* key;
        QJsonValue value;
    };
    const std::vector<Case> cases = {
        {"stickers as a list", "stickers", QJsonArray{"cat", "dog"}},
        {"stickers as text", "stickers", "cat"},
        {"a sticker date that is a number", "stickers", QJsonObject{{"cat", "2024-06-01"}, {"dog", 5}}},
        {"counts as a list", "counts", QJsonArray{1, 2}},
        {"a count that is text", "counts", QJsonObject{{"eats", "3"}}},
        {"a count with a fraction", "counts", QJsonObject{{"eats", 2.5}}},
        {"a count that is a flag", "counts", QJsonObject{{"eats", true}}},
        {"a count too big for an integer", "counts", QJsonObject{{"eats", 1e30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool badStickers = QString(c.key) == "stickers";
        QJsonObject stored{{"stickers", goodStickers}, {"counts", goodCounts}, {"points", 120}};
        stored.insert(c.key, c.value);
        plant(stored);

        auto a = open();
        // The damaged part is empty, the other part is as stored.
        if (badStickers) {
            EXPECT_TRUE(a->earned().isEmpty());
            EXPECT_EQ(a->count("eats"), 3);
        } else {
            EXPECT_TRUE(a->counts().isEmpty());
            EXPECT_EQ(a->earned().value("cat"), "2024-06-01");
        }

        a->unlock("shot");
        a->bump("coins", 1);
        auto& d = Defaults::shared();
        EXPECT_EQ(d.value(QString(c.key) + ".bad"), c.value);
        EXPECT_EQ(d.integer("points"), 120);
        EXPECT_EQ(d.object("stickers")->value("shot").toString(), "2024-06-12");
        EXPECT_EQ(d.object("counts")->value("coins").toInteger(), 1);
        EXPECT_EQ(d.object("counts")->value("eats").toInteger(-1), badStickers ? 3 : -1);
    }
}

} // namespace
