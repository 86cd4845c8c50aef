#pragma once

#include <QString>
#include <functional>
#include <optional>

// What every relay process serving one address must agree on: the counters of the limits (by account
// and by address) and the link codes. One process keeps them in memory (LocalShare); several keep them in
// Redis (RelayCluster). Answers may come later, or at once from inside the call.
class RelayShare {
public:
    virtual ~RelayShare() = default;

    // Takes one token from the named bucket (up to `burst` at once, refilled at `perSecond`); answers
    // whether there was one.
    virtual void take(const QString& bucket, double burst, double perSecond,
                      std::function<void(bool)> done) = 0;

    // The limits by the address installs connect from (AddressLimits has the numbers): whether it may
    // make a new install now (taking one when it may), whether it is answered now, and the codes that
    // belong to nobody it asked about.
    virtual void admitNew(const QString& address, std::function<void(bool)> done) = 0;
    virtual void mayLookUp(const QString& address, std::function<void(bool)> done) = 0;
    virtual void lookedUp(const QString& address, int unknown) = 0;

    // Keeps `code` for `account` for `lifeMs`, in place of the account's last code; answers false when
    // the code is already someone's.
    virtual void putLinkCode(const QString& code, const QString& account, qint64 lifeMs,
                             std::function<void(bool)> done) = 0;
    // The account a live link code leads to. The code is used up, unless it is `asker`'s own.
    virtual void useLinkCode(const QString& code, const QString& asker,
                             std::function<void(std::optional<QString>)> done) = 0;
};
