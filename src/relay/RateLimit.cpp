#include "relay/RateLimit.h"

#include <algorithm>

bool RateLimit::take(qint64 nowMs) {
    if (lastMs_ >= 0 && nowMs > lastMs_)
        tokens_ = std::min(burst_, tokens_ + (nowMs - lastMs_) / 1000.0 * perSecond_);
    lastMs_ = std::max(lastMs_, nowMs);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}
