#include "services/Memory.h"
#include "services/Stats.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

using testfiles::modeOf;
using testfiles::readAll;

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

class MemoryTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QDateTime clock = local(2024, 3, 1, 10, 0, 0);

    QString dir() const { return tmp.path() + QStringLiteral("/data/Pemmet"); }
    QString file() const { return dir() + QStringLiteral("/memory.json"); }
    std::unique_ptr<Memory> make() {
        return std::make_unique<Memory>(dir(), [this] { return clock; });
    }

    QStringList entries() const {
        return QDir(dir()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                     QDir::Name);
    }
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(dir());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void writeJson(const QJsonObject& o) { writeFile(QJsonDocument(o).toJson()); }
    QJsonObject stored() const { return QJsonDocument::fromJson(readAll(file())).object(); }

    // A complete record of today, last saved just now.
    QJsonObject validFile() const {
        return QJsonObject{
            {"firstMet", MemoryData::toReferenceSeconds(clock.addDays(-3))},
            {"lastSeen", MemoryData::toReferenceSeconds(clock)},
            {"day", "2024-03-01"},
            {"keysToday", 5},
            {"appSeconds", QJsonObject{}},
            {"doneToday", QJsonObject{}},
            {"doneEver", QJsonObject{}},
            {"hunger", 40},
            {"boredom", 20},
            {"mood", -5},
        };
    }
};

TEST(MemoryDataTest, DatesAreSecondsSinceTheStartOf2001InUtc) {
    const QDateTime origin(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(MemoryData::toReferenceSeconds(origin), 0.0);
    EXPECT_EQ(MemoryData::toReferenceSeconds(origin.addSecs(86400)), 86400.0);
    EXPECT_EQ(MemoryData::toReferenceSeconds(origin.addSecs(-60)), -60.0);
    EXPECT_EQ(MemoryData::fromReferenceSeconds(0.0), origin);
    EXPECT_EQ(MemoryData::fromReferenceSeconds(731030400.25), origin.addMSecs(731030400250LL));
    // Local times are the same instants.
    const QDateTime t = local(2024, 3, 1, 10);
    EXPECT_EQ(MemoryData::fromReferenceSeconds(MemoryData::toReferenceSeconds(t)), t);
    // Numbers no date can hold are not dates.
    EXPECT_FALSE(MemoryData::fromReferenceSeconds(1e300));
    EXPECT_FALSE(MemoryData::fromReferenceSeconds(-1e300));
}

TEST(MemoryDataTest, RoundTripKeepsEveryFieldAndLeavesEmptyOptionalsOut) {
    MemoryData d = MemoryData::fresh(local(2024, 3, 1, 9, 30));
    EXPECT_EQ(d.hunger, 30);
    EXPECT_EQ(d.boredom, 30);
    EXPECT_EQ(d.mood, 0);
    EXPECT_TRUE(d.day.isEmpty());

    const QJsonObject bare = d.toJson();
    for (const char* key : {"yesterday", "bestWPM", "bestWPMToday", "typingSeconds", "wordKeys",
                            "mouseMetresToday", "mouseMetresEver", "clicksToday"})
        EXPECT_FALSE(bare.contains(key)) << key;
    for (const char* key : {"firstMet", "lastSeen", "day", "keysToday", "appSeconds", "doneToday", "doneEver",
                            "hunger", "boredom", "mood"})
        EXPECT_TRUE(bare.contains(key)) << key;

    d.lastSeen = d.firstMet.addSecs(3600);
    d.day = "2024-03-01";
    d.keysToday = 1234;
    d.appSeconds = {{"Firefox", 400.5}, {"Terminal", 12}};
    d.doneToday = {{"shot", 2}};
    d.doneEver = {{"shot", 9}, {"piano", 1}};
    d.yesterday = "Previously (2024-02-29) they typed 3 keys.";
    d.hunger = 55.5;
    d.boredom = 12;
    d.mood = -40;
    d.bestWPM = 88.2;
    d.bestWPMToday = 61.5;
    d.typingSeconds = 301;
    d.wordKeys = 900;
    d.mouseMetresToday = 3.7;
    d.mouseMetresEver = 120.25;
    d.clicksToday = 44;

    const auto back = MemoryData::decode(d.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->firstMet, d.firstMet);
    EXPECT_EQ(back->lastSeen, d.lastSeen);
    EXPECT_EQ(back->day, d.day);
    EXPECT_EQ(back->keysToday, d.keysToday);
    EXPECT_EQ(back->appSeconds, d.appSeconds);
    EXPECT_EQ(back->doneToday, d.doneToday);
    EXPECT_EQ(back->doneEver, d.doneEver);
    EXPECT_EQ(back->yesterday, d.yesterday);
    EXPECT_EQ(back->hunger, d.hunger);
    EXPECT_EQ(back->boredom, d.boredom);
    EXPECT_EQ(back->mood, d.mood);
    EXPECT_EQ(back->bestWPM, d.bestWPM);
    EXPECT_EQ(back->bestWPMToday, d.bestWPMToday);
    EXPECT_EQ(back->typingSeconds, d.typingSeconds);
    EXPECT_EQ(back->wordKeys, d.wordKeys);
    EXPECT_EQ(back->mouseMetresToday, d.mouseMetresToday);
    EXPECT_EQ(back->mouseMetresEver, d.mouseMetresEver);
    EXPECT_EQ(back->clicksToday, d.clicksToday);
    // Compact, and the counters stay whole numbers on disk.
    EXPECT_FALSE(d.encode().contains('\n'));
    EXPECT_TRUE(d.encode().contains("\"keysToday\":1234"));
}

TEST_F(MemoryTest, FirstMeetingWritesAFreshRecordAtOnce) {
    ASSERT_FALSE(QFileInfo::exists(dir())); // folder and parents are made
    const auto m = make();
    EXPECT_EQ(m->url, file());
    EXPECT_EQ(m->data.hunger, 30);
    EXPECT_EQ(m->data.boredom, 30);
    EXPECT_EQ(m->data.mood, 0);
    EXPECT_EQ(m->data.firstMet, clock);
    EXPECT_EQ(m->data.day, "2024-03-01");
    EXPECT_FALSE(m->data.yesterday);
    EXPECT_FALSE(m->newDay);
    EXPECT_EQ(m->minutesAway, 0);
    EXPECT_EQ(m->lastSave, clock);

    ASSERT_TRUE(QFileInfo::exists(file()));
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(entries(), QStringList{"memory.json"});
    const QJsonObject o = stored();
    EXPECT_EQ(o.value("firstMet").toDouble(), MemoryData::toReferenceSeconds(clock));
    EXPECT_EQ(o.value("day").toString(), "2024-03-01");
    EXPECT_EQ(o.value("hunger").toDouble(), 30);
    EXPECT_FALSE(o.contains("yesterday"));
}

TEST_F(MemoryTest, CatchesUpOnTimeAwayAndKeepsNeedsInRange) {
    struct Case {
        const char* name;
        double hoursAway; // negative: the file was saved "in the future"
        double hunger, boredom, mood;
        double wantHunger, wantBoredom, wantMood, wantMinutes;
    };
    const Case cases[] = {
        {"ten hours hits both caps", 10, 30, 30, -5, 75, 60, -5, 600},
        {"half an hour", 0.5, 30, 30, 10, 36, 34, 10, 30},
        {"capped at 100", 3, 90, 95, 0, 100, 100, 0, 180},
        {"clock went back", -2, 30, 30, 0, 30, 30, 0, 0},
        {"stored needs out of range", 0, 250, -20, -300, 100, 0, -100, 0},
        {"stored mood too high", 0, -1, 101, 400, 0, 100, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject o = validFile();
        o["lastSeen"] = MemoryData::toReferenceSeconds(clock.addMSecs(qint64(-c.hoursAway * 3600 * 1000)));
        o["hunger"] = c.hunger;
        o["boredom"] = c.boredom;
        o["mood"] = c.mood;
        writeJson(o);
        const auto m = make();
        EXPECT_DOUBLE_EQ(m->data.hunger, c.wantHunger);
        EXPECT_DOUBLE_EQ(m->data.boredom, c.wantBoredom);
        EXPECT_DOUBLE_EQ(m->data.mood, c.wantMood);
        EXPECT_DOUBLE_EQ(m->minutesAway, c.wantMinutes);
        EXPECT_EQ(m->data.keysToday, 5); // the loaded record, not a fresh one
        EXPECT_FALSE(m->newDay);
    }
}

TEST_F(MemoryTest, UnreadableFilesAreMovedAsideBeforeAFreshStart) {
    auto without = [this](const char* key) {
        QJsonObject o = validFile();
        o.remove(key);
        return QJsonDocument(o).toJson();
    };
    auto with = [this](const char* key, const QJsonValue& v) {
        QJsonObject o = validFile();
        o[key] = v;
        return QJsonDocument(o).toJson();
    };
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty file", QByteArray()},
        {"not JSON", "{\"hunger\": 4"},
        {"an array", "[1, 2]"},
        {"no hunger", without("hunger")},
        {"no doneEver", without("doneEver")},
        {"no firstMet", without("firstMet")},
        {"keys as text", with("keysToday", "12")},
        {"keys as a fraction", with("keysToday", 3.5)},
        {"mood as a flag", with("mood", true)},
        {"hunger null", with("hunger", QJsonValue::Null)},
        {"day as a number", with("day", 5)},
        {"date as text", with("lastSeen", "yesterday")},
        {"date beyond reach", with("firstMet", 1e300)},
        {"app seconds as text", with("appSeconds", QJsonObject{{"Firefox", "lots"}})},
        {"deed count as a fraction", with("doneEver", QJsonObject{{"shot", 1.5}})},
        {"deeds as a list", with("doneToday", QJsonArray{"shot"})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        QDir(dir()).removeRecursively();
        writeFile(bytes);
        const auto m = make();
        EXPECT_EQ(m->data.hunger, 30);
        EXPECT_EQ(m->data.keysToday, 0);
        EXPECT_EQ(m->data.firstMet, clock);
        EXPECT_EQ(m->minutesAway, 0);
        EXPECT_FALSE(m->newDay);
        EXPECT_EQ(entries(), (QStringList{"memory.json", "memory.json.bad-20240301-100000"}));
        EXPECT_EQ(readAll(dir() + "/memory.json.bad-20240301-100000"), bytes);
        EXPECT_TRUE(MemoryData::decode(readAll(file()))); // the fresh record is on disk
    }
}

TEST_F(MemoryTest, MovingAsideNeverOverwritesAnEarlierBadFile) {
    QDir().mkpath(dir());
    for (const char* name : {"memory.json.bad-20240301-100000", "memory.json.bad-20240301-100000-1"}) {
        QFile f(dir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    writeFile("garbage");
    const auto m = make();
    EXPECT_EQ(readAll(dir() + "/memory.json.bad-20240301-100000"), "memory.json.bad-20240301-100000");
    EXPECT_EQ(readAll(dir() + "/memory.json.bad-20240301-100000-1"), "memory.json.bad-20240301-100000-1");
    EXPECT_EQ(readAll(dir() + "/memory.json.bad-20240301-100000-2"), "garbage");
    EXPECT_TRUE(MemoryData::decode(readAll(file())));
}

TEST_F(MemoryTest, OptionalKeysMayBeMissingNullOrOfAnotherType) {
    // The bare required keys load as they are.
    writeJson(validFile());
    {
        const auto m = make();
        EXPECT_EQ(m->data.hunger, 40);
        EXPECT_EQ(m->data.keysToday, 5);
        EXPECT_FALSE(m->data.yesterday);
        EXPECT_FALSE(m->data.bestWPM);
        EXPECT_FALSE(m->data.mouseMetresEver);
    }
    QJsonObject o = validFile();
    o["yesterday"] = 3;
    o["bestWPM"] = "fast";
    o["clicksToday"] = QJsonValue::Null;
    o["wordKeys"] = 2.5;
    o["mouseMetresEver"] = 12.5;
    o["somethingNew"] = QJsonObject{{"x", 1}};
    writeJson(o);
    const auto m = make();
    EXPECT_EQ(m->data.hunger, 40);
    EXPECT_FALSE(m->data.yesterday);
    EXPECT_FALSE(m->data.bestWPM);
    EXPECT_FALSE(m->data.clicksToday);
    EXPECT_FALSE(m->data.wordKeys);
    EXPECT_EQ(m->data.mouseMetresEver, 12.5);
    EXPECT_EQ(entries(), QStringList{"memory.json"}); // nothing moved aside
}

TEST_F(MemoryTest, DayChangeSumsUpThePreviousDayAndResetsTheCounters) {
    QJsonObject o = validFile();
    o["day"] = "2024-02-29";
    o["keysToday"] = 1200;
    o["bestWPMToday"] = 61.5;
    o["bestWPM"] = 80;
    o["mouseMetresToday"] = 3.7;
    o["mouseMetresEver"] = 50;
    o["typingSeconds"] = 300;
    o["wordKeys"] = 900;
    o["clicksToday"] = 40;
    o["appSeconds"] = QJsonObject{{"Firefox", 400}, {"Terminal", 90}};
    o["doneToday"] = QJsonObject{{"piano", 2}};
    o["doneEver"] = QJsonObject{{"piano", 9}};
    o["yesterday"] = "old news";
    writeJson(o);

    const auto m = make();
    const QString want =
        "Previously (2024-02-29) they typed 1200 keys, peaked at 62 words per minute, moved the "
        "mouse pointer 3 metres, spent longest in Firefox (6m), and they dropped a piano on you 2 "
        "times.";
    EXPECT_EQ(m->data.yesterday, want);
    EXPECT_TRUE(m->newDay);
    EXPECT_EQ(m->data.day, "2024-03-01");
    EXPECT_EQ(m->data.keysToday, 0);
    EXPECT_FALSE(m->data.bestWPMToday);
    EXPECT_FALSE(m->data.typingSeconds);
    EXPECT_FALSE(m->data.wordKeys);
    EXPECT_FALSE(m->data.mouseMetresToday);
    EXPECT_FALSE(m->data.clicksToday);
    EXPECT_TRUE(m->data.appSeconds.isEmpty());
    EXPECT_TRUE(m->data.doneToday.isEmpty());
    EXPECT_EQ(m->data.doneEver.value("piano"), 9);
    EXPECT_EQ(m->data.bestWPM, 80);
    EXPECT_EQ(m->data.mouseMetresEver, 50);
    EXPECT_EQ(m->data.hunger, 40);

    const QJsonObject disk = stored();
    EXPECT_EQ(disk.value("yesterday").toString(), want);
    EXPECT_EQ(disk.value("day").toString(), "2024-03-01");
    EXPECT_FALSE(disk.contains("bestWPMToday"));
    EXPECT_TRUE(disk.contains("bestWPM"));
}

TEST_F(MemoryTest, SummaryPartsAppearOnlyWhenTheyHaveSomethingToSay) {
    struct Case {
        QJsonObject extra;
        const char* tail; // after "Previously (2024-02-29) they typed 0 keys"
    };
    const Case cases[] = {
        {{}, "."},
        {{{"mouseMetresToday", 0.9}}, "."},
        {{{"mouseMetresToday", 1.0}}, ", moved the mouse pointer 1 metres."},
        {{{"bestWPMToday", 60.4}}, ", peaked at 60 words per minute."},
        {{{"bestWPMToday", 0.2}}, ", peaked at 0 words per minute."},
        {{{"appSeconds", QJsonObject{{"Mail", 59}}}}, ", spent longest in Mail (0m)."},
        {{{"appSeconds", QJsonObject{{"Mail", 3600}}}}, ", spent longest in Mail (1h 0m)."},
        {{{"appSeconds", QJsonObject{{"Mail", 7530}, {"Code", 7000}}}}, ", spent longest in Mail (2h 5m)."},
        {{{"doneToday", QJsonObject{{"tickled", 3}}}}, "."},
        {{{"doneToday", QJsonObject{{"shot", 1}, {"pint", 2}}}},
         ", and they bought you a pint 2 times, shot you once."},
    };
    for (const Case& c : cases) {
        QJsonObject o = validFile();
        o["day"] = "2024-02-29";
        o["keysToday"] = 0;
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            o[it.key()] = it.value();
        writeJson(o);
        const auto m = make();
        EXPECT_EQ(m->data.yesterday, QStringLiteral("Previously (2024-02-29) they typed 0 keys") + c.tail);
    }
}

TEST_F(MemoryTest, DayRollsAtLocalMidnightAndOnlyOnce) {
    clock = local(2024, 3, 1, 23, 59, 58);
    const auto m = make();
    m->data.keysToday = 10;
    const QDateTime saved = m->lastSave;

    clock = local(2024, 3, 1, 23, 59, 59);
    m->rollDay();
    EXPECT_EQ(m->data.keysToday, 10);
    EXPECT_EQ(m->lastSave, saved); // nothing written
    EXPECT_FALSE(m->newDay);

    clock = local(2024, 3, 2, 0, 0, 0);
    m->rollDay();
    EXPECT_EQ(m->data.day, "2024-03-02");
    EXPECT_EQ(m->data.keysToday, 0);
    EXPECT_TRUE(m->newDay);
    EXPECT_EQ(m->data.yesterday, "Previously (2024-03-01) they typed 10 keys.");
    EXPECT_EQ(m->lastSave, clock);
    EXPECT_EQ(m->data.lastSeen, clock);
    EXPECT_EQ(stored().value("day").toString(), "2024-03-02");

    m->data.keysToday = 4;
    clock = local(2024, 3, 2, 0, 0, 20);
    m->rollDay();
    EXPECT_EQ(m->data.keysToday, 4);
}

TEST_F(MemoryTest, RecallPutsTheDayIntoSentences) {
    const auto m = make();
    EXPECT_EQ(m->recall(), "Today they have typed 0 keys. You have lived on this screen for 1 day.");

    m->data.keysToday = 1200;
    m->data.appSeconds = {{"Firefox", 120}};
    clock = clock.addDays(1); // a full day after the first meeting
    EXPECT_EQ(m->recall(), "Today they have typed 1200 keys. You have lived on this screen for 2 days.");

    m->data.appSeconds = {{"Firefox", 121}, {"Mail", 30}};
    m->data.doneToday = {{"shot", 2}, {"biscuit", 1}};
    m->data.doneEver = {{"shot", 7}, {"biscuit", 1}};
    m->data.yesterday = "Previously (2024-03-01) they typed 3 keys.";
    clock = m->data.firstMet.addDays(3).addMSecs(-1); // two whole days and a bit
    EXPECT_EQ(m->recall(),
              "Today they have typed 1200 keys and spent longest in Firefox (2m). Today they have "
              "shot you 2 times (7 ever), fed you a biscuit once. Previously (2024-03-01) they "
              "typed 3 keys. You have lived on this screen for 3 days.");

    clock = m->data.firstMet.addSecs(-3600); // a clock behind the first meeting
    EXPECT_TRUE(m->recall().endsWith("for 1 day."));
}

TEST_F(MemoryTest, DeedListNamesTheFourMostFrequentDeeds) {
    const auto m = make();
    EXPECT_EQ(m->deedList({}, false), "");
    EXPECT_EQ(m->deedList({{"tickled", 4}}, true), "");

    // Five deeds: the fifth is never considered, and the one without words shortens the list.
    const QMap<QString, qint64> five{{"shot", 5}, {"piano", 4}, {"mystery", 3}, {"pint", 2}, {"bomb", 1}};
    EXPECT_EQ(m->deedList(five, false),
              "shot you 5 times, dropped a piano on you 4 times, bought you a pint 2 times");

    m->data.doneEver = {{"piano", 7}, {"shot", 2}, {"biscuit", 3}};
    const QMap<QString, qint64> today{{"piano", 2}, {"shot", 2}, {"biscuit", 1}};
    const QString withEver = m->deedList(today, true);
    EXPECT_TRUE(withEver.contains("dropped a piano on you 2 times (7 ever)")) << withEver.toStdString();
    EXPECT_TRUE(withEver.contains("shot you 2 times")) << withEver.toStdString();
    EXPECT_FALSE(withEver.contains("shot you 2 times (")) << withEver.toStdString();
    EXPECT_TRUE(withEver.endsWith(", fed you a biscuit once (3 ever)")) << withEver.toStdString();
    EXPECT_FALSE(m->deedList(today, false).contains("ever"));

    EXPECT_EQ(Memory::phrases().size(), 12);
    EXPECT_EQ(Memory::phrases().value("stolen"), "had their cursor nicked by you");
}

TEST_F(MemoryTest, RecordCountsTodayAndEverAndSaves) {
    QJsonObject o = validFile();
    o["doneEver"] = QJsonObject{{"shot", 4}};
    writeJson(o);
    const auto m = make();

    clock = clock.addSecs(90);
    m->record("shot");
    m->record("shot");
    m->record("tickled");
    EXPECT_EQ(m->data.doneToday.value("shot"), 2);
    EXPECT_EQ(m->data.doneEver.value("shot"), 6);
    EXPECT_EQ(m->data.doneEver.value("tickled"), 1);
    EXPECT_EQ(m->lastSave, clock);

    const auto disk = MemoryData::decode(readAll(file()));
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->doneToday, (QMap<QString, qint64>{{"shot", 2}, {"tickled", 1}}));
    EXPECT_EQ(disk->doneEver, (QMap<QString, qint64>{{"shot", 6}, {"tickled", 1}}));
    EXPECT_EQ(disk->lastSeen, clock);
}

TEST_F(MemoryTest, SaveIsPrivateWholeAndRemakesAMissingFolder) {
    writeJson(validFile());
    ASSERT_TRUE(QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const auto m = make();
    m->save();
    EXPECT_EQ(modeOf(file()), 0600);
    // No temporary file left behind; the file replaced is the previous copy, private too.
    EXPECT_EQ(entries(), (QStringList{"memory.json", "memory.json.previous"}));
    EXPECT_EQ(modeOf(file() + ".previous"), 0600);

    ASSERT_TRUE(QDir(dir()).removeRecursively());
    m->data.keysToday = 77;
    m->save();
    EXPECT_EQ(stored().value("keysToday").toInt(), 77);
    EXPECT_EQ(modeOf(file()), 0600);
}

TEST_F(MemoryTest, AFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    // Every name for the damaged file is taken, so it has to stay where it is.
    QDir().mkpath(dir());
    const QString stem = dir() + "/memory.json.bad-20240301-100000";
    for (int n = 0; n < 1000; ++n) {
        QFile f(n == 0 ? stem : stem + "-" + QString::number(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    writeFile("precious but unreadable");
    const auto m = make();
    EXPECT_EQ(m->data.hunger, 30); // carries on with a fresh record in memory
    m->record("shot");
    EXPECT_EQ(m->data.doneToday.value("shot"), 1);
    EXPECT_EQ(readAll(file()), "precious but unreadable");
}

TEST_F(MemoryTest, AFileThatCannotBeReadStaysWhereItIsAndOneTooLargeIsSetAside) {
    // Not a regular file: reading it would block. He carries on in memory and never replaces it.
    QDir().mkpath(dir());
    ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    testlog::LogCapture log;
    auto m = make();
    m->record("shot");
    m->save();
    EXPECT_EQ(m->data.doneEver.value("shot"), 1);
    EXPECT_TRUE(QFileInfo(file()).exists());
    EXPECT_FALSE(QFileInfo(file()).isFile());
    EXPECT_EQ(QDir(dir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"memory.json"});
    EXPECT_EQ(log.count({"Could not read " + file()}), 1);
    m.reset();
    QFile::remove(file());

    // A valid record, but far larger than any real one: moved aside untouched, then a fresh start.
    QJsonObject huge = validFile();
    huge["appSeconds"] = QJsonObject{{QString(Memory::maxFileBytes, 'a'), 5}};
    const QByteArray bytes = QJsonDocument(huge).toJson(QJsonDocument::Compact);
    writeFile(bytes);
    m = make();
    EXPECT_EQ(m->data.keysToday, 0);
    EXPECT_EQ(entries(), (QStringList{"memory.json", "memory.json.bad-20240301-100000"}));
    EXPECT_EQ(readAll(dir() + "/memory.json.bad-20240301-100000"), bytes);
    EXPECT_EQ(log.count({"Moved oversized", file(), "memory.json.bad-20240301-100000"}), 1);
}

} // namespace

// The clock set a day back, then a week forward, then back again (a wrong clock put right, a trip
// across time zones): the memory keeps the day it has until the clock passes it, rolls once on the
// way forward, and counts the same day the statistics do.
TEST_F(MemoryTest, AClockSetBackNeverRollsTheDayAndAJumpForwardRollsOnce) {
    clock = local(2026, 12, 18, 10, 0, 0);
    QJsonObject o = validFile();
    o["firstMet"] = MemoryData::toReferenceSeconds(local(2026, 12, 16, 9, 0, 0));
    o["day"] = "2026-12-18";
    o["keysToday"] = 0;
    o["yesterday"] = "Previously (2026-12-17) they typed 900 keys.";
    writeJson(o);
    const auto m = make();
    Stats stats(dir(), [this] { return clock; });
    stats.file.days["2026-12-17"].total = 900;
    auto type = [&](qint64 keys) {
        m->data.keysToday += keys; // as the typing tracker counts them: into both
        stats.addKeys(keys);
        m->save();
    };
    auto lived = [&] { return m->recall().section(QStringLiteral("You have lived"), 1); };
    type(100);
    ASSERT_EQ(lived(), " on this screen for 3 days.");

    struct Step {
        const char* what;
        QDateTime at;
        QString day, yesterday;
        qint64 keysToday;
        QString lived;
    };
    const Step steps[] = {
        {"a day back", local(2026, 12, 17, 10, 0, 0), "2026-12-18",
         "Previously (2026-12-17) they typed 900 keys.", 120, " on this screen for 3 days."},
        {"a week forward", local(2026, 12, 25, 10, 0, 0), "2026-12-25",
         "Previously (2026-12-18) they typed 120 keys.", 20, " on this screen for 10 days."},
        {"and back", local(2026, 12, 18, 10, 5, 0), "2026-12-25",
         "Previously (2026-12-18) they typed 120 keys.", 40, " on this screen for 10 days."},
        {"the clock passes the kept day", local(2026, 12, 26, 0, 0, 10), "2026-12-26",
         "Previously (2026-12-25) they typed 40 keys.", 20, " on this screen for 10 days."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock = step.at;
        m->rollDay();
        m->rollDay(); // the needs tick asks again and again: one roll at most
        type(20);
        EXPECT_EQ(m->data.day, step.day);
        EXPECT_EQ(m->data.yesterday, step.yesterday);
        EXPECT_EQ(m->data.keysToday, step.keysToday);
        EXPECT_EQ(lived(), step.lived);
        // The memory and the statistics agree about today, and the day before keeps its own count.
        EXPECT_EQ(stats.key(0), step.day);
        EXPECT_EQ(stats.totals(Stats::Span::today).total, step.keysToday);
        EXPECT_EQ(stats.file.days.value("2026-12-17").total, 900);
        EXPECT_EQ(QJsonDocument::fromJson(readAll(file())).object().value("day").toString(), step.day);
    }
}
