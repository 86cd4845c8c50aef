#pragma once

#include <QString>

// The developer picture of every posed body and every prop sprite, for checking the art.
namespace PixelSheet {
// Renders the sheet offscreen and writes it as PNG to `path`. Reports nothing; a failed write is ignored.
void write(const QString& path);
// Every piece of clothing worn by the pet on his rig, captioned, written as PNG to `path`.
void writeWardrobe(const QString& path);
} // namespace PixelSheet
