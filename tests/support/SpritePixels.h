#pragma once

// Whether a sprite the scene shows is in a picture of the scene: its opaque texels' colours counted
// where the sprite lands. Nearest filtering keeps the colours exact, turned or not.

#include "kit/Node.h"
#include "kit/SpriteNode.h"
#include "kit/Texture.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QTransform>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace spritepixels {

// A sprite as the scene has it now: where it lands in a picture of `picture` pixels showing the scene
// at one pixel a point from `origin` (its bottom-left corner; the picture's rows run down), the colours
// of its opaque texels and how many pixels they cover.
struct Owed {
    QRect box;
    QSet<QRgb> colours;
    double pixels = 0;
};

// Nothing while the scene does not show it whole: hidden or faded (itself or an ancestor), drawn at less
// than `smallest` pixels a texel, or partly off the picture.
inline std::optional<Owed> owed(const kit::SpriteNode& sprite, QSize picture, QPointF origin = {0, 0},
                                double smallest = 4) {
    for (const kit::Node* n = &sprite; n; n = n->parent())
        if (n->hidden || n->alpha < 1) return std::nullopt;
    if (!sprite.texture || sprite.texture->isEmpty()) return std::nullopt;
    const QTransform t = sprite.sceneTransform();
    const double area = std::abs(t.determinant());
    if (area < smallest) return std::nullopt;
    const QRectF up = t.mapRect(sprite.localRect()).translated(-origin);
    const QRect box =
        QRectF(up.left(), picture.height() - up.bottom(), up.width(), up.height()).toAlignedRect();
    if (!QRect(QPoint(0, 0), picture).contains(box)) return std::nullopt;
    Owed owed{box, {}, 0};
    const QImage& texels = sprite.texture->image();
    int opaque = 0;
    for (int y = 0; y < texels.height(); ++y)
        for (int x = 0; x < texels.width(); ++x)
            if (const QRgb p = texels.pixel(x, y); qAlpha(p) == 255) {
                owed.colours.insert(p);
                ++opaque;
            }
    owed.pixels = opaque * area;
    return owed;
}

// The pixels in the sprite's box that have one of its colours.
inline int shown(const QImage& picture, const Owed& owed) {
    int n = 0;
    for (int y = owed.box.top(); y <= owed.box.bottom(); ++y)
        for (int x = owed.box.left(); x <= owed.box.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            n += qAlpha(p) == 255 && owed.colours.contains(p);
        }
    return n;
}

// The scene shows the sprite whole and the picture holds at least `share` of its texels' pixels where it
// lands.
inline ::testing::AssertionResult drawn(const QImage& picture, const kit::SpriteNode& sprite,
                                        double share = 0.6) {
    const auto o = owed(sprite, picture.size());
    if (!o) return ::testing::AssertionFailure() << "not shown whole by the scene";
    const int n = shown(picture, *o);
    if (n >= share * o->pixels) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << n << " of its " << o->pixels << " pixels at " << o->box.x() << "," << o->box.y();
}

} // namespace spritepixels
