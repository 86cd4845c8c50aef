#pragma once

#include "gfx/PixelFont.h"

#include <QImage>
#include <QPainter>

// Whether `text` (upper-cased, as the views draw it) is drawn in `image` at (x, y): every pixel the
// pixel font lights there has `colour`.
inline bool showsText(const QImage& image, const QString& text, double x, double y, double scale,
                      const QColor& colour) {
    QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        PixelFont::draw(p, text.toUpper(), x, y, scale, Qt::black);
    }
    int lit = 0;
    for (int py = 0; py < mask.height(); ++py)
        for (int px = 0; px < mask.width(); ++px)
            if (qAlpha(mask.pixel(px, py)) == 255) {
                ++lit;
                if (image.pixel(px, py) != colour.rgb()) return false;
            }
    return lit > 0;
}
