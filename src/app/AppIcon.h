#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <vector>

// The application icon: him standing on a floor in a dark rounded tile, 1024 x 1024 pixels, transparent
// outside the tile.
namespace AppIcon {
QImage draw();
// Writes draw() as PNG to `path`; false when the file cannot be written.
bool write(const QString& path);

// draw() scaled smoothly to `pixels` x `pixels`.
QImage scaled(int pixels);
// The sizes installed in the icon theme (hicolor), in pixels.
const std::vector<int>& themeSizes();
// The sizes his windows carry for the taskbar and the window switcher, in pixels.
const std::vector<int>& windowSizes();
// The window icon: scaled() at every windowSizes() entry.
QIcon icon();
} // namespace AppIcon
