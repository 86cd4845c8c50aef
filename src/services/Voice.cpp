#include "services/Voice.h"

#include "services/Wav.h"

#include <QMetaObject>
#include <QtEndian>
#include <espeak-ng/speak_lib.h>
#include <vector>

namespace {

// The engine keeps global state: one caller at a time, from whichever thread.
std::mutex& engineMutex() {
    static std::mutex m;
    return m;
}

// Under engineMutex: the sample rate once started, 0 when the engine or the voice is missing.
int engineRate() {
    static int rate = -1;
    if (rate >= 0) return rate;
    rate = 0;
    // Without the "don't exit" option the engine ends the whole process when its data is missing.
    const int started = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (started <= 0) return rate;
    espeak_VOICE wanted{};
    wanted.languages = "en-gb";
    if (espeak_SetVoiceByProperties(&wanted) != EE_OK && espeak_SetVoiceByName("en-gb") != EE_OK) return rate;
    rate = started;
    return rate;
}

// Where the synthesis callback puts its samples; set under engineMutex for one synthesis.
struct Collector {
    std::vector<short> samples;
    const std::function<bool()>* cancelled = nullptr;
    bool aborted = false;
};
Collector* collector = nullptr;

int collect(short* wav, int count, espeak_EVENT*) {
    if (!collector) return 1;
    if (collector->cancelled && *collector->cancelled && (*collector->cancelled)()) {
        collector->aborted = true;
        return 1;
    }
    if (wav && count > 0) collector->samples.insert(collector->samples.end(), wav, wav + count);
    return 0;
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
    Collector gathered;
    gathered.cancelled = &cancelled;
    collector = &gathered;
    espeak_SetSynthCallback(collect);
    const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr);
    collector = nullptr;
    // An abandoned line must leave nothing behind for the next one.
    if (gathered.aborted) espeak_Cancel();
    if (result != EE_OK || gathered.aborted || gathered.samples.empty()) return std::nullopt;

    Pcm pcm;
    pcm.sampleRate = rate;
    pcm.samples = QByteArray(reinterpret_cast<const char*>(gathered.samples.data()),
                             qsizetype(gathered.samples.size() * sizeof(short)));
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
