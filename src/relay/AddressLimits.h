#pragma once

#include "relay/RateLimit.h"

#include <QHash>
#include <QString>

// Limits by the address installs connect from (ClientAddress::key), so that making more installs
// buys nothing: new installs, and friend codes asked about that belong to nobody. Codes that exist
// cost nothing, so friend lists are answered whole however many installs share an address; a guesser,
// whose codes almost all belong to nobody, gets unknownCodesPerHour of them. Addresses are forgotten
// once their limits are whole again. All times in ms of the server's clock.
class AddressLimits {
public:
    // An office of fifty installs at once, then fifty an hour.
    static constexpr double newInstallsAtOnce = 50;
    static constexpr double newInstallsPerHour = 50;
    // A whole friend list of unknown codes at once, then one every ten seconds.
    static constexpr double unknownCodesAtOnce = 60;
    static constexpr double unknownCodesPerHour = 360;

    // Takes one new install of the address; false when it has made too many.
    bool admitNew(const QString& address, qint64 nowMs);
    // Whether the address is answered now: not while it pays back unknown codes it asked about. The
    // answer does not depend on the codes of the request, so a refusal tells nothing about them.
    bool mayLookUp(const QString& address, qint64 nowMs);
    // Counts the unknown codes of a request that was answered.
    void lookedUp(const QString& address, int unknown, qint64 nowMs);
    void forgetIdle(qint64 nowMs);
    int addresses() const { return int(byAddress_.size()); }

private:
    struct Entry {
        RateLimit newInstalls{newInstallsAtOnce, newInstallsPerHour / 3600};
        RateLimit unknownCodes{unknownCodesAtOnce, unknownCodesPerHour / 3600};
        // Said once in the log while the address is over a limit.
        bool toldInstalls = false;
        bool toldCodes = false;
    };

    QHash<QString, Entry> byAddress_;
};
