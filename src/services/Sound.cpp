#include "services/Sound.h"

#include "services/AudioModule.h"
#include "services/Settings.h"
#include "services/Wav.h"

#include "services/Defaults.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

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
    const AudioModule* audio = AudioModule::shared();
    return audio ? audio->player(wav) : nullptr;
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
        cached = rendered_.insert(name, bytes);
    }

    std::unique_ptr<Player> player = makePlayer ? makePlayer(*cached) : nullptr;
    if (!player) return;
    player->setVolume(float(volume * 0.5));
    player->start();
    playing_.push_back(std::move(player));
}
