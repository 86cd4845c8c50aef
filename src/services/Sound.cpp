#include "services/Sound.h"

#include "services/Settings.h"
#include "services/Wav.h"

#include "services/Defaults.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

std::function<void(const QString& name)> Sound::onPlay;

namespace {

using Wave = Sound::Wave;
using Note = Sound::Note;

struct Recipe {
    const char* name;
    std::vector<Note> notes;
};

Note tone(Wave wave, double from, double to, double seconds, double volume) {
    return {wave, from, to, seconds, volume};
}
Note steady(Wave wave, double hz, double seconds, double volume) {
    return {wave, hz, hz, seconds, volume};
}
Note noise(double seconds, double volume) {
    return {Wave::noise, 0, 0, seconds, volume};
}

// In the order the export switch writes them.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> table = [] {
        const Wave sq = Wave::square, tri = Wave::triangle, sine = Wave::sine;
        return std::vector<Recipe>{
            {"jump", {tone(sq, 300, 620, 0.12, 0.5)}},
            {"thud", {tone(sine, 140, 50, 0.16, 0.9)}},
            {"boing", {tone(tri, 180, 520, 0.2, 0.7), tone(tri, 520, 380, 0.1, 0.5)}},
            {"pop", {tone(sq, 500, 900, 0.05, 0.5), tone(sq, 700, 1100, 0.05, 0.4)}},
            {"blip", {tone(sq, 660, 700, 0.04, 0.3), tone(sq, 880, 900, 0.04, 0.25)}},
            {"bazblip", {tone(sq, 330, 350, 0.05, 0.3), tone(sq, 440, 450, 0.05, 0.25)}},
            {"kick", {tone(sine, 220, 90, 0.08, 0.8)}},
            {"coin", {steady(sq, 988, 0.06, 0.4), steady(sq, 1319, 0.14, 0.4)}},
            {"buy",
             {steady(sq, 784, 0.07, 0.35), steady(sq, 1047, 0.07, 0.35), steady(sq, 1568, 0.12, 0.35)}},
            {"break", {noise(0.22, 0.7)}},
            {"boom", {noise(0.12, 1.0), tone(sine, 120, 35, 0.45, 1.0)}},
            {"cannon", {tone(sine, 200, 45, 0.3, 1.0), noise(0.1, 0.6)}},
            {"portal", {tone(sine, 300, 1200, 0.18, 0.4), tone(sine, 1200, 500, 0.12, 0.3)}},
            {"bang", {noise(0.07, 0.9), tone(sine, 300, 80, 0.1, 0.6)}},
            {"hurt", {tone(sq, 500, 200, 0.18, 0.45)}},
            {"crunch", {noise(0.1, 0.8), tone(sq, 110, 104, 0.3, 0.5), tone(sq, 98, 92, 0.3, 0.4)}},
            {"fanfare",
             {steady(sq, 523, 0.09, 0.4), steady(sq, 659, 0.09, 0.4), steady(sq, 784, 0.09, 0.4),
              steady(sq, 1047, 0.25, 0.4)}},
            {"record",
             {steady(sq, 659, 0.08, 0.4), steady(sq, 784, 0.08, 0.4), steady(sq, 988, 0.08, 0.4),
              steady(sq, 1319, 0.3, 0.4)}},
            {"quack", {tone(sq, 420, 300, 0.09, 0.5), tone(sq, 380, 260, 0.1, 0.45)}},
            {"caw", {tone(sq, 900, 600, 0.1, 0.4), tone(sq, 850, 550, 0.12, 0.4)}},
            {"meow", {tone(tri, 600, 900, 0.15, 0.5), tone(tri, 900, 500, 0.25, 0.5)}},
            {"hiss", {noise(0.35, 0.45)}},
            {"firework", {tone(sine, 400, 1400, 0.25, 0.3), noise(0.3, 0.6)}},
            {"knock", {tone(sine, 190, 110, 0.07, 1.0)}},
            {"door", {noise(0.04, 0.3), tone(tri, 160, 240, 0.14, 0.5)}},
        };
    }();
    return table;
}

const Recipe* findRecipe(const QString& name) {
    for (const Recipe& r : recipes())
        if (name == QLatin1String(r.name)) return &r;
    return nullptr;
}

// Uniform over [-1, 1] with both ends reachable: 2^53 + 1 evenly spaced values.
double noiseSample() {
    constexpr quint64 steps = quint64(1) << 53;
    const quint64 k = QRandomGenerator::global()->bounded(steps + 1);
    return double(k) / double(steps / 2) - 1.0;
}

void appendNote(const Note& note, std::vector<std::int16_t>& samples) {
    const int n = int(note.seconds * Sound::sampleRate);
    double p = 0;
    for (int i = 0; i < n; ++i) {
        const double f = note.from + (note.to - note.from) * double(i) / double(n);
        p = p + f / Sound::sampleRate;
        const double q = p - std::floor(p);
        double w = 0;
        switch (note.wave) {
        case Wave::square:
            w = q < 0.5 ? 0.5 : -0.5;
            break;
        case Wave::triangle:
            w = std::abs(4 * q - 2) - 1;
            break;
        case Wave::sine:
            w = std::sin(2 * std::numbers::pi * p);
            break;
        case Wave::noise:
            w = noiseSample();
            break;
        }
        const double a = std::min(double(i) / 88.2, 1.0);
        const double d = std::pow(1 - double(i) / double(n), 1.4);
        const double v = d * a * note.volume * w;
        samples.push_back(std::int16_t(std::clamp(v, -1.0, 1.0) * 32000));
    }
}

QByteArray wavFile(const std::vector<std::int16_t>& samples) {
    return Wav::mono16(samples.data(), samples.size(), Sound::sampleRate);
}

// A PCM WAV file split into its format and its samples; nothing for anything else.
struct PcmWav {
    QAudioFormat format;
    QByteArray samples;
};
std::optional<PcmWav> readWav(const QByteArray& bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (qint64(size) > bytes.size() - body) return std::nullopt;
        if (id == "fmt ") {
            if (size < 16) return std::nullopt;
            const char* f = bytes.constData() + body;
            const quint16 tag = qFromLittleEndian<quint16>(f);
            const quint16 channels = qFromLittleEndian<quint16>(f + 2);
            const quint32 rate = qFromLittleEndian<quint32>(f + 4);
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            if (tag != 1 || channels == 0 || rate == 0 || bits != 16) return std::nullopt;
            QAudioFormat fmt;
            fmt.setSampleRate(int(rate));
            fmt.setChannelCount(channels);
            fmt.setSampleFormat(QAudioFormat::Int16);
            format = fmt;
        } else if (id == "data") {
            if (!format) return std::nullopt;
            return PcmWav{*format, bytes.mid(body, qsizetype(size))};
        }
        at = body + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

// Plays from memory through the default output. The sink is stopped once it has played everything, so a
// finished effect holds no stream open while it waits to be pruned.
class SystemPlayer final : public Sound::Player {
public:
    SystemPlayer(const QAudioDevice& device, PcmWav wav) {
        sink_ = new QAudioSink(device, wav.format);
        auto* buffer = new QBuffer(sink_);
        buffer->setData(wav.samples);
        buffer->open(QIODevice::ReadOnly);
        buffer_ = buffer;
        // The end of the data shows as idle, possibly signalled from the audio thread: handle it here.
        QAudioSink* sink = sink_;
        QObject::connect(sink_, &QAudioSink::stateChanged, sink_, [sink](QAudio::State state) {
            if (state == QAudio::IdleState) sink->stop();
        });
    }
    ~SystemPlayer() override {
        // Deleting a sink can spin the event loop; leave that to the loop itself, never inside play().
        sink_->disconnect();
        sink_->stop();
        sink_->deleteLater();
    }
    void setVolume(float volume) override { sink_->setVolume(volume); }
    void start() override { sink_->start(buffer_); }
    bool isPlaying() const override { return sink_->state() == QAudio::ActiveState; }

private:
    QAudioSink* sink_ = nullptr;
    QIODevice* buffer_ = nullptr;
};

} // namespace

QStringList Sound::names() {
    QStringList all;
    for (const Recipe& r : recipes())
        all << QLatin1String(r.name);
    return all;
}

QByteArray Sound::render(const QString& name) {
    const Recipe* recipe = findRecipe(name);
    if (!recipe) return {};
    std::vector<std::int16_t> samples;
    for (const Note& note : recipe->notes)
        appendNote(note, samples);
    return wavFile(samples);
}

std::unique_ptr<Sound::Player> Sound::systemPlayer(const QByteArray& wav) {
    if (!QCoreApplication::instance()) return nullptr;
    auto pcm = readWav(wav);
    if (!pcm) return nullptr;
    // Without a device (no sound server, a headless machine) there is nothing to play on; asking a sink
    // anyway would complain on every request.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return std::make_unique<SystemPlayer>(device, std::move(*pcm));
}

Sound& Sound::shared() {
    // Kept until exit on purpose: players may still be sounding when statics are torn down.
    static Sound* instance = new Sound(Defaults::shared());
    return *instance;
}

Sound::Sound(const Defaults& settings)
    : enabled(Settings::sounds.value(settings))
    , volume(Settings::volume.value(settings))
    , makePlayer(&Sound::systemPlayer) {}

Sound::~Sound() = default;

void Sound::play(const QString& name) {
    if (onPlay) onPlay(name);
    if (!enabled) return;

    std::erase_if(playing_, [](const std::unique_ptr<Player>& p) { return !p->isPlaying(); });
    if (playing_.size() >= size_t(maxPlaying)) return;

    auto cached = rendered_.constFind(name);
    if (cached == rendered_.constEnd()) {
        QByteArray bytes = render(name);
        if (bytes.isEmpty()) return;
        cached = rendered_.insert(name, std::move(bytes));
    }

    std::unique_ptr<Player> player = makePlayer ? makePlayer(*cached) : nullptr;
    if (!player) return;
    player->setVolume(float(volume * 0.5));
    player->start();
    playing_.push_back(std::move(player));
}
