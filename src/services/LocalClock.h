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

    // Milliseconds since the epoch, and the zone's offset from UTC in seconds at such a moment; tests
    // replace them.
    std::function<qint64()> utcMilliseconds = [] { return QDateTime::currentMSecsSinceEpoch(); };
    std::function<int(qint64 ms)> offsetAt = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
    };

private:
    qint64 minute_ = std::numeric_limits<qint64>::min(); // of the offset kept, in minutes since the epoch
    int offset_ = 0;                                     // seconds
};
