#include "relay/RateLimit.h"

#include <algorithm>

void RateLimit::refill(qint64 nowMs) {
    if (lastMs_ >= 0 && nowMs > lastMs_)
        tokens_ = std::min(burst_, tokens_ + (nowMs - lastMs_) / 1000.0 * perSecond_);
    lastMs_ = std::max(lastMs_, nowMs);
}

bool RateLimit::take(qint64 nowMs) {
    refill(nowMs);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

bool RateLimit::ready(qint64 nowMs) {
    refill(nowMs);
    return tokens_ >= 1.0;
}

void RateLimit::charge(double count, qint64 nowMs) {
    refill(nowMs);
    tokens_ = std::max(-burst_, tokens_ - count);
}

bool RateLimit::full(qint64 nowMs) {
    refill(nowMs);
    return tokens_ >= burst_;
}
