#pragma once

#include "services/Sound.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Sound output and speech synthesis live in a module of their own (the multimedia and speech libraries
// with everything they pull in), loaded on first use: a pet that never makes a sound never maps them.
struct AudioModule {
    // A player of 16-bit PCM WAV bytes on the default output; nothing for other bytes or without an
    // output device. Main thread.
    std::unique_ptr<Sound::Player> (*player)(const QByteArray& wav);
    // The speech engine's sample rate once started with a British English voice, 0 without one.
    // Speech calls are not thread-safe: the caller takes turns.
    int (*speechRate)();
    // Synthesizes UTF-8 text into `samples` (16-bit mono at speechRate()); false when it failed or
    // `cancelled` answered true along the way.
    bool (*synthesize)(const QByteArray& utf8, const std::function<bool()>& cancelled,
                       std::vector<short>& samples);

    // The module, loaded on the first call; nothing (logged once) when it cannot be found or loaded.
    static const AudioModule* shared();
    // The folders looked in, in order, for a program in `programDir`.
    static QStringList places(const QString& programDir);
};

// The module's one entry point.
extern "C" const AudioModule* pemmet_audio_module();
