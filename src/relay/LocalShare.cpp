#include "relay/LocalShare.h"

LocalShare::LocalShare(std::function<qint64()> nowMs)
    : nowMs_(std::move(nowMs)) {}

void LocalShare::take(const QString& bucket, double burst, double perSecond, std::function<void(bool)> done) {
    auto it = buckets_.find(bucket);
    if (it == buckets_.end()) it = buckets_.insert(bucket, RateLimit(burst, perSecond));
    done(it->take(nowMs_()));
}

void LocalShare::admitNew(const QString& address, std::function<void(bool)> done) {
    done(addresses_.admitNew(address, nowMs_()));
}

void LocalShare::mayLookUp(const QString& address, std::function<void(bool)> done) {
    done(addresses_.mayLookUp(address, nowMs_()));
}

void LocalShare::lookedUp(const QString& address, int unknown) {
    addresses_.lookedUp(address, unknown, nowMs_());
}

void LocalShare::putLinkCode(const QString& code, const QString& account, qint64 lifeMs,
                             std::function<void(bool)> done) {
    if (linkCodes_.contains(code)) return done(false);
    // One code per account at a time: a new one replaces the last.
    for (auto it = linkCodes_.begin(); it != linkCodes_.end();)
        it = it->account == account ? linkCodes_.erase(it) : std::next(it);
    linkCodes_.insert(code, LinkCode{account, nowMs_() + lifeMs});
    done(true);
}

void LocalShare::useLinkCode(const QString& code, const QString& asker,
                             std::function<void(std::optional<QString>)> done) {
    const auto it = linkCodes_.constFind(code);
    if (it == linkCodes_.constEnd() || it->expiresMs < nowMs_()) return done(std::nullopt);
    const QString account = it->account;
    if (account != asker) linkCodes_.erase(it);
    done(account);
}

void LocalShare::sweep() {
    const qint64 now = nowMs_();
    for (auto it = linkCodes_.begin(); it != linkCodes_.end();)
        it = it->expiresMs < now ? linkCodes_.erase(it) : std::next(it);
    addresses_.forgetIdle(now);
}
