#include "services/Stats.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include "desk/InputCounters.h"
#include "services/Defaults.h"
#include "services/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace {

using testfiles::modeOf;
using testfiles::readAll;

QDateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A complete day object with everything filled in, for hand-written files.
QJsonObject dayObject(qint64 total = 1) {
    return QJsonObject{{"keys", QJsonObject{{"51", 2}}},
                       {"total", total},
                       {"mouse", 1.5},
                       {"clicks", 3},
                       {"bestWPM", 40.5},
                       {"apps", QJsonObject{{"Terminal", 12.5}}}};
}

class StatsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QDateTime clock = local(2024, 3, 10);

    QString dir() const { return tmp.path() + QStringLiteral("/data/Pemmet"); }
    QString file() const { return dir() + QStringLiteral("/stats.json"); }
    std::unique_ptr<Stats> make() {
        return std::make_unique<Stats>(dir(), [this] { return clock; });
    }
    QStringList entries() const {
        return QDir(dir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(dir());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void TearDown() override { desk::InputCounters::install(nullptr); }
};

TEST_F(StatsTest, DayChangesAtLocalMidnightAndEverKeepsEverything) {
    clock = local(2024, 3, 10, 23, 59);
    auto s = make();
    s->addKeys(5);
    s->addClicks(2);
    s->addMouse(1.25);
    s->speed(50);
    clock = local(2024, 3, 11, 0, 1);
    s->addKeys(3);
    s->speed(30);

    EXPECT_EQ(s->file.days.keys(), QStringList({"2024-03-10", "2024-03-11"}));
    const DayStats today = s->totals(Stats::Span::today);
    EXPECT_EQ(today.total, 3);
    EXPECT_EQ(today.clicks, 0);
    EXPECT_EQ(today.bestWPM, 30);
    const DayStats ever = s->totals(Stats::Span::ever);
    EXPECT_EQ(ever.total, 8);
    EXPECT_EQ(ever.clicks, 2);
    EXPECT_DOUBLE_EQ(ever.mouse, 1.25);
    EXPECT_EQ(ever.bestWPM, 50);
    EXPECT_EQ(s->totals(Stats::Span::week).total, 8);
}

TEST_F(StatsTest, OnTheWallClockCountsGoToTodaysLocalDate) {
    Stats s(dir());
    s.addMouse(2.5);
    s.addClicks(3);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (s.key(0) != today) GTEST_SKIP() << "midnight passed during the test";
    ASSERT_TRUE(s.file.days.contains(today)) << s.file.days.keys().join(' ').toStdString();
    EXPECT_EQ(s.file.days[today].mouse, 2.5);
    EXPECT_EQ(s.totals(Stats::Span::today).clicks, 3);
}

TEST_F(StatsTest, DayKeysStepBackByWholeDaysOfSeconds) {
    clock = local(2024, 3, 1, 0, 30);
    auto s = make();
    EXPECT_EQ(s->key(0), "2024-03-01");
    EXPECT_EQ(s->key(1), "2024-02-29");
    EXPECT_EQ(s->key(7), "2024-02-23");
}

TEST_F(StatsTest, WeekSumsTheLastSevenDaysAndTakesTheBestSpeed) {
    auto s = make();
    EXPECT_EQ(s->totals(Stats::Span::week), DayStats{});
    EXPECT_EQ(s->totals(Stats::Span::today), DayStats{});

    s->addKeys(4);
    s->addApp("Editor", 10);
    EXPECT_EQ(s->totals(Stats::Span::week), s->totals(Stats::Span::today));

    // Days 1 to 7 ago: day 7 falls outside the week.
    for (int n = 1; n <= 7; ++n) {
        DayStats d;
        d.total = 10 * n;
        d.clicks = n;
        d.mouse = 0.5;
        d.bestWPM = 20 + n;
        d.keys["0"] = n;
        d.apps["Editor"] = 1;
        s->file.days[s->key(n)] = d;
    }
    const DayStats week = s->totals(Stats::Span::week);
    EXPECT_EQ(week.total, 4 + 10 + 20 + 30 + 40 + 50 + 60);
    EXPECT_EQ(week.clicks, 21);
    EXPECT_DOUBLE_EQ(week.mouse, 3.0);
    EXPECT_EQ(week.bestWPM, 26);
    EXPECT_EQ(week.keys.value("0"), 21);
    EXPECT_DOUBLE_EQ(week.apps.value("Editor"), 16);
    // The store itself is untouched by summing.
    EXPECT_EQ(s->totals(Stats::Span::today).total, 4);
}

TEST_F(StatsTest, FirstAppOfTheDayMakesItsRecordAndAddsToEver) {
    auto s = make();
    s->file.ever.apps["Mail"] = 100;
    s->addApp("Mail", 2.5);
    s->addApp("Mail", 0.5);
    const DayStats today = s->totals(Stats::Span::today);
    EXPECT_EQ(today.apps.size(), 1);
    EXPECT_DOUBLE_EQ(today.apps.value("Mail"), 3);
    EXPECT_DOUBLE_EQ(s->file.ever.apps.value("Mail"), 103);
    EXPECT_EQ(today.total, 0);
}

TEST_F(StatsTest, NumbersAJsonFileCannotHoldAreDropped) {
    auto s = make();
    s->addMouse(2);
    s->addMouse(std::nan(""));
    s->addMouse(std::numeric_limits<double>::infinity());
    s->speed(std::nan(""));
    s->addApp("Mail", std::nan(""));
    s->save();
    auto again = make();
    EXPECT_DOUBLE_EQ(again->totals(Stats::Span::today).mouse, 2);
    EXPECT_DOUBLE_EQ(again->file.ever.mouse, 2);
    EXPECT_FALSE(again->file.ever.apps.contains("Mail"));
}

TEST_F(StatsTest, CountsStopAtTheEndOfTheRange) {
    auto s = make();
    s->file.ever.total = std::numeric_limits<qint64>::max() - 1;
    s->addKeys(5);
    EXPECT_EQ(s->file.ever.total, std::numeric_limits<qint64>::max());
    DayStats a, b;
    a.clicks = b.clicks = std::numeric_limits<qint64>::max();
    a.add(b);
    EXPECT_EQ(a.clicks, std::numeric_limits<qint64>::max());
}

TEST_F(StatsTest, SaveKeepsTheNewest400DaysAndEver) {
    auto s = make();
    for (int n = 0; n < 401; ++n) {
        DayStats d;
        d.total = n;
        s->file.days[s->key(n)] = d;
    }
    s->file.ever.total = 123456;
    const QString oldest = s->file.days.firstKey();
    EXPECT_EQ(oldest, s->key(400));

    clock = clock.addSecs(90);
    s->save();
    EXPECT_EQ(s->lastSave, clock);
    EXPECT_EQ(s->file.days.size(), 400);
    EXPECT_FALSE(s->file.days.contains(oldest));
    EXPECT_TRUE(s->file.days.contains(s->key(399)));
    EXPECT_EQ(s->file.ever.total, 123456);

    auto again = make();
    EXPECT_EQ(again->file, s->file);
}

TEST_F(StatsTest, SavesCompactPrivateAndWholeAndReadsItBack) {
    auto s = make();
    EXPECT_TRUE(QFileInfo(dir()).isDir()); // made at creation
    EXPECT_FALSE(QFileInfo::exists(file()));
    s->addKeys(12);
    s->addClicks(3);
    s->addMouse(0.75);
    s->speed(64.5);
    s->addApp("Terminal", 30);
    s->handleKey(0);
    s->handleKey(51);
    s->save();

    EXPECT_EQ(entries(), QStringList({"stats.json"})); // nothing left over from the atomic write
    EXPECT_EQ(modeOf(file()), 0600);
    const QByteArray bytes = readAll(file());
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const QJsonObject day = root["days"].toObject()["2024-03-10"].toObject();
    EXPECT_EQ(day["total"].toInteger(), 12);
    EXPECT_EQ(day["keys"].toObject()["51"].toInteger(), 1);
    EXPECT_EQ(day["apps"].toObject()["Terminal"].toDouble(), 30);
    EXPECT_EQ(root["ever"].toObject()["clicks"].toInteger(), 3);

    auto again = make();
    EXPECT_EQ(again->file, s->file);
    EXPECT_TRUE(again->deletes.isEmpty()); // Delete times are never stored
}

TEST_F(StatsTest, ReadsAnyOrderIgnoresExtrasAndTakesWholeNumbersForDistances) {
    QJsonObject day = dayObject(7);
    day["mouse"] = 2; // written without a fraction
    day["colour"] = "orange";
    writeFile(
        QJsonDocument(
            QJsonObject{{"ever", dayObject(9)}, {"days", QJsonObject{{"2024-03-09", day}}}, {"version", 3}})
            .toJson());
    auto s = make();
    ASSERT_EQ(s->file.days.size(), 1);
    EXPECT_EQ(s->file.days["2024-03-09"].total, 7);
    EXPECT_DOUBLE_EQ(s->file.days["2024-03-09"].mouse, 2);
    EXPECT_EQ(s->file.days["2024-03-09"].keys.value("51"), 2);
    EXPECT_EQ(s->file.ever.total, 9);
    EXPECT_EQ(entries(), QStringList({"stats.json"}));
}

TEST_F(StatsTest, UndecodableFileIsMovedAsideWithItsBytesAndAFreshStoreStarts) {
    auto without = [](const char* member) {
        QJsonObject d = dayObject();
        d.remove(member);
        return d;
    };
    auto with = [](const char* member, QJsonValue v) {
        QJsonObject d = dayObject();
        d[member] = v;
        return d;
    };
    auto doc = [](QJsonObject days, QJsonValue ever) {
        return QJsonDocument(QJsonObject{{"days", days}, {"ever", ever}}).toJson();
    };
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not json", "{\"days\": {"},
        {"not an object", "[1, 2]"},
        {"no ever", QJsonDocument(QJsonObject{{"days", QJsonObject{}}}).toJson()},
        {"no days", QJsonDocument(QJsonObject{{"ever", dayObject()}}).toJson()},
        {"a day lacks bestWPM",
         doc({{"2024-03-01", dayObject()}, {"2024-03-02", without("bestWPM")}}, dayObject())},
        {"ever lacks keys", doc({}, without("keys"))},
        {"fractional total", doc({{"2024-03-01", with("total", 1.5)}}, dayObject())},
        {"string clicks", doc({{"2024-03-01", with("clicks", "3")}}, dayObject())},
        {"key count not a number", doc({}, with("keys", QJsonObject{{"0", "many"}}))},
        {"app seconds null", doc({}, with("apps", QJsonObject{{"Mail", QJsonValue()}}))},
        {"day not an object", doc({{"2024-03-01", 5}}, dayObject())},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        QDir(dir()).removeRecursively();
        writeFile(bytes);
        auto s = make();
        EXPECT_EQ(s->file, Stats::File{});
        const QString aside = file() + ".bad-20240310-120000";
        EXPECT_EQ(entries(), QStringList({"stats.json.bad-20240310-120000"}));
        EXPECT_EQ(readAll(aside), bytes);

        s->addKeys(1);
        s->save();
        EXPECT_EQ(readAll(aside), bytes);
        EXPECT_EQ(make()->file.ever.total, 1);
    }
}

TEST_F(StatsTest, ASecondBadFileInTheSameSecondGetsANumber) {
    writeFile("garbage one");
    make();
    writeFile("garbage two");
    make();
    EXPECT_EQ(entries(), QStringList({"stats.json.bad-20240310-120000", "stats.json.bad-20240310-120000-1"}));
    EXPECT_EQ(readAll(file() + ".bad-20240310-120000-1"), "garbage two");
}

TEST_F(StatsTest, ABadFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    writeFile("garbage");
    // Every name it could be moved to is taken.
    const QString stem = file() + ".bad-20240310-120000";
    QFile(stem).open(QIODevice::WriteOnly);
    for (int n = 1; n < 1000; ++n)
        QFile(stem + "-" + QString::number(n)).open(QIODevice::WriteOnly);
    auto s = make();
    EXPECT_EQ(s->file, Stats::File{});
    s->addKeys(1);
    s->save();
    EXPECT_EQ(readAll(file()), "garbage");
    EXPECT_EQ(s->file.ever.total, 1); // the store in memory carries on
}

TEST_F(StatsTest, DataDirectoryIsMadeWhenTheStoreIsCreated) {
    const QByteArray saved = qgetenv("PEMMET_DATA_DIR");
    const QString nested = tmp.path() + "/a/b/c";
    qputenv("PEMMET_DATA_DIR", nested.toLocal8Bit());
    EXPECT_EQ(Stats::dataDirectory(), nested);
    {
        Stats s(Stats::dataDirectory(), [this] { return clock; });
        EXPECT_TRUE(QFileInfo(nested).isDir());
        EXPECT_FALSE(QFileInfo::exists(nested + "/stats.json"));
        s.save();
        EXPECT_TRUE(QFileInfo::exists(nested + "/stats.json"));
    }
    if (saved.isEmpty())
        qunsetenv("PEMMET_DATA_DIR");
    else
        qputenv("PEMMET_DATA_DIR", saved);
}

TEST_F(StatsTest, TapCountsEachPressPerKeyAndLeavesTheTotalAlone) {
    auto* input = new desk::PretendInputCounters(false);
    desk::InputCounters::install(std::unique_ptr<desk::InputCounters>(input));
    auto s = make();
    s->consent = [] { return true; };

    // No listener yet: nothing is hooked, and a later call tries again.
    s->startListening();
    EXPECT_FALSE(s->listening());
    input->press(0);
    EXPECT_TRUE(s->file.days.isEmpty());

    input->setRunning(true);
    s->startListening();
    EXPECT_TRUE(s->listening());
    input->press(0);
    input->press(0);
    input->press(56); // left shift
    input->press(60); // right shift
    input->press(-1); // a key without a code: counted by the listener only
    const DayStats today = s->totals(Stats::Span::today);
    EXPECT_EQ(today.keys, (QMap<QString, qint64>{{"0", 2}, {"56", 1}, {"60", 1}}));
    EXPECT_EQ(s->file.ever.keys, today.keys);
    EXPECT_EQ(today.total, 0);
    EXPECT_EQ(input->keyCount(), 6u);

    // A second call keeps the one hook.
    s->startListening();
    input->press(0);
    EXPECT_EQ(s->totals(Stats::Span::today).keys.value("0"), 3);

    // A store that is gone is no longer told.
    s.reset();
    input->press(0);
}

// Without the user's consent nothing records which keys were pressed, not even Delete times; the totals
// the scene pushes go on. Consent given later hooks the tap, and withdrawn it stops the counts at once.
TEST_F(StatsTest, KeyCountingFollowsTheUsersConsent) {
    const QString settingsBefore = Defaults::shared().path();
    Defaults::redirect(tmp.path() + "/defaults.json");
    auto* input = new desk::PretendInputCounters(true);
    desk::InputCounters::install(std::unique_ptr<desk::InputCounters>(input));
    auto s = make();

    s->startListening();
    EXPECT_FALSE(s->listening());
    input->press(0);
    input->press(Stats::deleteKeyCode);
    s->addKeys(2);
    s->addClicks(1);
    EXPECT_TRUE(s->totals(Stats::Span::today).keys.isEmpty());
    EXPECT_TRUE(s->file.ever.keys.isEmpty());
    EXPECT_EQ(s->recentDeletes(8), 0);
    EXPECT_EQ(s->totals(Stats::Span::today).total, 2);
    EXPECT_EQ(s->totals(Stats::Span::ever).clicks, 1);

    Settings::keyCounting.set(true);
    s->startListening();
    EXPECT_TRUE(s->listening());
    input->press(0);
    input->press(Stats::deleteKeyCode);
    EXPECT_EQ(s->totals(Stats::Span::today).keys, (QMap<QString, qint64>{{"0", 1}, {"51", 1}}));
    EXPECT_EQ(s->recentDeletes(8), 1);

    // Withdrawn: the next press is not recorded even before the tap is unhooked, and the next call
    // unhooks it.
    Settings::keyCounting.set(false);
    input->press(0);
    EXPECT_EQ(s->totals(Stats::Span::today).keys.value("0"), 1);
    s->startListening();
    EXPECT_FALSE(s->listening());
    EXPECT_FALSE(bool(input->onKey));
    s->addKeys(3);
    EXPECT_EQ(s->totals(Stats::Span::today).total, 5);
    EXPECT_EQ(s->totals(Stats::Span::ever).keys.value("0"), 1);
    Defaults::redirect(settingsBefore);
}

TEST_F(StatsTest, DeleteTimesKeepTheLatestFortyAndCountOnlyRecentOnes) {
    auto s = make();
    const QDateTime start = clock;
    for (int i = 0; i < 41; ++i) {
        clock = start.addSecs(i);
        s->handleKey(Stats::deleteKeyCode);
    }
    ASSERT_EQ(s->deletes.size(), 40);
    EXPECT_EQ(s->deletes.first(), start.addSecs(1));
    EXPECT_EQ(s->deletes.last(), start.addSecs(40));
    EXPECT_EQ(s->file.ever.keys.value("51"), 41);

    // Presses 33..40 s after the start; 8 s ago exactly is not younger than 8 s.
    clock = start.addSecs(40);
    EXPECT_EQ(s->recentDeletes(8), 8);
    clock = start.addMSecs(40500);
    EXPECT_EQ(s->recentDeletes(8), 8);
    clock = start.addSecs(100);
    EXPECT_EQ(s->recentDeletes(8), 0);

    s->handleKey(0);
    EXPECT_EQ(s->deletes.size(), 40);
}

TEST_F(StatsTest, AFileThatCannotBeReadIsLeftAloneAndOneTooLargeIsSetAside) {
    QDir().mkpath(dir());
    ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    testlog::LogCapture log;
    auto s = make();
    s->addKeys(3);
    s->save();
    EXPECT_EQ(s->file.ever.total, 3);
    EXPECT_FALSE(QFileInfo(file()).isFile());
    EXPECT_EQ(log.count({"Could not read " + file()}), 1);
    s.reset();
    QFile::remove(file());

    writeFile(QByteArray(Stats::maxFileBytes + 1, ' '));
    s = make();
    EXPECT_EQ(s->file, Stats::File{});
    EXPECT_EQ(QFileInfo(file() + ".bad-20240310-120000").size(), Stats::maxFileBytes + 1);
    EXPECT_EQ(log.count({"Moved oversized", file()}), 1);
}

} // namespace
