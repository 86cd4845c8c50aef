#include "services/Voice.h"

#include "services/AudioModule.h"
#include "services/Wav.h"

#include <QMetaObject>
#include <vector>

namespace {

// The engine keeps global state: one caller at a time, from whichever thread.
std::mutex& engineMutex() {
    static std::mutex m;
    return m;
}

// Under engineMutex: the speech engine's sample rate, 0 when the engine, its voice or the module is
// missing.
int engineRate() {
    const AudioModule* audio = AudioModule::shared();
    return audio ? audio->speechRate() : 0;
}

} // namespace

bool Voice::available() {
    std::lock_guard lock(engineMutex());
    return engineRate() > 0;
}

std::optional<Voice::Pcm> Voice::synthesize(const QString& text, const std::function<bool()>& cancelled) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const QByteArray utf8 = text.toUtf8();

    std::lock_guard lock(engineMutex());
    const int rate = engineRate();
    if (rate <= 0) return std::nullopt;
    std::vector<short> samples;
    if (!AudioModule::shared()->synthesize(utf8, cancelled, samples) || samples.empty()) return std::nullopt;

    Pcm pcm;
    pcm.sampleRate = rate;
    pcm.samples =
        QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(short)));
    return pcm;
}

QByteArray Voice::wav(const Pcm& pcm) {
    return Wav::mono16(reinterpret_cast<const std::int16_t*>(pcm.samples.constData()),
                       std::size_t(pcm.samples.size() / 2), pcm.sampleRate);
}

Voice& Voice::shared() {
    // Kept until exit: a line may still be playing when statics are torn down.
    static Voice* instance = new Voice();
    return *instance;
}

Voice::Voice()
    : makePlayer(&Sound::systemPlayer) {}

Voice::~Voice() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        pending_.reset();
    }
    ++generation_;
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void Voice::speak(const QString& text) {
    stop();
    const quint64 generation = generation_.load();
    {
        std::lock_guard lock(mutex_);
        pending_ = Job{text, generation};
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    synthesizing_ = true;
    wake_.notify_one();
}

void Voice::stop() {
    ++generation_;
    synthesizing_ = false;
    {
        std::lock_guard lock(mutex_);
        pending_.reset();
    }
    player_.reset(); // the player's end stops its output
}

bool Voice::isSpeaking() const {
    return synthesizing_ || (player_ && player_->isPlaying());
}

void Voice::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quitting_ || pending_.has_value(); });
            if (quitting_) return;
            job = std::move(*pending_);
            pending_.reset();
        }
        const std::function<bool()> cancelled = [this, g = job.generation] {
            return generation_.load() != g;
        };
        std::optional<Pcm> pcm = synthesize(job.text, cancelled);
        // Queued to this object: dropped by Qt when the voice is gone before the main thread gets to it.
        QMetaObject::invokeMethod(
            this, [this, g = job.generation, pcm = std::move(pcm)]() mutable { finished(g, std::move(pcm)); },
            Qt::QueuedConnection);
    }
}

void Voice::finished(quint64 generation, std::optional<Pcm> pcm) {
    if (generation != generation_.load()) return; // stopped or replaced meanwhile
    synthesizing_ = false;
    if (!pcm || !makePlayer) return;
    player_ = makePlayer(wav(*pcm));
    if (!player_) return;
    player_->setVolume(float(volume));
    player_->start();
}
