// The system clock as he sees it set a day back, then a week forward, then back again: a wrong clock put
// right, a trip across time zones, a machine whose battery-backed clock lost its time. libfaketime moves
// the wall clock of his process alone (the monotonic clock, which a real clock change leaves alone, stays
// true). Between runs his stored files must hold: the summary of the day before is never written over by
// a day that already went by, he has lived as many days as he had, and the memory and the statistics
// count today on the same day.

#include "reliability/RunningPet.h"
#include "services/MemoryData.h"

#include <QRegularExpression>

namespace {

using namespace reliability;
using desktop::waitFor;

QString dayOf(const QDate& date) {
    return date.toString("yyyy-MM-dd");
}

// What he says he has lived, each time his prompt says it in `log`.
QStringList livedIn(const QString& log) {
    QStringList said;
    for (const auto& m :
         QRegularExpression("You have lived on this screen for (\\d+ days?)\\.").globalMatch(log))
        said << m.captured(1);
    return said;
}

TEST(ClockJump, ADayBackAWeekForwardAndBackKeepTheStoredDays) {
    const QString faketime = QStringLiteral(PEMMET_FAKETIME);
    ASSERT_TRUE(QFileInfo::exists(faketime))
        << faketime.toStdString() << " is missing (install faketime): it moves his clock";
    // A fixed day, so that no run depends on today's date or on midnight passing while it runs.
    const QDate day(2026, 3, 10);
    Home home;
    writeAll(home.settings(), R"({"welcomed": true})"); // no welcome window to take the focus
    writeAll(
        home.memory(),
        QJsonDocument(
            QJsonObject{
                {"firstMet", MemoryData::toReferenceSeconds(day.addDays(-2).startOfDay().addSecs(9 * 3600))},
                {"lastSeen", MemoryData::toReferenceSeconds(day.startOfDay().addSecs(10 * 3600))},
                {"day", dayOf(day)},
                {"keysToday", 100},
                {"appSeconds", QJsonObject{}},
                {"doneToday", QJsonObject{}},
                {"doneEver", QJsonObject{}},
                {"yesterday", "Previously (" + dayOf(day.addDays(-1)) + ") they typed 900 keys."},
                {"hunger", 10},
                {"boredom", 10},
                {"mood", 0},
            })
            .toJson());
    const auto counted = [](qint64 keys) {
        return QJsonObject{{"keys", QJsonObject{}}, {"total", keys}, {"mouse", 0},
                           {"clicks", 0},           {"bestWPM", 0},  {"apps", QJsonObject{}}};
    };
    writeAll(home.stats(),
             QJsonDocument(QJsonObject{{"days", QJsonObject{{dayOf(day.addDays(-1)), counted(900)},
                                                            {dayOf(day), counted(100)}}},
                                       {"ever", counted(1000)}})
                 .toJson());

    QProcess xterm;
    const QString typist = desktop::focusedXterm(xterm);
    ASSERT_FALSE(typist.isEmpty()) << "no xterm to type into";

    struct Step {
        const char* what;
        QDateTime clock;   // where his clock starts
        QDate storedDay;   // the day memory and statistics count on afterwards
        const char* lived; // what his prompt says he has lived
    };
    const Step steps[] = {
        {"a day back", day.addDays(-1).startOfDay().addSecs(12 * 3600), day, "3 days"},
        {"a week forward", day.addDays(7).startOfDay().addSecs(12 * 3600), day.addDays(7), "10 days"},
        {"and back", day.startOfDay().addSecs(12 * 3600 + 300), day.addDays(7), "10 days"},
    };
    QString summary = "Previously (" + dayOf(day.addDays(-1)) + ") they typed 900 keys.";
    qint64 keysBefore = 100; // what the stored day held before the run
    QDate dayBefore = day;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qint64 logFrom = QFileInfo(home.log()).size();
        QProcessEnvironment env = home.env;
        env.insert("LD_PRELOAD", faketime);
        env.insert("FAKETIME", step.clock.toString("@yyyy-MM-dd hh:mm:ss"));
        env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
        env.insert("NO_FAKE_STAT", "1"); // files keep the times they were written at
        // The sanitizer runtime wants to be first in line; libfaketime only wraps the clock calls.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        const qint64 pointsBefore = jsonOf(home.settings()).value("points").toInteger();

        Pet pet(env);
        // His first landing is remarked on, with what he remembers in the prompt.
        ASSERT_TRUE(waitFor(
            [&] { return readAll(home.log()).mid(logFrom).contains("You have lived") || !pet.running(); },
            60000))
            << readAll(home.log()).mid(logFrom).toStdString();
        ASSERT_TRUE(pet.running());
        // Keys typed count into the memory's day and the statistics' day; points are saved within a
        // second.
        ASSERT_TRUE(desktop::xdotool({"windowactivate", "--sync", typist}));
        ASSERT_TRUE(desktop::xdotool({"type", "--delay", "30", "tick"}));
        EXPECT_TRUE(waitFor(
            [&] { return jsonOf(home.settings()).value("points").toInteger() >= pointsBefore + 4; }, 20000))
            << readAll(home.settings()).toStdString();
        const Ended ended = pet.stop();
        expectCleanEnd(ended);

        const QJsonObject memory = jsonOf(home.memory());
        const QJsonObject days = jsonOf(home.stats()).value("days").toObject();
        const qint64 keys = memory.value("keysToday").toInteger();
        if (step.storedDay != dayBefore) {
            summary =
                "Previously (" + dayOf(dayBefore) + ") they typed " + QString::number(keysBefore) + " keys";
            keysBefore = 0;
        }
        EXPECT_EQ(memory.value("day").toString().toStdString(), dayOf(step.storedDay).toStdString());
        EXPECT_TRUE(memory.value("yesterday").toString().startsWith(summary))
            << memory.value("yesterday").toString().toStdString() << "\nnot: " << summary.toStdString();
        EXPECT_GE(keys, keysBefore + 4);
        // The statistics count today where the memory does, and the days before keep their own counts.
        EXPECT_EQ(days.keys().last().toStdString(), dayOf(step.storedDay).toStdString())
            << readAll(home.stats()).toStdString();
        EXPECT_EQ(days.value(dayOf(step.storedDay)).toObject().value("total").toInteger(), keys);
        EXPECT_EQ(days.value(dayOf(day.addDays(-1))).toObject().value("total").toInteger(), 900);
        EXPECT_GE(jsonOf(home.stats()).value("ever").toObject().value("total").toInteger(), 1000);
        keysBefore = keys;
        dayBefore = step.storedDay;
        const QStringList lived = livedIn(QString::fromUtf8(readAll(home.log()).mid(logFrom)));
        EXPECT_FALSE(lived.isEmpty());
        for (const QString& said : lived)
            EXPECT_EQ(said.toStdString(), step.lived);
    }
    xterm.kill();
    xterm.waitForFinished();
}

} // namespace
