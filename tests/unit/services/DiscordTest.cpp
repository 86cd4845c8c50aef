#include "services/Discord.h"

#include "support/FakeDiscord.h"
#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testdiscord::FakeDiscord;
using testdiscord::frameBytes;

class DiscordPresence : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        Defaults::shared().set("discord", true);
    }
    std::unique_ptr<Discord> client(const QString& appID = "4242") {
        auto c =
            std::make_unique<Discord>(appID, QStringList{runtime.path() + "/nothing-here", runtime.path()});
        c->clock = [this] { return seconds.load(); };
        return c;
    }
    QString socket(int n) const { return runtime.path() + "/discord-ipc-" + QString::number(n); }

    testfiles::ScopedDefaults settings;
    QTemporaryDir runtime;
    std::atomic<double> seconds{1000};
};

TEST_F(DiscordPresence, HandshakeActivityOnChangeAndClearingOnStop) {
    FakeDiscord server(socket(0));
    auto discord = client();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    discord->update("Pemmet, level 3", "Walking along the panel");
    EXPECT_TRUE(discord->isShowing());
    ASSERT_TRUE(server.waitFrames(2));
    const auto frames = server.frames();
    EXPECT_EQ(frames[0].op, 0);
    EXPECT_EQ(frames[0].json, QJsonObject({{"v", 1}, {"client_id", "4242"}}));
    EXPECT_EQ(frames[1].op, 1);
    const QJsonObject set = frames[1].json;
    EXPECT_EQ(set["cmd"].toString(), "SET_ACTIVITY");
    EXPECT_EQ(set["nonce"].toString().size(), 36);
    EXPECT_EQ(set["args"]["pid"].toInteger(), qint64(::getpid()));
    const QJsonObject activity = set["args"]["activity"].toObject();
    EXPECT_EQ(activity["details"].toString(), "Pemmet, level 3");
    EXPECT_EQ(activity["state"].toString(), "Walking along the panel");
    EXPECT_LE(activity["timestamps"]["start"].toInteger(), before);
    EXPECT_GE(activity["timestamps"]["start"].toInteger(), before - 60);
    EXPECT_EQ(activity["assets"]["large_text"].toString(), "Pemmet");
    EXPECT_EQ(activity["buttons"][0]["label"].toString(), "Get your own Pemmet");

    // The same lines again: nothing sent.
    discord->update("Pemmet, level 3", "Walking along the panel");
    EXPECT_TRUE(discord->isShowing());
    QThread::msleep(100);
    EXPECT_EQ(server.frames().size(), 2u);

    // Lines are cut to 120 characters as the user sees them, but a change after the cut still counts.
    const QString longer =
        QString(119, 'a') + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD") + "bbbbbbbbbb";
    discord->update(longer, "x");
    discord->update(longer + "c", "x");
    ASSERT_TRUE(server.waitFrames(4));
    const auto cut = server.frames();
    for (size_t i : {2u, 3u})
        EXPECT_EQ(cut[i].json["args"]["activity"]["details"].toString(), longer.left(123));
    EXPECT_EQ(server.connections(), 1);

    discord->stop();
    EXPECT_FALSE(discord->isShowing());
    ASSERT_TRUE(server.waitFrames(5));
    const QJsonObject clear = server.frames().at(4).json;
    EXPECT_EQ(clear["cmd"].toString(), "SET_ACTIVITY");
    EXPECT_EQ(clear["args"].toObject(), QJsonObject({{"pid", qint64(::getpid())}}));
    discord->stop(); // nothing left to close
    QThread::msleep(100);
    EXPECT_EQ(server.frames().size(), 5u);
}

TEST_F(DiscordPresence, OffOrUnconfiguredSendsNothingAndSwitchingOffClears) {
    FakeDiscord server(socket(0));
    auto unconfigured = client("");
    EXPECT_FALSE(unconfigured->isSetUp());
    unconfigured->update("a", "b");
    EXPECT_FALSE(unconfigured->isShowing());

    Defaults::shared().remove("discord"); // absent counts as off
    auto discord = client();
    discord->update("a", "b");
    EXPECT_FALSE(discord->isShowing());
    QThread::msleep(100);
    EXPECT_EQ(server.connections(), 0);

    Defaults::shared().set("discord", true);
    discord->update("a", "b");
    EXPECT_TRUE(discord->isShowing());
    Defaults::shared().set("discord", false);
    discord->update("a", "b");
    EXPECT_FALSE(discord->isShowing());
    ASSERT_TRUE(server.waitFrames(3));
    EXPECT_FALSE(server.frames().at(2).json.value("args").toObject().contains("activity"));
}

TEST_F(DiscordPresence, WaitsMoreThan45SecondsBeforeTryingAgain) {
    QFile stale(socket(0)); // a leftover file where the socket would be: connecting fails
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    auto discord = client();
    discord->update("a", "b");
    EXPECT_FALSE(discord->isShowing());

    FakeDiscord server(socket(1));
    for (double later : {30.0, 45.0}) {
        seconds = 1000 + later;
        discord->update("a", "b");
        EXPECT_FALSE(discord->isShowing()) << later;
    }
    EXPECT_EQ(server.connections(), 0);
    seconds = 1045.5;
    discord->update("a", "b");
    EXPECT_TRUE(discord->isShowing());
    EXPECT_EQ(server.connections(), 1);
}

// A peer that answers nonsense, a frame too long to take, or nothing at all is left for the next socket.
TEST_F(DiscordPresence, BadPeersAreSkipped) {
    for (auto answer :
         {FakeDiscord::Answer::garbage, FakeDiscord::Answer::oversized, FakeDiscord::Answer::silent}) {
        SCOPED_TRACE(int(answer));
        QFile::remove(socket(0));
        QFile::remove(socket(1));
        FakeDiscord bad(socket(0), answer);
        FakeDiscord good(socket(1));
        auto discord = client();
        discord->update("a", "b");
        EXPECT_TRUE(discord->isShowing());
        ASSERT_TRUE(good.waitFrames(2));
        EXPECT_EQ(bad.frames().size(), 1u); // the handshake only
        QDeadlineTimer deadline(3000);
        while (!bad.clientGone() && !deadline.hasExpired())
            QThread::msleep(5);
        EXPECT_TRUE(bad.clientGone());
    }
}

TEST_F(DiscordPresence, SocketsOfAnotherUserAreRefused) {
    FakeDiscord server(socket(0));
    auto discord = client();
    discord->owner = ::getuid() + 1; // as if the socket belonged to someone else
    discord->update("a", "b");
    EXPECT_FALSE(discord->isShowing());
    EXPECT_TRUE(server.waitConnections(1));
    QThread::msleep(100);
    EXPECT_TRUE(server.frames().empty());
}

// The same with a real other user, when the test may become one.
TEST_F(DiscordPresence, ServerRunByAnotherUserIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
    const QString shared = runtime.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QByteArray path = QFile::encodeName(shared + "/discord-ipc-0");
    const QByteArray ready = frameBytes(1, R"({"evt":"READY"})");
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            char buf[512];
            if (::read(c, buf, sizeof buf) > 0) ::write(c, ready.constData(), size_t(ready.size()));
        }
    }
    ASSERT_GT(child, 0);
    QDeadlineTimer deadline(5000);
    while (!QFileInfo::exists(QFile::decodeName(path)) && !deadline.hasExpired())
        QThread::msleep(5);
    Discord discord("4242", {shared});
    discord.update("a", "b");
    const bool showing = discord.isShowing();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(showing);
}

TEST(DiscordFrame, LittleEndianOpAndLengthThenCompactJson) {
    EXPECT_EQ(Discord::frame(1, {{"a", 1}}), QByteArray("\x01\0\0\0\x07\0\0\0{\"a\":1}", 15));
}

} // namespace
