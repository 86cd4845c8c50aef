#pragma once

#include <QString>
#include <array>
#include <optional>

// Pixel glyphs from GNU Unifont (Debian package "unifont"), read from the system's copy at run time:
// the hex file, looked up by code point without loading it whole. They stand in for the letters the
// pixel font does not draw.
namespace Unifont {

struct Glyph {
    int width = 0;                  // 8 or 16 columns
    std::array<quint16, 16> rows{}; // top row first; bit 15 - x is column x
    bool lit(int x, int y) const { return rows[size_t(y)] & (0x8000u >> x); }
};

// The installed hex file.
QString path();
// The glyph of a code point of the basic plane; nothing without the file or a glyph.
std::optional<Glyph> glyph(char32_t code);

} // namespace Unifont
