#include "services/LocalClock.h"

LocalClock& LocalClock::shared() {
    static LocalClock clock;
    return clock;
}

// The offset and the date are kept for the minute of UTC they were worked out in: neither changes
// within it (summer time and local midnight fall on whole minutes).
void LocalClock::keepMinuteOf(qint64 ms) {
    if (const qint64 minute = minuteOf(ms); minute != minute_) {
        minute_ = minute;
        offset_ = offsetAt(ms);
        today_ = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset_).date();
    }
}

QDateTime LocalClock::now() {
    const qint64 ms = utcMilliseconds();
    keepMinuteOf(ms);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset_);
}

QDate LocalClock::today() {
    keepMinuteOf(utcMilliseconds());
    return today_;
}
