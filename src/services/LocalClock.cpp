#include "services/LocalClock.h"

LocalClock& LocalClock::shared() {
    static LocalClock clock;
    return clock;
}

int LocalClock::offsetFor(qint64 ms) {
    if (const qint64 minute = minuteOf(ms); minute != minute_) {
        minute_ = minute;
        offset_ = offsetAt(ms);
    }
    return offset_;
}

QDateTime LocalClock::now() {
    const qint64 ms = utcMilliseconds();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetFor(ms));
}

QDate LocalClock::today() {
    const qint64 ms = utcMilliseconds();
    if (const qint64 minute = minuteOf(ms); minute != dayMinute_) {
        dayMinute_ = minute;
        today_ = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetFor(ms)).date();
    }
    return today_;
}
