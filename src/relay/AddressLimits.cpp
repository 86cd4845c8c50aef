#include "relay/AddressLimits.h"

#include "relay/RelayLog.h"

#include <utility>

bool AddressLimits::admitNew(const QString& address, qint64 nowMs) {
    Entry& e = byAddress_[address];
    if (e.newInstalls.take(nowMs)) return true;
    if (!std::exchange(e.toldInstalls, true))
        qCInfo(lcRelay).noquote() << "turning away new installs from" << address
                                  << "for a while: it made too many this hour";
    return false;
}

bool AddressLimits::mayLookUp(const QString& address, qint64 nowMs) {
    const auto it = byAddress_.find(address);
    if (it == byAddress_.end() || it->unknownCodes.ready(nowMs)) return true;
    if (!std::exchange(it->toldCodes, true))
        qCInfo(lcRelay).noquote() << "not answering look-ups from" << address
                                  << "for a while: it asked about too many codes that belong to nobody";
    return false;
}

void AddressLimits::lookedUp(const QString& address, int unknown, qint64 nowMs) {
    if (unknown > 0) byAddress_[address].unknownCodes.charge(unknown, nowMs);
}

void AddressLimits::forgetIdle(qint64 nowMs) {
    for (auto it = byAddress_.begin(); it != byAddress_.end();) {
        const bool idle = it->newInstalls.full(nowMs) && it->unknownCodes.full(nowMs);
        it = idle ? byAddress_.erase(it) : std::next(it);
    }
}
