#pragma once

#include <QtGlobal>

// A token bucket: up to `burst` actions at once, refilled at `perSecond`. Time comes from the caller
// in milliseconds, so tests and the server's clock decide what "now" is.
class RateLimit {
public:
    RateLimit(double burst, double perSecond)
        : tokens_(burst)
        , burst_(burst)
        , perSecond_(perSecond) {}

    // Takes one token; false when the bucket is empty.
    bool take(qint64 nowMs);
    // At least one token is there.
    bool ready(qint64 nowMs);
    // Takes `count` tokens, going into debt down to -burst when there are fewer: what was used beyond
    // the bucket is paid back before the next ready().
    void charge(double count, qint64 nowMs);
    // Full again: as if it had never been used.
    bool full(qint64 nowMs);

private:
    void refill(qint64 nowMs);

    double tokens_;
    double burst_;
    double perSecond_;
    qint64 lastMs_ = -1;
};
