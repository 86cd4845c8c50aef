// The relay's own plain WebSocket connections, spoken to byte by byte over a raw TCP socket.
#include "support/RelayProcess.h"

#include "relay/WebSocketCodec.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <gtest/gtest.h>

using relaytest::RelayProcess;
using namespace WebSocketCodec;

namespace {

// A client frame, masked unless told otherwise.
QByteArray clientFrame(quint8 opcode, const QByteArray& payload, bool fin = true, bool masked = true) {
    QByteArray out;
    out.append(char((fin ? 0x80 : 0) | opcode));
    const char maskBit = masked ? char(0x80) : char(0);
    if (payload.size() < 126) {
        out.append(char(maskBit | char(payload.size())));
    } else {
        out.append(char(maskBit | 126));
        out.append(char(payload.size() >> 8));
        out.append(char(payload.size() & 0xFF));
    }
    const char mask[4] = {char(0x12), char(0x34), char(0x56), char(0x78)};
    if (masked) out.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        out.append(masked ? char(payload[i] ^ mask[i % 4]) : payload[i]);
    return out;
}

struct ServerFrame {
    quint8 opcode;
    QByteArray payload;
};

class RawClient {
public:
    explicit RawClient(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket_.waitForConnected(3000)) << socket_.errorString().toStdString();
    }

    // Each byte in its own segment, so that the server reads the smallest pieces.
    void sendSlowly(const QByteArray& bytes) {
        for (char c : bytes) {
            socket_.write(&c, 1);
            socket_.waitForBytesWritten(100);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.waitForBytesWritten(1000);
    }

    // `before`: what a load balancer in front sends ahead of the request.
    QByteArray handshake(const QByteArray& version = "13", const QByteArray& id = "raw-install",
                         const QByteArray& before = {}) {
        sendSlowly(before +
                   "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: AQIDBAUGBwgJCgsMDQ4PEA==\r\nSec-WebSocket-Version: " +
                   version + "\r\nX-Pemmet-Id: " + id + "\r\nX-Pemmet-Key: " + QByteArray(72, 'k') +
                   "\r\n\r\n");
        relaytest::spinUntil([&] { return pull(), in_.contains("\r\n\r\n") || ended(); }, 3000);
        const qsizetype end = in_.indexOf("\r\n\r\n");
        const QByteArray head = end < 0 ? in_ : in_.left(end + 4);
        in_.remove(0, head.size());
        return head;
    }

    // The next server frame whose opcode is `opcode` (others are dropped), or nothing in time.
    std::optional<ServerFrame> next(quint8 opcode, int ms = 3000) {
        std::optional<ServerFrame> found;
        relaytest::spinUntil(
            [&] {
                pull();
                while (auto f = take()) {
                    if (f->opcode == opcode) {
                        found = f;
                        return true;
                    }
                }
                return ended();
            },
            ms);
        return found;
    }

    // From now on the client takes in almost nothing: what the server sends waits in the kernel and then
    // in the server.
    void stopReading() { socket_.setReadBufferSize(1); }

    // True once the server has shut the connection.
    bool waitEnded(int ms = 3000) {
        return relaytest::spinUntil([&] { return pull(), ended(); }, ms);
    }

private:
    void pull() {
        socket_.waitForReadyRead(5);
        in_.append(socket_.readAll());
    }
    bool ended() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
    // Server frames are never masked and here never longer than 65535 bytes.
    std::optional<ServerFrame> take() {
        if (in_.size() < 2) return std::nullopt;
        qsizetype length = quint8(in_[1]) & 0x7F, at = 2;
        if (length == 126) {
            if (in_.size() < 4) return std::nullopt;
            length = (quint8(in_[2]) << 8) | quint8(in_[3]);
            at = 4;
        }
        if (in_.size() < at + length) return std::nullopt;
        ServerFrame f{quint8(in_[0] & 0x0F), in_.mid(at, length)};
        in_.remove(0, at + length);
        return f;
    }

    QTcpSocket socket_;
    QByteArray in_;
};

quint16 closeCodeOf(const std::optional<ServerFrame>& f) {
    if (!f || f->payload.size() < 2) return 0;
    return quint16((quint8(f->payload[0]) << 8) | quint8(f->payload[1]));
}

} // namespace

TEST(PlainConnection, UpgradesAndReadsFramesThatArriveAByteAtATime) {
    RelayProcess relay;
    RawClient client(relay.port());
    const QByteArray head = client.handshake();
    EXPECT_TRUE(head.startsWith("HTTP/1.1 101 ")) << head.toStdString();
    EXPECT_TRUE(head.contains("Sec-WebSocket-Accept: " + acceptKey("AQIDBAUGBwgJCgsMDQ4PEA==") + "\r\n"));
    const auto welcome = client.next(Opcode::text);
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(welcome->payload.contains("\"t\":\"welcome\""));

    // A text message in two fragments with a ping between them, every byte on its own.
    client.sendSlowly(clientFrame(Opcode::text, "pi", false) + clientFrame(Opcode::ping, "are you there") +
                      clientFrame(Opcode::continuation, "ng"));
    const auto pong = client.next(Opcode::pong);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->payload, "are you there");
    const auto answer = client.next(Opcode::text);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->payload, "pong");

    // A message over the frame limit is skipped, and the connection reads on.
    client.send(clientFrame(Opcode::text, QByteArray(30000, 'x'), false) +
                clientFrame(Opcode::continuation, QByteArray(10000, 'x')) +
                clientFrame(Opcode::text, "ping"));
    const auto after = client.next(Opcode::text);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->payload, "pong");

    // The close handshake: our close is answered with its code, then the server shuts the socket.
    client.send(clientFrame(Opcode::close, QByteArray("\x03\xE8", 2)));
    EXPECT_EQ(closeCodeOf(client.next(Opcode::close)), closeNormal);
    EXPECT_TRUE(client.waitEnded());
}

TEST(PlainConnection, ClosesOnProtocolFaultsAndRefusesBadUpgrades) {
    RelayProcess relay;
    {
        RawClient client(relay.port());
        ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101 "));
        client.send(clientFrame(Opcode::text, "ping", true, false));
        EXPECT_EQ(closeCodeOf(client.next(Opcode::close)), closeProtocolError) << "a client must mask";
        EXPECT_TRUE(client.waitEnded());
    }
    {
        RawClient client(relay.port());
        ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101 "));
        client.send(clientFrame(Opcode::text, "\xC3\x28"));
        EXPECT_EQ(closeCodeOf(client.next(Opcode::close)), closeBadData);
        EXPECT_TRUE(client.waitEnded());
    }
    {
        RawClient client(relay.port());
        const QByteArray head = client.handshake("8");
        EXPECT_TRUE(head.startsWith("HTTP/1.1 426 ")) << head.toStdString();
        EXPECT_TRUE(head.contains("Sec-WebSocket-Version: 13\r\n"));
        EXPECT_TRUE(client.waitEnded());
    }
    {
        RawClient client(relay.port());
        client.send("GET /ws HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'a'));
        EXPECT_TRUE(client.waitEnded()) << "a head that never ends is not buffered without end";
    }
    // The server is still there for a well-behaved install.
    RawClient client(relay.port());
    ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101 "));
    EXPECT_TRUE(client.next(Opcode::text));
}

TEST(PlainConnection, BehindALoadBalancerTakesOnlyConnectionsThatStartWithItsProxyLine) {
    RelayProcess relay({"--proxy-protocol"});
    {
        RawClient client(relay.port());
        const QByteArray head =
            client.handshake("13", "raw-install", "PROXY TCP4 203.0.113.7 127.0.0.1 51000 443\r\n");
        EXPECT_TRUE(head.startsWith("HTTP/1.1 101 ")) << head.toStdString();
        EXPECT_TRUE(client.next(Opcode::text)) << "welcomed";
    }
    // Straight to the relay, round the balancer: dropped without an answer.
    RawClient client(relay.port());
    EXPECT_EQ(client.handshake(), "");
    EXPECT_TRUE(client.waitEnded());
}

TEST(PlainConnection, CountsPingsAgainstTheFrameLimitAndDropsAnInstallThatDoesNotRead) {
    RelayProcess relay;
    {
        RawClient client(relay.port());
        ASSERT_TRUE(client.handshake("13", "pinger").startsWith("HTTP/1.1 101 "));
        QByteArray flood;
        for (int i = 0; i < 200; ++i)
            flood += clientFrame(Opcode::ping, QByteArray(125, 'p'));
        client.send(flood);
        EXPECT_EQ(closeCodeOf(client.next(Opcode::close)), closePolicy) << "pings count like text frames";
        client.send(clientFrame(Opcode::close, QByteArray("\x03\xE8", 2)));
        EXPECT_TRUE(client.waitEnded());
    }

    // An install that never reads its answers: a shared state of about 15 kB, asked for a hundred
    // times (within the frame limit), is far more than the server and its kernel keep waiting for one
    // install.
    RawClient reader(relay.port());
    ASSERT_TRUE(reader.handshake("13", "slow-reader").startsWith("HTTP/1.1 101 "));
    ASSERT_TRUE(reader.next(Opcode::text));
    reader.stopReading();
    auto sync = [](int batch) {
        QJsonObject counts;
        QJsonArray stickers;
        for (int i = 0; i < 20; ++i) {
            counts.insert(QStringLiteral("c%1x%2").arg(batch).arg(i).leftJustified(24, u'x'), 1);
            stickers.append(QStringLiteral("s%1x%2").arg(batch).arg(i).leftJustified(40, u'x'));
        }
        const QJsonObject d{{"counts", counts}, {"stickers", stickers}};
        return clientFrame(
            Opcode::text,
            RelayWire::writeFrame({{"t", "sync"}, {"op", QStringLiteral("op-%1").arg(batch)}, {"d", d}})
                .toUtf8());
    };
    for (int batch = 0; batch < 10; ++batch)
        reader.send(sync(batch));
    for (int again = 0; again < 100; ++again)
        reader.send(sync(9)); // a repeat changes nothing and is answered with the whole state
    EXPECT_TRUE(relaytest::spinUntil(
        [&] {
            return relay.control({{"cmd", "dump"}}).value("connections").toInt() == 0;
        },
        10000))
        << "the install that does not read is dropped";
}
