#include "services/LocalClock.h"

LocalClock& LocalClock::shared() {
    static LocalClock clock;
    return clock;
}

QDateTime LocalClock::now() {
    const qint64 ms = utcMilliseconds();
    const qint64 minute = ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
    if (minute != minute_) {
        minute_ = minute;
        offset_ = offsetAt(ms);
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset_);
}
