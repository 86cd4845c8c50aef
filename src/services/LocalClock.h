#pragma once

#include <QDateTime>
#include <functional>
#include <limits>

// The local wall clock, read cheaply. The C library looks at the system's zone file on every conversion
// to local time (a file-system call each, while no TZ is set); this one takes the offset from UTC once
// in each new minute of UTC and adds it. Summer time, which starts and ends on a whole minute, shows at
// once; another zone chosen for the system shows within a minute. Its answers carry their offset
// (Qt::OffsetFromUTC): their date and time of day are the local ones. Main thread only.
class LocalClock {
public:
    static LocalClock& shared();

    QDateTime now();
    // The local date of now, worked out once in each minute of UTC (local midnight is on a whole minute)
    // and whenever the clock is set to another minute: asked every frame, it makes no date.
    QDate today();

    // Milliseconds since the epoch, and the zone's offset from UTC in seconds at such a moment; tests
    // replace them.
    std::function<qint64()> utcMilliseconds = [] { return QDateTime::currentMSecsSinceEpoch(); };
    std::function<int(qint64 ms)> offsetAt = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
    };

private:
    static qint64 minuteOf(qint64 ms) { return ms >= 0 ? ms / 60000 : (ms - 59999) / 60000; }
    // Looks up the offset and the date at `ms` when its minute is not the one kept.
    void keepMinuteOf(qint64 ms);

    // The minute (since the epoch) the offset and the date below were worked out in.
    qint64 minute_ = std::numeric_limits<qint64>::min();
    int offset_ = 0; // seconds
    QDate today_;
};
