#include "visits/VisitLink.h"

#include "support/EventLoop.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testloop::spin;
using testloop::waitUntil;

// A link on one end of a real loopback connection; the test writes raw bytes from the other end.
class VisitLinkTest : public ::testing::Test {
protected:
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer = std::make_unique<QTcpSocket>();
    VisitLink::Ptr link;
    std::vector<VisitMessage> received;
    int closes = 0;

    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        peer->connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
        link = VisitLink::overSocket(server.nextPendingConnection());
        link->onMessage = [this](const VisitMessage& m) { received.push_back(m); };
        link->onClosed = [this] { ++closes; };
        ASSERT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::ConnectedState; }));
    }

    void write(const QByteArray& bytes) {
        peer->write(bytes);
        peer->flush();
    }

    QStringList pets() const {
        QStringList out;
        for (const auto& m : received)
            out << m.pet;
        return out;
    }

    static QByteArray line(const char* pet) {
        return QByteArray(R"({"kind":"answer","pet":")") + pet + "\"}\n";
    }
};

TEST_F(VisitLinkTest, DeliversWholeLinesInOrderWhateverTheReads) {
    write(line("A") + line("B"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    const QByteArray split = line("C");
    write(split.left(5));
    spin(50);
    write(split.mid(5, 10));
    spin(50);
    EXPECT_EQ(received.size(), 2u);
    write(split.mid(15));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(pets(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(closes, 0);
}

TEST_F(VisitLinkTest, SkipsLinesThatAreNotRecords) {
    write(QByteArray("\x00\xff\xfe\x01junk\n", 10) +
          "not json\n\n"
          R"({"kind":"hello"})"
          "\n" +
          QByteArray(5000, 'x') + "\n" + line("D"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(pets(), QStringList({"D"}));
    EXPECT_FALSE(link->closed());
}

TEST_F(VisitLinkTest, AtMost8192BytesWithoutALineEnd) {
    write(QByteArray(8192, 'x'));
    spin(200);
    EXPECT_FALSE(link->closed());
    write("\n" + line("E")); // the long line is junk, the link goes on
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));

    write(QByteArray(8193, 'y'));
    ASSERT_TRUE(waitUntil([&] { return link->closed(); }));
    EXPECT_EQ(closes, 1);
}

TEST_F(VisitLinkTest, AHugeLineClosesTheLinkWithoutHoldingIt) {
    write(QByteArray(10 * 1024 * 1024, 'z'));
    ASSERT_TRUE(waitUntil([&] { return link->closed(); }, 10000));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(received.empty());
}

TEST_F(VisitLinkTest, TheStreamEndingDeliversTheLastLineAndDropsAPartialOne) {
    write(line("F") + R"({"kind":"answer","pet":"G"})");
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return link->closed(); }));
    EXPECT_EQ(pets(), QStringList({"F"}));
    EXPECT_EQ(closes, 1);
}

TEST_F(VisitLinkTest, EndsExactlyOnceAndSendsNothingAfter) {
    link->close();
    link->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(link->onMessage);
    VisitMessage m;
    m.kind = "answer";
    link->send(m);
    ASSERT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(peer->readAll().isEmpty());
    EXPECT_EQ(closes, 1);
}

TEST_F(VisitLinkTest, SendsCleanCompactLinesAndClosesAfterTheLastWhenAsked) {
    VisitMessage m;
    m.kind = "home";
    m.owner = "Sam!";
    m.note = "Bye\nnow";
    m.events = QStringList{"fed", "danced"};
    link->send(m);
    m.kind = "answer";
    m.note.reset();
    m.events.reset();
    m.accepted = true;
    link->send(m, true);
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += peer->readAll();
        return peer->state() == QAbstractSocket::UnconnectedState;
    }));
    got += peer->readAll();
    EXPECT_EQ(
        got,
        QByteArray(R"({"events":["fed"],"id":"","kind":"home","note":"Bye now","owner":"Sam","pet":"Pemmet"})"
                   "\n"
                   R"({"accepted":true,"id":"","kind":"answer","owner":"Sam","pet":"Pemmet"})"
                   "\n"));
    EXPECT_EQ(closes, 1);
}

TEST_F(VisitLinkTest, ACallbackMayCloseTheLinkBetweenLines) {
    link->onMessage = [this](const VisitMessage& m) {
        received.push_back(m);
        link->close();
    };
    write(line("H") + line("I"));
    ASSERT_TRUE(waitUntil([&] { return link->closed(); }));
    spin(50);
    EXPECT_EQ(pets(), QStringList({"H"}));
    EXPECT_EQ(closes, 1);
}

TEST(VisitLinkClosures, EachEndingCallsTheRightClosures) {
    std::vector<VisitMessage> sent;
    int closeCalls = 0;
    int closedCalls = 0;
    auto make = [&] {
        auto link =
            VisitLink::overClosures([&](const VisitMessage& m) { sent.push_back(m); }, [&] { ++closeCalls; });
        link->onClosed = [&] { ++closedCalls; };
        return link;
    };
    VisitMessage m;
    m.kind = "answer";
    m.pet = "!!";

    auto link = make();
    link->send(m, true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].pet, "Pemmet"); // cleaned on the way out
    EXPECT_EQ(closeCalls, 0);
    EXPECT_EQ(closedCalls, 1);
    link->send(m);
    EXPECT_EQ(sent.size(), 1u);

    link = make();
    link->close();
    link->close();
    EXPECT_EQ(closeCalls, 1);
    EXPECT_EQ(closedCalls, 2);

    link = make();
    link->remoteClosed(QStringLiteral("declined"));
    link->remoteClosed(QStringLiteral("again"));
    EXPECT_EQ(link->closeReason, "declined");
    EXPECT_EQ(closeCalls, 1);
    EXPECT_EQ(closedCalls, 3);
}

} // namespace
