#pragma once

#include "relay/AddressLimits.h"
#include "relay/RateLimit.h"
#include "relay/RelayShare.h"

#include <QHash>

// The shared counters and link codes of a relay that runs as one process: in its memory, answered at
// once. Time comes from `nowMs`, the server's clock.
class LocalShare final : public RelayShare {
public:
    explicit LocalShare(std::function<qint64()> nowMs);

    void take(const QString& bucket, double burst, double perSecond, std::function<void(bool)> done) override;
    void admitNew(const QString& address, std::function<void(bool)> done) override;
    void mayLookUp(const QString& address, std::function<void(bool)> done) override;
    void lookedUp(const QString& address, int unknown) override;
    void putLinkCode(const QString& code, const QString& account, qint64 lifeMs,
                     std::function<void(bool)> done) override;
    void useLinkCode(const QString& code, const QString& asker,
                     std::function<void(std::optional<QString>)> done) override;

    // Forgets link codes past their time, and addresses whose limits are whole again.
    void sweep();
    int linkCodeCount() const { return int(linkCodes_.size()); }

private:
    struct LinkCode {
        QString account;
        qint64 expiresMs = 0;
    };

    std::function<qint64()> nowMs_;
    QHash<QString, RateLimit> buckets_;
    AddressLimits addresses_;
    QHash<QString, LinkCode> linkCodes_;
};
