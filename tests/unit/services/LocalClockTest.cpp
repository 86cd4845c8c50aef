#include "services/LocalClock.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

qint64 utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// A clock over a made-up zone that moves from +1 h to +2 h at `change`, counting its looks at the zone.
struct Fixture {
    LocalClock clock;
    qint64 at = 0;
    qint64 change = utc(2026, 3, 29, 1, 0);
    int looks = 0;
    Fixture() {
        clock.utcMilliseconds = [this] { return at; };
        clock.offsetAt = [this](qint64 ms) {
            ++looks;
            return ms < change ? 3600 : 7200;
        };
    }
    QString read(qint64 ms) {
        at = ms;
        return clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
};

} // namespace

TEST(LocalClock, TheZoneIsLookedAtOnceAMinuteAndSummerTimeShowsOnItsMinute) {
    Fixture f;
    EXPECT_EQ(f.read(utc(2026, 3, 29, 0, 58, 0)), "2026-03-29 01:58:00.000");
    EXPECT_EQ(f.read(utc(2026, 3, 29, 0, 58, 59, 999)), "2026-03-29 01:58:59.999");
    EXPECT_EQ(f.looks, 1);
    EXPECT_EQ(f.read(utc(2026, 3, 29, 0, 59, 59, 999)), "2026-03-29 01:59:59.999");
    EXPECT_EQ(f.read(utc(2026, 3, 29, 1, 0)), "2026-03-29 03:00:00.000");
    EXPECT_EQ(f.looks, 3);
    // A step back in time (the clock set back) looks again too.
    EXPECT_EQ(f.read(utc(2026, 3, 29, 0, 30)), "2026-03-29 01:30:00.000");
    EXPECT_EQ(f.looks, 4);
}

TEST(LocalClock, TheLocalDateCrossesTheYearWhereTheZoneDoes) {
    const struct {
        int offset; // seconds
        int year, month, day, hour;
    } cases[] = {
        {3600, 2027, 1, 1, 0},     // east of Greenwich the new year has come
        {-3600, 2026, 12, 31, 22}, // west of it not yet
        {0, 2026, 12, 31, 23},
        {13 * 3600 + 2700, 2027, 1, 1, 13}, // +13:45
    };
    for (const auto& c : cases) {
        LocalClock clock;
        clock.utcMilliseconds = [] { return utc(2026, 12, 31, 23, 30); };
        clock.offsetAt = [&](qint64) { return c.offset; };
        const QDateTime now = clock.now();
        EXPECT_EQ(now.date(), QDate(c.year, c.month, c.day)) << c.offset;
        EXPECT_EQ(now.time().hour(), c.hour) << c.offset;
        EXPECT_EQ(now.toMSecsSinceEpoch(), utc(2026, 12, 31, 23, 30)) << c.offset;
    }
}

TEST(LocalClock, TheSystemClockAgreesWithTheLibrarysLocalTime) {
    const QDateTime mine = LocalClock::shared().now();
    const QDateTime library = QDateTime::currentDateTime();
    EXPECT_LT(std::abs(library.msecsTo(mine)), 1000);
    EXPECT_EQ(mine.offsetFromUtc(), library.offsetFromUtc());
    EXPECT_EQ(mine.date(), library.date());
}

// today() keeps its date for a minute: it must still turn at local midnight, follow the zone's change
// and a clock set back or forward (a resume after suspend), agreeing with now() at every step.
TEST(LocalClock, TodayTurnsAtLocalMidnightAndFollowsAClockSetElsewhere) {
    Fixture f;
    const struct {
        qint64 at;
        QDate date;
    } steps[] = {
        {utc(2026, 3, 27, 22, 59, 59, 999), QDate(2026, 3, 27)}, // 23:59:59.999 at +1 h
        {utc(2026, 3, 27, 23, 0), QDate(2026, 3, 28)},           // local midnight
        {utc(2026, 3, 27, 23, 0, 30), QDate(2026, 3, 28)},       // later in the same minute
        {utc(2026, 3, 27, 22, 59, 30), QDate(2026, 3, 27)},      // set back half a minute
        {utc(2026, 3, 28, 21, 59, 59), QDate(2026, 3, 28)},      // the last minute of the 28th
        {utc(2026, 3, 28, 22, 0), QDate(2026, 3, 28)},           // 23:00: midnight is an hour off
        {utc(2026, 3, 29, 21, 59, 59), QDate(2026, 3, 29)},      // summer time: 23:59:59 at +2 h
        {utc(2026, 3, 29, 22, 0), QDate(2026, 3, 30)},           // midnight an hour earlier in UTC
        {utc(2026, 12, 1, 12, 0), QDate(2026, 12, 1)},           // resumed months later
        {utc(2026, 11, 30, 12, 0), QDate(2026, 11, 30)},         // and set back a day
    };
    for (const auto& s : steps) {
        f.at = s.at;
        EXPECT_EQ(f.clock.today(), s.date) << f.read(s.at).toStdString();
        EXPECT_EQ(f.clock.now().date(), s.date) << f.read(s.at).toStdString();
    }
}
