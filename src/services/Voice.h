#pragma once

#include "services/Sound.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Reads lines aloud in a British English voice. Speech is synthesized on a worker thread into memory
// and played through the default audio output, so a long line never holds up the main thread. Without
// the speech data or without an output device it is silent; nothing fails. Main thread only, except
// synthesize() and available(), which may run anywhere.
class Voice : public QObject {
public:
    // 16-bit signed mono samples in machine order.
    struct Pcm {
        QByteArray samples;
        int sampleRate = 0;
    };

    // The process-wide voice, made on first use and kept until exit.
    static Voice& shared();

    // True when the speech engine starts and has a British English voice.
    static bool available();
    // Synthesizes `text` at once on the calling thread; nothing when the engine is not available, the
    // text is blank, or `cancelled` answers true along the way. Calls from several threads take turns.
    static std::optional<Pcm> synthesize(const QString& text, const std::function<bool()>& cancelled = {});
    // A complete PCM WAV file of the samples.
    static QByteArray wav(const Pcm& pcm);

    Voice();
    ~Voice() override;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Stops whatever is being said and starts saying `text`.
    void speak(const QString& text);
    // Silences the voice at once and drops any line still being synthesized. Safe at any time.
    void stop();
    // True from speak() until the line has been played out or stopped.
    bool isSpeaking() const;

    // Playback gain, 0 to 1.
    double volume = 1.0;
    // Makes the player of each line; the system audio output unless replaced.
    Sound::PlayerMaker makePlayer;

private:
    struct Job {
        QString text;
        quint64 generation;
    };
    void work();
    void finished(quint64 generation, std::optional<Pcm> pcm);

    std::unique_ptr<Sound::Player> player_;
    bool synthesizing_ = false;
    // Bumped by every speak() and stop(); work for an older number is dropped.
    std::atomic<quint64> generation_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> pending_; // only the newest line waits; older ones are stale anyway
    bool quitting_ = false;
    std::thread worker_;
};
