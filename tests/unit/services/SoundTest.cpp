#include "services/Sound.h"
#include "services/Defaults.h"
#include "support/RunPemmet.h"

#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QStringList recipeNames = {"jump", "thud",     "boing",   "pop",    "blip",   "bazblip", "kick",
                                 "coin", "buy",      "break",   "boom",   "cannon", "portal",  "bang",
                                 "hurt", "crunch",   "fanfare", "record", "quack",  "caw",     "meow",
                                 "hiss", "firework", "knock",   "door"};
const QStringList noisy = {"break", "boom", "cannon", "bang", "crunch", "hiss", "firework", "door"};

quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

std::vector<qint16> samplesOf(const QByteArray& wav) {
    std::vector<qint16> s;
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        s.push_back(qFromLittleEndian<qint16>(wav.constData() + at));
    return s;
}

// The fixed 44-byte header of a mono 16-bit 22050 Hz file holding `samples` samples.
void expectHeader(const QByteArray& wav, quint32 samples) {
    ASSERT_EQ(wav.size(), qsizetype(44 + 2 * samples));
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 36 + 2 * samples);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);
    EXPECT_EQ(u16(wav, 22), 1u);
    EXPECT_EQ(u32(wav, 24), 22050u);
    EXPECT_EQ(u32(wav, 28), 44100u);
    EXPECT_EQ(u16(wav, 32), 2u);
    EXPECT_EQ(u16(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 2 * samples);
}

TEST(SoundRender, TableNamesAndUnknownNames) {
    EXPECT_EQ(Sound::names(), recipeNames);
    EXPECT_TRUE(Sound::render("nope").isEmpty());
    EXPECT_TRUE(Sound::render("").isEmpty());
    EXPECT_TRUE(Sound::render("Jump").isEmpty());
}

TEST(SoundRender, SampleCountsTruncateAndAddUp) {
    struct Case {
        const char* name;
        quint32 samples;
    };
    // Each note's count is seconds x 22050 truncated: 0.07 s is 1543, 0.05 s is 1102, 0.45 s is 9922.
    const Case cases[] = {
        {"jump", 2646},                         // 0.12 s
        {"buy", 1543 + 1543 + 2646},            // 0.07 + 0.07 + 0.12 s
        {"pop", 1102 + 1102},                   // 0.05 + 0.05 s
        {"boom", 2646 + 9922},                  // noise 0.12 s, then 0.45 s
        {"crunch", 2205 + 6615 + 6615},         // the longest
        {"knock", 1543},                        // 0.07 s
        {"hiss", 7717},                         // 0.35 s
        {"fanfare", 1984 + 1984 + 1984 + 5512}, // 0.09 x 3 + 0.25 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectHeader(Sound::render(c.name), c.samples);
    }
}

TEST(SoundRender, EnvelopeAndWaveAtChosenSamples) {
    // "jump": square 300 -> 620 Hz over n = 2646 samples at 0.5.
    // Sample 1: the phase has advanced twice (about 0.027 cycles), so the square is +0.5; the attack is
    // 1/88.2, the decay (1 - 1/2646)^1.4 = 0.99947: 0.99947 x 0.011338 x 0.5 x 0.5 x 32000 = 90.65 -> 90.
    // The phase after sample 35 is (36 x 300 + 320 x 630/2646) / 22050 = 0.4933 (still the high half);
    // after sample 36 it is (37 x 300 + 320 x 666/2646) / 22050 = 0.5070 (the low half).
    const auto jump = samplesOf(Sound::render("jump"));
    ASSERT_EQ(jump.size(), 2646u);
    EXPECT_EQ(jump[0], 0);
    EXPECT_EQ(jump[1], 90);
    EXPECT_EQ(jump[2], 181);
    EXPECT_GT(jump[35], 0);
    EXPECT_EQ(jump[36], -3203);
    // Attack over at 88.2 samples; past it only the decay shapes the square.
    EXPECT_EQ(jump[89], 7625);
    EXPECT_EQ(jump[100], 7579);

    // "thud": a sine sweep at 0.9; a sine's first sample is sin(2 pi x 140/22050) x 0 = 0.
    const auto thud = samplesOf(Sound::render("thud"));
    ASSERT_EQ(thud.size(), 3528u);
    EXPECT_EQ(thud[0], 0);
    EXPECT_EQ(thud[1], 26);
    EXPECT_EQ(thud[10], 1380);
    EXPECT_EQ(thud[200], 26535);

    // "boing": two triangle notes; the second starts afresh (phase 0, silent first sample) at 4410.
    const auto boing = samplesOf(Sound::render("boing"));
    ASSERT_EQ(boing.size(), 4410u + 2205u);
    EXPECT_EQ(boing[1], 237);
    EXPECT_EQ(boing[50], -8537);
    EXPECT_EQ(boing[4410], 0);
    EXPECT_EQ(boing[4411], 147);
    EXPECT_EQ(boing[4710], 11390);
}

TEST(SoundRender, EveryNoteStartsSilentAndStaysWithinItsPeak) {
    struct Case {
        const char* name;
        std::vector<size_t> noteStarts;
        int peak; // 32000 x volume, halved for squares
    };
    const Case cases[] = {
        {"jump", {0}, 8000},
        {"hurt", {0}, 7200},
        {"buy", {0, 1543, 3086}, 5600},
        {"thud", {0}, 28800},
        {"knock", {0}, 32000},
        {"meow", {0, 3307}, 16000},
        {"crunch", {0, 2205, 2205 + 6615}, 25600}, // its noise note is the loudest part
        {"door", {0, 882}, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = samplesOf(Sound::render(c.name));
        for (size_t start : c.noteStarts) {
            ASSERT_LT(start, s.size());
            EXPECT_EQ(s[start], 0) << "note at " << start;
        }
        const int loudest = std::abs(int(*std::max_element(
            s.begin(), s.end(), [](qint16 a, qint16 b) { return std::abs(int(a)) < std::abs(int(b)); })));
        EXPECT_LE(loudest, c.peak);
        EXPECT_GT(loudest, c.peak / 4);
    }
}

TEST(SoundRender, TonesRepeatExactlyAndNoiseDoesNot) {
    for (const QString& name : recipeNames) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray first = Sound::render(name);
        ASSERT_GT(first.size(), 44);
        EXPECT_EQ(u32(first, 40), quint32(first.size() - 44));
        if (noisy.contains(name)) {
            EXPECT_NE(Sound::render(name), first);
        } else {
            EXPECT_EQ(Sound::render(name), first);
        }
    }
}

TEST(SoundRender, NoiseSpreadsOverTheWholeRange) {
    // "hiss" is noise alone at 0.45: past the attack both signs appear, and nothing passes 32000 x 0.45.
    const auto s = samplesOf(Sound::render("hiss"));
    ASSERT_EQ(s.size(), 7717u);
    EXPECT_EQ(s[0], 0);
    EXPECT_LE(*std::max_element(s.begin(), s.end()), 14400);
    EXPECT_GE(*std::min_element(s.begin(), s.end()), -14400);
    EXPECT_GT(*std::max_element(s.begin(), s.begin() + 500), 7000);
    EXPECT_LT(*std::min_element(s.begin(), s.begin() + 500), -7000);
}

// A player that sounds until the test says it has finished.
struct FakePlayer : Sound::Player {
    struct Log {
        std::vector<QByteArray> made;
        std::vector<float> volumes;
        std::vector<std::shared_ptr<bool>> sounding;
    };
    explicit FakePlayer(std::shared_ptr<Log> log)
        : log(std::move(log)) {}
    void setVolume(float v) override { volume = v; }
    void start() override {
        log->volumes.push_back(volume);
        log->sounding.push_back(sounding);
        *sounding = true;
    }
    bool isPlaying() const override { return *sounding; }

    std::shared_ptr<Log> log;
    float volume = -1;
    std::shared_ptr<bool> sounding = std::make_shared<bool>(false);
};

class SoundPlay : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<Defaults>(dir.path() + "/defaults.json");
        sound = std::make_unique<Sound>(*settings);
        sound->makePlayer = [log = log, this](const QByteArray& wav) -> std::unique_ptr<Sound::Player> {
            log->made.push_back(wav);
            if (refuse) return nullptr;
            return std::make_unique<FakePlayer>(log);
        };
        Sound::onPlay = [this](const QString& name) { heard << name; };
    }
    void TearDown() override { Sound::onPlay = nullptr; }
    void finish(size_t i) { *log->sounding.at(i) = false; }

    QTemporaryDir dir;
    std::unique_ptr<Defaults> settings;
    std::unique_ptr<Sound> sound;
    std::shared_ptr<FakePlayer::Log> log = std::make_shared<FakePlayer::Log>();
    QStringList heard;
    bool refuse = false;
};

TEST_F(SoundPlay, PlaysCachedBytesAtHalfTheVolume) {
    sound->volume = 0.8;
    sound->play("hiss");
    sound->volume = 0.3; // applies to later players only
    sound->play("hiss");
    ASSERT_EQ(log->made.size(), 2u);
    // Noise renders differently every time, so equal bytes prove the second play used the cache.
    EXPECT_EQ(log->made[0], log->made[1]);
    EXPECT_EQ(sound->rendered().size(), 1);
    EXPECT_EQ(sound->rendered().value("hiss"), log->made[0]);
    EXPECT_EQ(log->volumes, (std::vector<float>{float(0.8 * 0.5), float(0.3 * 0.5)}));
    EXPECT_EQ(sound->playingCount(), 2);
    EXPECT_EQ(heard, (QStringList{"hiss", "hiss"}));
}

TEST_F(SoundPlay, SixSoundAtOnceAndTheSeventhIsDropped) {
    for (int i = 0; i < 6; ++i)
        sound->play("blip");
    EXPECT_EQ(sound->playingCount(), 6);
    sound->play("coin"); // dropped before rendering: not even cached
    EXPECT_EQ(sound->playingCount(), 6);
    EXPECT_EQ(log->made.size(), 6u);
    EXPECT_FALSE(sound->rendered().contains("coin"));

    finish(2);
    finish(4);
    sound->play("coin"); // the finished two are pruned, then it plays
    EXPECT_EQ(sound->playingCount(), 5);
    EXPECT_EQ(log->made.size(), 7u);
    EXPECT_EQ(heard.size(), 8);
}

TEST_F(SoundPlay, OffOnlyTellsTheHook) {
    sound->play("pop");
    finish(0);
    sound->enabled = false;
    sound->play("pop");
    sound->play("jump");
    EXPECT_EQ(heard, (QStringList{"pop", "pop", "jump"}));
    EXPECT_EQ(log->made.size(), 1u);
    EXPECT_EQ(sound->playingCount(), 1); // the finished player is not even pruned
    EXPECT_FALSE(sound->rendered().contains("jump"));
}

TEST_F(SoundPlay, UnknownNamesAndUnplayableBytes) {
    sound->play("moo");
    EXPECT_EQ(heard, QStringList{"moo"});
    EXPECT_TRUE(log->made.empty());
    EXPECT_TRUE(sound->rendered().isEmpty());

    refuse = true;
    sound->play("caw");
    EXPECT_EQ(log->made.size(), 1u);
    EXPECT_EQ(sound->playingCount(), 0);
    EXPECT_TRUE(sound->rendered().contains("caw")); // the bytes stay cached
}

TEST_F(SoundPlay, WorksWithoutAHook) {
    Sound::onPlay = nullptr;
    sound->play("kick");
    EXPECT_EQ(sound->playingCount(), 1);
}

TEST(SoundPlayer, RefusesBytesThatAreNotPcmWav) {
    EXPECT_FALSE(Sound::systemPlayer(QByteArray()));
    EXPECT_FALSE(Sound::systemPlayer(QByteArray("RIFF\x10\0\0\0WAVEjunk", 16)));
    QByteArray wav = Sound::render("jump");
    EXPECT_FALSE(Sound::systemPlayer(wav.left(30))); // cut inside the format chunk
    QByteArray eightBit = wav;
    eightBit[34] = 8;
    EXPECT_FALSE(Sound::systemPlayer(eightBit));
}

TEST(SoundPlayer, RealOutputNeverFailsEvenWithoutADevice) {
    // Headless machines have no output device: the request is simply silent.
    QTemporaryDir dir;
    Defaults settings(dir.path() + "/defaults.json");
    Sound sound(settings);
    sound.volume = 0; // quiet where a device does exist
    sound.play("blip");
    sound.play("blip");
    EXPECT_LE(sound.playingCount(), 2);
    EXPECT_TRUE(sound.rendered().contains("blip"));
}

TEST(SoundSettings, ReadOnceWithFallbacksForAbsentOrOtherTypes) {
    struct Case {
        QJsonValue sounds;
        QJsonValue volume;
        bool enabled;
        double level;
    };
    const Case cases[] = {
        {QJsonValue::Undefined, QJsonValue::Undefined, true, 0.6},
        {false, 0.25, false, 0.25},
        {true, 1, true, 1.0},
        {0, QStringLiteral("0.3"), true, 0.6},
        {QStringLiteral("false"), true, true, 0.6},
        {QJsonValue::Null, QJsonValue::Null, true, 0.6},
        {false, 0, false, 0.0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        Defaults settings(dir.path() + "/defaults.json");
        settings.set("sounds", c.sounds);
        settings.set("volume", c.volume);
        Sound sound(settings);
        EXPECT_EQ(sound.enabled, c.enabled) << c.sounds.toVariant().toString().toStdString();
        EXPECT_DOUBLE_EQ(sound.volume, c.level) << c.volume.toVariant().toString().toStdString();

        // Later changes to the settings are not read again.
        settings.set("sounds", !c.enabled);
        settings.set("volume", 0.9);
        EXPECT_EQ(sound.enabled, c.enabled);
        EXPECT_DOUBLE_EQ(sound.volume, c.level);
    }
}

// The built program without a display.
testprogram::Outcome runPemmet(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return testprogram::runPemmet(args, env);
}

TEST(SoundExport, WritesEveryRecipeAsAWavFile) {
    QTemporaryDir tmp;
    QFile stale(tmp.path() + "/jump.wav"); // an existing file is replaced whole
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(100000, 'x'));
    stale.close();

    const testprogram::Outcome run =
        runPemmet({"--export-sounds", tmp.path(), "--pixels", tmp.path() + "/sheet.png"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, QByteArray());

    QStringList expected;
    for (const QString& name : recipeNames)
        expected << name + ".wav";
    expected.sort();
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files, QDir::Name), expected);

    for (const QString& name : recipeNames) {
        SCOPED_TRACE(name.toStdString());
        QFile f(tmp.path() + "/" + name + ".wav");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray wav = f.readAll();
        ASSERT_GT(wav.size(), 44);
        expectHeader(wav, quint32(wav.size() - 44) / 2);
        if (!noisy.contains(name)) {
            EXPECT_EQ(wav, Sound::render(name));
        }
    }
}

TEST(SoundExport, MissingFolderWritesNothingAndStillSucceeds) {
    QTemporaryDir tmp;
    const testprogram::Outcome run = runPemmet({"--export-sounds", tmp.path() + "/absent"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
