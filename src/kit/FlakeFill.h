#pragma once

#include "kit/FlakesNode.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>
#include <functional>
#include <vector>

namespace kit {

// A FlakesNode's squares placed in view pixels: what the renderer compares from one list to the next
// and fills. Under a transform that neither rotates nor shears, each square covers the whole pixels a
// painter's fill of its rectangle covers, and is filled here row by row into a 32-bit premultiplied
// picture, blended as the painter blends a fill at that opacity.
class FlakeFill {
public:
    struct Square {
        quint64 id;
        QRect pixels;  // view pixels; under a rotating transform, all pixels it may touch
        double alpha;  // inherited alpha times the square's own
        QRectF local;  // node coordinates
        quint32 shade; // the premultiplied pixel a painter's fill at that alpha blends
    };

    // `transform` maps the node's coordinates to view pixels; `alpha` is the node's inherited alpha.
    // Squares outside `view` or without alpha are left out.
    FlakeFill(const FlakesNode& node, const QTransform& transform, double alpha, const QRect& view);

    const std::vector<Square>& squares() const { return squares_; }
    // The pixels of all squares together.
    QRect bounds() const { return bounds_; }
    // The box of the squares' pixels inside `area`; empty when none of them is there.
    QRect boxIn(const QRect& area) const;
    // The squares are axis-aligned whole pixels, as draw() fills them.
    bool exact() const { return exact_; }

    // Each square's pixels that differ from `before` to `after` (either may be null: no squares), told
    // as the square's old and new place (an empty rectangle where it has none).
    static void changes(const FlakeFill* before, const FlakeFill* after,
                        const std::function<void(const QRect& from, const QRect& to)>& changed);

    // Fills the squares inside `clip` on `target` in the node's colour, as a painter's fills would; the
    // target's top-left pixel is the view's pixel `origin`. False (nothing drawn) when the picture is not
    // 32-bit premultiplied or the squares are not exact.
    bool draw(QImage& target, const QRect& clip, QPoint origin = {}) const;
    // The same through a painter whose world transform maps view pixels to the device (`base`); only
    // inside `clip` when it is not null. Sets the painter's opacity, transform and clip as it needs and
    // puts them back; blends as the painter is set to.
    void paint(QPainter& painter, const QTransform& base, const QTransform& transform, QColor colour,
               const QRect& clip) const;

private:
    std::vector<Square> squares_;
    QRect bounds_;
    bool exact_ = true;
    bool ascending_ = true; // ids ascending, so that two lists can be compared square by square
    // The squares meeting each band of rows from bounds_.top(): indices, in bandStart_ ranges.
    static constexpr int bandHeight = 32;
    std::vector<int> bandStart_, bandSquares_;
    // The squares that may meet `clip`, in draw order.
    void near(const QRect& clip, std::vector<int>& out) const;
};

} // namespace kit
