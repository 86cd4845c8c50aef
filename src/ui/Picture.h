#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class SpriteBook;

// Sprite-sheet pictures in the hand-drawn views: the largest whole scale that fits (at least 1, so a
// big picture overflows), centred across the rectangle and standing on its bottom edge, hard pixels.
namespace Picture {

// The drawn rectangle of `name` for `rect`.
QRectF place(const QString& name, const QRectF& rect);
QRectF place(const QString& name, const QRectF& rect, SpriteBook& book);
// Draws it, at 0.35 opacity when `dim`.
void draw(QPainter& painter, const QString& name, const QRectF& rect, bool dim);

} // namespace Picture
