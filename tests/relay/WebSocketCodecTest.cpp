#include "relay/WebSocketCodec.h"

#include <gtest/gtest.h>

using namespace WebSocketCodec;
using Kind = Event::Kind;

namespace {

// A client's frame: masked unless told otherwise.
QByteArray clientFrame(quint8 opcode, const QByteArray& payload, bool fin = true, bool masked = true,
                       quint8 rsv = 0) {
    QByteArray out;
    out.append(char((fin ? 0x80 : 0) | rsv | opcode));
    const quint8 maskBit = masked ? 0x80 : 0;
    const qsizetype n = payload.size();
    if (n < 126) {
        out.append(char(maskBit | n));
    } else if (n <= 0xFFFF) {
        out.append(char(maskBit | 126));
        out.append(char(n >> 8));
        out.append(char(n & 0xFF));
    } else {
        out.append(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((quint64(n) >> shift) & 0xFF));
    }
    const char mask[4] = {char(0x37), char(0xFA), char(0x21), char(0x3D)};
    if (masked) out.append(mask, 4);
    for (qsizetype i = 0; i < n; ++i)
        out.append(masked ? char(payload[i] ^ mask[i % 4]) : payload[i]);
    return out;
}

std::vector<Event> feedAll(FrameReader& reader, const QByteArray& bytes) {
    return reader.feed(bytes.constData(), bytes.size());
}

std::vector<Event> feedBytewise(FrameReader& reader, const QByteArray& bytes) {
    std::vector<Event> all;
    for (char c : bytes) {
        for (Event& e : reader.feed(&c, 1))
            all.push_back(std::move(e));
    }
    return all;
}

QByteArray request(const QByteArray& extra = {}, const QByteArray& version = "13") {
    return "GET /ws?x=1 HTTP/1.1\r\nHost: 127.0.0.1:9\r\nUpgrade: WebSocket\r\nConnection: keep-alive, "
           "Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: " +
           version + "\r\nX-Pemmet-Id: abc\r\n" + extra + "\r\n";
}

} // namespace

TEST(WebSocketCodec, ReadsAnUpgradeRequestAndAnswersWithTheAcceptKey) {
    const QByteArray head = request();
    const Head h = parseHead(head + "\x81");
    ASSERT_EQ(h.status, Head::Status::ok);
    EXPECT_EQ(h.length, head.size()) << "bytes after the head belong to the frames";
    EXPECT_EQ(h.request.path, "/ws");
    EXPECT_EQ(h.request.header("x-pemmet-id"), "abc");
    EXPECT_EQ(h.request.header("x-absent"), "");
    // The worked example of the protocol's own definition.
    EXPECT_EQ(acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_TRUE(acceptResponse(h.request.key).startsWith("HTTP/1.1 101 "));
    EXPECT_TRUE(
        acceptResponse(h.request.key).contains("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
    EXPECT_TRUE(acceptResponse(h.request.key).endsWith("\r\n\r\n"));

    EXPECT_EQ(parseHead(head.left(head.size() - 1)).status, Head::Status::incomplete);
}

TEST(WebSocketCodec, RefusesRequestsThatAreNoWebSocketUpgrade) {
    const struct {
        const char* what;
        QByteArray head;
        Head::Status status;
    } cases[] = {
        {"a POST", "POST /ws HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", Head::Status::bad},
        {"no upgrade header",
         "GET /ws HTTP/1.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         Head::Status::bad},
        {"a key of 15 bytes", request().replace("dGhlIHNhbXBsZSBub25jZQ==", "dGhlIHNhbXBsZSBub25jZ"),
         Head::Status::bad},
        {"a key that is no base64", request().replace("dGhlIHNhbXBsZSBub25jZQ==", "!!!!IHNhbXBsZSBub25jZQ=="),
         Head::Status::bad},
        {"a header line without a colon", request("garbage\r\n"), Head::Status::bad},
        {"an older protocol version", request({}, "8"), Head::Status::wrongVersion},
        {"a head over the limit", request("X-Pad: " + QByteArray(maxHeadBytes, 'a') + "\r\n"),
         Head::Status::tooLarge},
        {"endless header bytes", "GET /ws HTTP/1.1\r\nX: " + QByteArray(maxHeadBytes, 'a'),
         Head::Status::tooLarge},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHead(c.head).status, c.status) << c.what;
    EXPECT_TRUE(refusalResponse(Head::Status::wrongVersion).contains("Sec-WebSocket-Version: 13\r\n"));
    EXPECT_TRUE(refusalResponse(Head::Status::bad).startsWith("HTTP/1.1 400 "));
}

TEST(WebSocketCodec, WritesServerFramesWithTheShortestLength) {
    EXPECT_EQ(textFrame("hi"), QByteArray("\x81\x02hi", 4));
    const QByteArray mid = textFrame(QByteArray(300, 'a'));
    EXPECT_EQ(mid.left(4), QByteArray("\x81\x7E\x01\x2C", 4));
    EXPECT_EQ(mid.size(), 304);
    const QByteArray big = textFrame(QByteArray(70000, 'a'));
    EXPECT_EQ(big.left(10), QByteArray("\x81\x7F\x00\x00\x00\x00\x00\x01\x11\x70", 10));
    EXPECT_EQ(closeFrame(1008), QByteArray("\x88\x02\x03\xF0", 4));
}

TEST(WebSocketCodec, DecodesMaskedMessagesWhateverPiecesTheyArriveIn) {
    const QByteArray utf8 = QStringLiteral("pöng ✓").toUtf8();
    const QByteArray stream = clientFrame(Opcode::text, utf8) +
                              clientFrame(Opcode::binary, QByteArray(300, 'b')) +
                              clientFrame(Opcode::text, QByteArray(70000 - 1, 'c') + "}");
    for (const bool bytewise : {false, true}) {
        FrameReader reader(100'000);
        const auto events = bytewise ? feedBytewise(reader, stream) : feedAll(reader, stream);
        ASSERT_EQ(events.size(), 3u) << bytewise;
        EXPECT_EQ(events[0].kind, Kind::text);
        EXPECT_EQ(events[0].payload, utf8);
        EXPECT_EQ(events[1].kind, Kind::binary);
        EXPECT_EQ(events[1].payload, QByteArray(300, 'b'));
        EXPECT_EQ(events[2].payload.size(), 70000);
        EXPECT_EQ(events[2].payload.back(), '}');
        EXPECT_EQ(reader.pendingBytes(), 0) << "nothing held once the messages are out";
    }
}

TEST(WebSocketCodec, JoinsFragmentsAndAnswersControlFramesBetweenThem) {
    FrameReader reader(32768);
    const QByteArray stream = clientFrame(Opcode::text, "{\"t\":", false) + clientFrame(Opcode::ping, "p1") +
                              clientFrame(Opcode::continuation, "\"ping", false) +
                              clientFrame(Opcode::continuation, "\"}") + clientFrame(Opcode::pong, "");
    const auto events = feedBytewise(reader, stream);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::ping);
    EXPECT_EQ(events[0].payload, "p1");
    EXPECT_EQ(events[1].kind, Kind::text);
    EXPECT_EQ(events[1].payload, "{\"t\":\"ping\"}");
    EXPECT_EQ(events[2].kind, Kind::pong);
}

TEST(WebSocketCodec, SkipsOversizedMessagesWithoutHoldingThem) {
    FrameReader reader(32768);
    // Over the limit only with its last fragment: what was held is let go.
    auto events = feedAll(reader, clientFrame(Opcode::text, QByteArray(20000, 'x'), false) +
                                      clientFrame(Opcode::continuation, QByteArray(20000, 'x'), false));
    EXPECT_TRUE(events.empty());
    EXPECT_LE(reader.pendingBytes(), 14);
    events = feedAll(reader, clientFrame(Opcode::continuation, "x") + clientFrame(Opcode::text, "ping"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::oversized);
    EXPECT_EQ(events[1].kind, Kind::text) << "the next message is read as usual";
    EXPECT_EQ(events[1].payload, "ping");

    // A message of exactly the limit is still delivered.
    events = feedAll(reader, clientFrame(Opcode::text, QByteArray(32768, 'y')));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::text);

    // Past the hard limit the connection fails at the header, before any payload arrives.
    FrameReader small(100, 1000);
    const QByteArray huge = clientFrame(Opcode::binary, QByteArray(1001, 'z')).left(8);
    events = feedAll(small, huge);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::fail);
    EXPECT_EQ(events[0].code, closeTooBig);
}

TEST(WebSocketCodec, FailsOnProtocolFaultsWithTheirCodes) {
    QByteArray hugeLength("\x82\xFF\x80\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04", 14);
    const struct {
        const char* what;
        QByteArray bytes;
        quint16 code;
    } cases[] = {
        {"an unmasked frame", clientFrame(Opcode::text, "ping", true, false), closeProtocolError},
        {"a reserved bit", clientFrame(Opcode::text, "ping", true, true, 0x40), closeProtocolError},
        {"a reserved opcode", clientFrame(0x3, "x"), closeProtocolError},
        {"a continuation without a start", clientFrame(Opcode::continuation, "x"), closeProtocolError},
        {"a new message inside a fragmented one",
         clientFrame(Opcode::text, "a", false) + clientFrame(Opcode::text, "b"), closeProtocolError},
        {"a fragmented ping", clientFrame(Opcode::ping, "a", false), closeProtocolError},
        {"a ping over 125 bytes", clientFrame(Opcode::ping, QByteArray(126, 'a')), closeProtocolError},
        {"a length with the top bit set", hugeLength, closeProtocolError},
        {"text that is not UTF-8", clientFrame(Opcode::text, "\xC3\x28"), closeBadData},
        {"a close of one byte", clientFrame(Opcode::close, "\x03"), closeProtocolError},
        {"a close with a code nobody may send", clientFrame(Opcode::close, QByteArray("\x03\xED", 2)),
         closeProtocolError},
        {"a close reason that is not UTF-8", clientFrame(Opcode::close, QByteArray("\x03\xE8\xFF", 3)),
         closeBadData},
    };
    for (const auto& c : cases) {
        FrameReader reader(32768);
        auto events = feedAll(reader, c.bytes);
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].kind, Kind::fail) << c.what;
        EXPECT_EQ(events[0].code, c.code) << c.what;
        EXPECT_TRUE(reader.finished()) << c.what;
        EXPECT_TRUE(feedAll(reader, clientFrame(Opcode::text, "ping")).empty()) << c.what << ": read on";
    }
}

TEST(WebSocketCodec, ReadsTheClientsCloseAndNothingAfterIt) {
    FrameReader reader(32768);
    auto events = feedAll(reader, clientFrame(Opcode::close, QByteArray("\x03\xE8", 2) + "bye") +
                                      clientFrame(Opcode::text, "ping"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::close);
    EXPECT_EQ(events[0].code, closeNormal);
    EXPECT_EQ(events[0].payload, "bye");

    FrameReader bare(32768);
    events = feedAll(bare, clientFrame(Opcode::close, {}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, closeNoStatus);
}

TEST(WebSocketCodec, ReadsALoadBalancersProxyLineAndNothingThatOnlyLooksLikeOne) {
    using Status = ProxyLine::Status;
    struct Case {
        QByteArray bytes;
        Status status;
        QByteArray source;
        qsizetype length;
    };
    const QByteArray tcp4 = "PROXY TCP4 203.0.113.7 127.0.0.1 51000 443\r\n";
    const QByteArray tcp6 = "PROXY TCP6 2001:db8::5 ::1 51000 443\r\n";
    const QList<Case> cases{
        {tcp4 + "GET /ws HTTP/1.1\r\n", Status::ok, "203.0.113.7", tcp4.size()},
        {tcp6, Status::ok, "2001:db8::5", tcp6.size()},
        {"PROXY UNKNOWN\r\n", Status::ok, "", 15},
        {"PROX", Status::incomplete, "", 0},
        {tcp4.left(tcp4.size() - 2), Status::incomplete, "", 0},
        // The client's own bytes, where the balancer's line should be.
        {"GET /ws HTTP/1.1\r\n", Status::bad, "", 0},
        {"PROXY TCP4 203.0.113.7 127.0.0.1 51000\r\n", Status::bad, "", 0},
        {"PROXY TCP4 2001:db8::5 ::1 51000 443\r\n", Status::bad, "", 0},
        {"PROXY TCP4 203.0.113.999 127.0.0.1 51000 443\r\n", Status::bad, "", 0},
        {"PROXY UDP4 203.0.113.7 127.0.0.1 51000 443\r\n", Status::bad, "", 0},
        // Never longer than 107 bytes, whole or not.
        {"PROXY TCP4 " + QByteArray(100, '1') + "\r\n", Status::bad, "", 0},
        {"PROXY TCP4 " + QByteArray(100, '1'), Status::bad, "", 0},
    };
    for (const Case& c : cases) {
        const ProxyLine line = parseProxyLine(c.bytes);
        EXPECT_EQ(line.status, c.status) << c.bytes.toStdString();
        EXPECT_EQ(line.source, c.source) << c.bytes.toStdString();
        if (c.status == Status::ok) {
            EXPECT_EQ(line.length, c.length) << c.bytes.toStdString();
        }
    }
}
