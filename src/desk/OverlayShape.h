#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <functional>

namespace desk {

// The drawn part of an overlay, for shaping its window when no compositor blends translucent pixels.
namespace overlayShape {

// The pixels of `image` whose alpha is not zero, moved by `offset`. Images without alpha are
// converted first (and then wholly drawn).
QRegion opaqueRegion(const QImage& image, QPoint offset = {});

// The drawn pixels inside `dirty`: each of its rectangles is painted by `paint` onto a cleared
// scratch image whose painter is translated so that view pixels land in place.
QRegion drawnIn(const QRegion& dirty, const std::function<void(QPainter&, const QRect&)>& paint);

// The shape after repainting `dirty`: `shape` outside it, `drawn` inside it.
inline QRegion merge(const QRegion& shape, const QRegion& dirty, const QRegion& drawn) {
    return shape.subtracted(dirty).united(drawn & dirty);
}

} // namespace overlayShape

} // namespace desk
