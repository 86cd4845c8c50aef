#pragma once

#include <QImage>
#include <QString>

// The application icon: him standing on a floor in a dark rounded tile, 1024 x 1024 pixels, transparent
// outside the tile.
namespace AppIcon {
QImage draw();
// Writes draw() as PNG to `path`; false when the file cannot be written.
bool write(const QString& path);
} // namespace AppIcon
