// Fuzz target for the relay server's message decoder: any frame from an install must decode to nothing
// or to a request whose every field is within the server's limits, without a crash or a sanitizer
// report.

#include "relay/RelayRequest.h"
#include "visits/RelayWire.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "relay request property broken: %s\n", what);
    std::abort();
}

bool tidy(const QStringList& codes) {
    for (const QString& c : codes) {
        if (RelayWire::tidyCode(c) != c) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString frame = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto r = RelayRequest::decode(frame);
    if (!r) return 0;
    using Kind = RelayRequest::Kind;
    using namespace RelayWire;
    check(r->kind == Kind::Ping || frame.toUtf8().size() <= maxFrameBytes, "decoded an oversized frame");
    check(r->codes.size() <= maxFriends && tidy(r->codes), "friend codes not tidied or too many");
    if (r->kind == Kind::Block) check(tidyCode(r->code) == r->code, "blocked code not tidied");
    if (r->kind == Kind::Knock || r->kind == Kind::Msg || r->kind == Kind::Bye)
        check(isToken(r->session), "session");
    if (r->kind == Kind::Knock) {
        check(r->msg.kind == QLatin1String("knock"), "a knock that carries no knock");
        check(r->random != !r->to.isEmpty(), "a knock with neither or both of a code and random");
        check(r->random || tidyCode(r->to) == r->to, "knock target not tidied");
    }
    if (r->kind == Kind::Knock || r->kind == Kind::Msg)
        check(r->msg.cleaned() == r->msg.cleaned().cleaned(), "record not clean");
    if (r->kind == Kind::Sync) {
        const SyncChanges& c = r->changes;
        check(isToken(r->op), "op");
        check(c.points >= -maxPointsChange && c.points <= maxPointsChange, "points out of range");
        check(c.earned >= 0 && c.earned <= maxEarnedChange, "earned out of range");
        check(c.counts.size() <= maxCounterKeys, "too many counters");
        for (auto it = c.counts.begin(); it != c.counts.end(); ++it) {
            check(isCounterKey(it.key()) && it.value() >= 1 && it.value() <= maxCounterChange, "counter");
        }
        check(c.stickers.size() <= maxStickers, "too many stickers");
        for (const QString& s : c.stickers)
            check(isStickerId(s), "sticker id");
        check(c.friendsAdd.size() <= maxFriends && tidy(c.friendsAdd), "friends to add");
        check(c.friendsRemove.size() <= maxFriendsRemove && tidy(c.friendsRemove), "friends to remove");
    }
    return 0;
}
