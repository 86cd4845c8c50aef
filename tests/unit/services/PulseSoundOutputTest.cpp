#include "services/PulseSoundOutput.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pulse/introspect.h>

namespace {

using testloop::waitUntil;

// PULSE_SERVER set for the test's life, as the library reads it at each connection.
struct ServerVariable {
    QByteArray previous = qgetenv("PULSE_SERVER");
    explicit ServerVariable(const QString& value) { qputenv("PULSE_SERVER", value.toLocal8Bit()); }
    ~ServerVariable() {
        if (previous.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", previous);
    }
};

// One read, waited for.
std::optional<SinkReading> readOnce(PulseSoundOutput& output) {
    std::optional<std::optional<SinkReading>> got;
    output.read([&](std::optional<SinkReading> r) { got = r; });
    EXPECT_TRUE(waitUntil([&] { return got.has_value(); }, 8000));
    return got.value_or(std::nullopt);
}

TEST(PulseSoundOutput, ASinkReadsAsItsDescriptionAndWhetherItRuns) {
    struct Case {
        const char* description;
        pa_sink_state_t state;
        std::optional<QString> name;
        std::optional<bool> running;
        bool bad;
    };
    const std::string longText(250, 'x');
    const QString longName = QString::fromStdString(longText);
    const std::vector<Case> cases = {
        {"Built-in Audio  Analog\nStereo", PA_SINK_RUNNING, "Built-in Audio Analog Stereo", true, false},
        {"HDMI Audio", PA_SINK_SUSPENDED, "HDMI Audio", false, false},
        {"USB Headset", PA_SINK_IDLE, "USB Headset", false, false},
        {"USB Headset", PA_SINK_INVALID_STATE, "USB Headset", std::nullopt, false},
        {"  ", PA_SINK_RUNNING, std::nullopt, true, true},
        {nullptr, PA_SINK_IDLE, std::nullopt, false, true},
        {longText.c_str(), PA_SINK_IDLE, longName.left(200), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description ? c.description : "(none)");
        pa_sink_info sink{};
        sink.description = c.description;
        sink.state = c.state;
        bool bad = false;
        const SinkReading r = PulseSoundOutput::fromSink(sink, &bad);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.running, c.running);
        EXPECT_EQ(bad, c.bad);
    }
}

// Without a sound server reads find nothing, and a connection is tried again only after a wait that
// doubles at each failure up to four minutes (a clock the test moves, read every 5 s as the sensors do).
TEST(PulseSoundOutput, WithoutAServerConnectionsAreTriedRarely) {
    QTemporaryDir dir;
    ServerVariable server("unix:" + dir.filePath("no-server"));
    qint64 nowMs = 0;
    PulseSoundOutput output;
    output.nowMs = [&] { return nowMs; };
    std::vector<int> triedAtS;
    for (int s = 0; s < 960; s += 5) {
        nowMs = qint64(s) * 1000;
        const int before = output.tried();
        EXPECT_FALSE(readOnce(output)) << s;
        ASSERT_TRUE(waitUntil([&] { return !output.connected(); }, 10000)) << s;
        if (output.tried() > before) triedAtS.push_back(s);
    }
    EXPECT_EQ(triedAtS, (std::vector<int>{0, 15, 45, 105, 225, 465, 705, 945}));
    EXPECT_EQ(output.asked(), 0);
}

// Reads the default output of a real PulseAudio server of the test's own (null sinks): silent and then
// playing; an unchanged output is not asked for again; changes made with the server's own client reach
// the next read once their events came; nothing once the server is gone, and the server is found again
// when it is back.
TEST(PulseSoundOutput, RealSoundServer) {
    const QString daemonProgram = QStandardPaths::findExecutable("pulseaudio");
    const QString player = QStandardPaths::findExecutable("pacat");
    const QString client = QStandardPaths::findExecutable("pactl");
    ASSERT_FALSE(daemonProgram.isEmpty() || player.isEmpty() || client.isEmpty())
        << "needs pulseaudio, pacat and pactl (packages pulseaudio, pulseaudio-utils)";
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("HOME", dir.path());
    const QString socket = dir.filePath("pulse/native");
    env.insert("PULSE_SERVER", "unix:" + socket);
    const auto startDaemon = [&](QProcess& daemon) {
        daemon.setProcessEnvironment(env);
        daemon.start(daemonProgram, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--log-target=stderr", "-L",
                                     "module-null-sink sink_name=speakers "
                                     "sink_properties='device.description=\"Test Speakers\"'",
                                     "-L", "module-native-protocol-unix"});
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 10000))
            << daemon.readAllStandardError().toStdString();
    };
    QProcess daemon;
    startDaemon(daemon);
    ServerVariable server("unix:" + socket);

    PulseSoundOutput output;
    output.firstRetryMs = 300;
    auto silent = readOnce(output);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->name, "Test Speakers");
    EXPECT_EQ(silent->running, false);
    EXPECT_TRUE(output.following());
    const int asked = output.asked();
    EXPECT_EQ(asked, 1);
    for (int i = 0; i < 3; ++i) {
        const auto kept = readOnce(output);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->name, "Test Speakers");
    }
    EXPECT_EQ(output.asked(), asked) << "no event: the kept reading stands";

    const auto change = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(client, args);
        ASSERT_TRUE(p.waitForFinished(5000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    };
    const auto nameRead = [&] {
        const auto r = readOnce(output);
        return r && r->name ? *r->name : QString();
    };
    change({"set-sink-mute", "speakers", "1"});
    EXPECT_TRUE(waitUntil(
        [&] {
            readOnce(output);
            return output.asked() > asked;
        },
        10000))
        << "a sink's event makes the next read ask";
    change(
        {"load-module", "module-null-sink", "sink_name=phones", "sink_properties=device.description=Phones"});
    change({"set-default-sink", "phones"});
    EXPECT_TRUE(waitUntil([&] { return nameRead() == "Phones"; }, 10000));
    change({"set-default-sink", "speakers"});
    EXPECT_TRUE(waitUntil([&] { return nameRead() == "Test Speakers"; }, 10000));

    QProcess play;
    play.setProcessEnvironment(env);
    play.start(player, {"/dev/zero"});
    ASSERT_TRUE(play.waitForStarted());
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto r = readOnce(output);
            return r && r->running == true;
        },
        10000));
    play.kill();
    play.waitForFinished();
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto r = readOnce(output);
            return r && r->running == false;
        },
        10000));
    EXPECT_EQ(output.tried(), 1) << "one connection all along";

    daemon.terminate();
    daemon.waitForFinished(5000);
    ASSERT_TRUE(waitUntil([&] { return !output.connected(); }, 10000));
    EXPECT_FALSE(readOnce(output));
    EXPECT_FALSE(output.connected()) << "not tried again before its wait";

    QProcess again;
    startDaemon(again);
    EXPECT_TRUE(waitUntil([&] { return nameRead() == "Test Speakers"; }, 10000))
        << "found once the wait is over";
    EXPECT_EQ(output.tried(), 2);
    again.terminate();
    again.waitForFinished(5000);
}

} // namespace
