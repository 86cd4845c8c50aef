#pragma once

#include <QChar>
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <map>

// The five-row bitmap font of the hand-drawn surfaces. Text is drawn in capitals. A letter without a
// glyph of its own is drawn as its letter without marks (Ü as U), else with GNU Unifont's pixel glyph
// shrunk to the font's five rows (李, Ж, Arabic in its joined forms, right-to-left runs turned round);
// only a blank, or a character neither has, is a three-column gap. Coordinates are y-down, as
// QPainter's.
namespace PixelFont {

// Each glyph is five rows of w cells, top row first, '#' lit.
const std::map<QChar, QString>& glyphs();

// Width in points of the text at `scale` points per cell: glyph widths plus one column between each.
double width(const QString& text, double scale);
// Draws the text with its top-left corner at (x, y).
void draw(QPainter& painter, const QString& text, double x, double y, double scale, const QColor& colour);
// Draws the text centred horizontally in `rect` (snapped to whole points), its top at y.
void centred(QPainter& painter, const QString& text, const QRectF& rect, double y, double scale,
             const QColor& colour);

} // namespace PixelFont
