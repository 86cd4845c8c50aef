#include "services/Voice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Keeps the event loop going until the condition holds (the worker hands lines back through it).
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
        QThread::msleep(5);
    }
    return condition();
}

const QString longLine = QStringLiteral(
    "I have been sitting on this screen for a very long time now, watching you type, and I have some "
    "thoughts about your choice of applications, your posture, and the state of your desktop in general.");

// Records what it was given and reports playing until told otherwise.
struct Log {
    int made = 0;
    int alive = 0;
    QByteArray lastWav;
    bool playing = true;
};
class FakePlayer final : public Sound::Player {
public:
    explicit FakePlayer(Log& log)
        : log_(log) {
        ++log_.alive;
    }
    ~FakePlayer() override { --log_.alive; }
    void setVolume(float) override {}
    void start() override {}
    bool isPlaying() const override { return log_.playing; }

private:
    Log& log_;
};

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Voice::available()) GTEST_SKIP() << "no speech data";
        voice = std::make_unique<Voice>();
        voice->makePlayer = [this](const QByteArray& wav) -> std::unique_ptr<Sound::Player> {
            ++log.made;
            log.lastWav = wav;
            return std::make_unique<FakePlayer>(log);
        };
    }
    Log log;
    std::unique_ptr<Voice> voice;
};

TEST(VoiceSynth, ShortLineGivesSixteenBitSamples) {
    if (!Voice::available()) GTEST_SKIP() << "no speech data";
    const auto pcm = Voice::synthesize(QStringLiteral("Hello there."));
    ASSERT_TRUE(pcm);
    EXPECT_GT(pcm->sampleRate, 0);
    ASSERT_GT(pcm->samples.size(), 1000);
    EXPECT_EQ(pcm->samples.size() % 2, 0);
    const auto* s = reinterpret_cast<const qint16*>(pcm->samples.constData());
    bool sound = false;
    for (qsizetype i = 0; i < pcm->samples.size() / 2 && !sound; ++i)
        sound = s[i] != 0;
    EXPECT_TRUE(sound);

    const QByteArray wav = Voice::wav(*pcm);
    EXPECT_EQ(wav.size(), 44 + pcm->samples.size());
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1u); // mono
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(pcm->sampleRate));
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16u); // bits
    EXPECT_EQ(qFromLittleEndian<qint16>(wav.constData() + 44), s[0]);
}

TEST(VoiceSynth, BlankOrCancelledLinesGiveNothing) {
    EXPECT_FALSE(Voice::synthesize(QString()));
    EXPECT_FALSE(Voice::synthesize(QStringLiteral("   ")));
    if (!Voice::available()) GTEST_SKIP() << "no speech data";
    EXPECT_FALSE(Voice::synthesize(longLine, [] { return true; }));
}

TEST_F(VoiceTest, SpeaksThroughThePlayerAndStopsAtOnce) {
    EXPECT_FALSE(voice->isSpeaking());
    voice->stop(); // nothing to stop
    voice->speak(QStringLiteral("Hello there."));
    EXPECT_TRUE(voice->isSpeaking());
    ASSERT_TRUE(waitUntil([&] { return log.made == 1; }));
    EXPECT_EQ(log.lastWav.left(4), "RIFF");
    EXPECT_GT(log.lastWav.size(), 44 + 1000);
    EXPECT_TRUE(voice->isSpeaking());

    voice->stop();
    EXPECT_FALSE(voice->isSpeaking());
    EXPECT_EQ(log.alive, 0);
    voice->stop();
    EXPECT_FALSE(voice->isSpeaking());
}

TEST_F(VoiceTest, PlayedOutLineIsNoLongerSpeaking) {
    voice->speak(QStringLiteral("Done."));
    ASSERT_TRUE(waitUntil([&] { return log.made == 1; }));
    log.playing = false;
    EXPECT_FALSE(voice->isSpeaking());
}

TEST_F(VoiceTest, StoppedOrReplacedLinesAreNeverPlayed) {
    voice->speak(longLine);
    voice->stop();
    voice->speak(longLine);
    voice->speak(QStringLiteral("Hi."));
    // Lines are handed back in order, so anything stale would have arrived before this one.
    ASSERT_TRUE(waitUntil([&] { return log.made >= 1; }));
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.alive, 1);
    const auto hi = Voice::synthesize(QStringLiteral("Hi."));
    ASSERT_TRUE(hi);
    // The short line, give or take a few samples, and nothing of the long one.
    EXPECT_LT(log.lastWav.size(), 2 * Voice::wav(*hi).size());
}

TEST_F(VoiceTest, GoingAwayMidLineIsSafe) {
    voice->speak(longLine);
    voice.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.made, 0);
}

} // namespace
