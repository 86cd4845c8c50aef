#include "services/AudioModule.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>
#include <espeak-ng/speak_lib.h>
#include <optional>

// The multimedia and speech half of Sound and Voice, in a module loaded on first use (AudioModule.h).

namespace {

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

// The sample rate once started, 0 when the engine or the voice is missing.
int speechRate() {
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

// Where the synthesis callback puts its samples; set for one synthesis.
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

bool synthesize(const QByteArray& utf8, const std::function<bool()>& cancelled, std::vector<short>& samples) {
    if (speechRate() <= 0) return false;
    Collector gathered;
    gathered.cancelled = &cancelled;
    collector = &gathered;
    espeak_SetSynthCallback(collect);
    const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr);
    collector = nullptr;
    // An abandoned line must leave nothing behind for the next one.
    if (gathered.aborted) espeak_Cancel();
    if (result != EE_OK || gathered.aborted) return false;
    samples = std::move(gathered.samples);
    return true;
}

std::unique_ptr<Sound::Player> player(const QByteArray& wav) {
    auto pcm = readWav(wav);
    if (!pcm) return nullptr;
    // Without a device (no sound server, a headless machine) there is nothing to play on; asking a sink
    // anyway would complain on every request.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return std::make_unique<SystemPlayer>(device, std::move(*pcm));
}

} // namespace

extern "C" Q_DECL_EXPORT const AudioModule* pemmet_audio_module() {
    static const AudioModule module{&player, &speechRate, &synthesize};
    return &module;
}
