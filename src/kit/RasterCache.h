#pragma once

#include "kit/DrawItem.h"

#include <unordered_map>

namespace kit {

// Shapes and labels turned into pixels once and copied from then on. Each node keeps the picture of
// its last look, drawn at the linear part of its transform (scale, rotation, the view's flip); a new
// picture is drawn only when what it shows changes. The item's place moves the copy by whole pixels.
class RasterCache {
public:
    // Sets item.blit and item.blitAt (view pixels) for a shape or label whose drawing lies inside
    // `local` (item space). Leaves them empty when the picture would be too large to keep.
    void prepare(DrawItem& item, const QRectF& local);
    // Forgets nodes that have not been drawn for a while.
    void endFrame();

    static constexpr qint64 largestPicture = 600 * 600; // pixels; larger ones are drawn directly

private:
    struct Entry {
        DrawItem look;
        QTransform linear;
        QImage image;
        QPoint origin; // the picture's top-left relative to the item's place
        quint64 used = 0;
    };
    std::unordered_map<const Node*, Entry> entries_;
    quint64 frame_ = 0;
};

} // namespace kit
