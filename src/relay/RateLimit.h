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

private:
    double tokens_;
    double burst_;
    double perSecond_;
    qint64 lastMs_ = -1;
};
