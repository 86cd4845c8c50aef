#pragma once

#include <QByteArray>
#include <cstdint>

// 16-bit mono PCM WAV files: the sound effects and the spoken lines.
namespace Wav {

// A whole WAV file of `count` signed 16-bit samples at `sampleRate`.
QByteArray mono16(const std::int16_t* samples, std::size_t count, int sampleRate);

} // namespace Wav
