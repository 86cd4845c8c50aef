#pragma once

#include <QRectF>
#include <QString>
#include <vector>

// The developer picture of every posed body and every prop sprite, for checking the art.
namespace PixelSheet {
// Renders the sheet offscreen and writes it as PNG to `path`. Reports nothing; a failed write is ignored.
void write(const QString& path);

// The sheet's canvas in points (one point a pixel).
inline constexpr double width = 1000, height = 940;

// Where one prop is drawn: its frame on the sheet (top-left origin, y down) and its whole-number scale.
struct PropCell {
    QString name;
    QRectF frame;
    int scale;
};
// Every prop's cell, in the order of the sheet: rows from just under the bodies downward, each as tall
// as its tallest sprite, at the largest scale up to 5 at which all of them fit on the canvas.
std::vector<PropCell> propCells();
// Every piece of clothing worn by the pet on his rig, captioned, written as PNG to `path`.
void writeWardrobe(const QString& path);
} // namespace PixelSheet
