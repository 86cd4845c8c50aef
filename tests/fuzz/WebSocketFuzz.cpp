// Fuzz target for the relay server's WebSocket decoder: a load balancer's PROXY line, the upgrade request,
// then the client's frames.
// Whatever the bytes, there is no crash or sanitizer report, the frames decode to the same events
// whether they arrive whole or in pieces, delivered messages are within the limit (text as UTF-8),
// nothing follows a close or a fault, and no more is held than one message within the limit.

#include "relay/WebSocketCodec.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace WebSocketCodec;

// Small limits, so that short inputs reach the oversized and too-big paths.
constexpr qsizetype messageLimit = 256;
constexpr qint64 closeLimit = 4096;

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "websocket decoder property broken: %s\n", what);
    std::abort();
}

// Qt's decoder as a second opinion: well-formed UTF-8 comes back byte for byte, anything else does not.
bool roundTrips(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::vector<Event> decode(const char* data, qsizetype size, qsizetype piece) {
    FrameReader reader(messageLimit, closeLimit);
    std::vector<Event> all;
    for (qsizetype at = 0; at < size; at += piece) {
        for (Event& e : reader.feed(data + at, std::min(piece, size - at)))
            all.push_back(std::move(e));
        check(reader.pendingBytes() <= messageLimit + 125 + 14, "held more than one message");
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    {
        const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
        check(isUtf8(all) == roundTrips(all), "the UTF-8 check disagrees with Qt's decoder");
    }
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    const ProxyLine proxy = parseProxyLine(bytes);
    check(proxy.status != ProxyLine::Status::ok ||
              (proxy.length >= 8 && proxy.length <= ProxyLine::maxBytes && bytes.startsWith("PROXY ") &&
               bytes.mid(proxy.length - 2, 2) == "\r\n" && !proxy.source.contains(' ')),
          "proxy line");

    const Head head = parseHead(bytes);
    check(head.status != Head::Status::ok || (head.length > 0 && head.length <= maxHeadBytes), "head length");
    if (head.status == Head::Status::ok) check(acceptKey(head.request.key).size() == 28, "accept key");
    const qsizetype start = head.status == Head::Status::ok ? head.length : 0;

    const auto whole = decode(bytes.constData() + start, bytes.size() - start, bytes.size() + 1);
    const auto pieces = decode(bytes.constData() + start, bytes.size() - start, piece);
    check(whole.size() == pieces.size(), "pieces changed the number of events");
    for (size_t i = 0; i < whole.size(); ++i) {
        const Event& e = whole[i];
        check(e.kind == pieces[i].kind && e.payload == pieces[i].payload && e.code == pieces[i].code,
              "pieces changed an event");
        const bool last = e.kind == Event::Kind::close || e.kind == Event::Kind::fail;
        check(!last || i + 1 == whole.size(), "an event after a close or a fault");
        if (e.kind == Event::Kind::text) check(roundTrips(e.payload), "text that is not UTF-8");
        check(e.payload.size() <= messageLimit, "a message over the limit");
        if (e.kind == Event::Kind::ping || e.kind == Event::Kind::pong)
            check(e.payload.size() <= 125, "control");
    }
    return 0;
}
