#pragma once

#include <QRect>
#include <QRegion>
#include <vector>

namespace desk {

// Where the overlay's picture may hold drawn pixels. The rest has been transparent since the picture
// was made, so it is neither cleared nor read again: the pages of a shared picture that nothing writes
// are never allocated. Kept as a few rectangles; when it grows ragged (falling snow) it takes the whole
// picture as held, until a drawing of all of it shows again where things are.
class HeldPixels {
public:
    // A new picture covering `area`, all transparent.
    void reset(QRect area);
    // Before `rects` (disjoint) are drawn anew by things that paint only inside `painted` (they may
    // overlap): sets `draw` to the disjoint parts to clear and paint (what may hold pixels now or will)
    // and `blank` to the rest, transparent before and after. The picture is then taken as drawn.
    void plan(const std::vector<QRect>& rects, const std::vector<QRect>& painted, std::vector<QRect>& draw,
              std::vector<QRect>& blank);
    // True when all of the picture is taken as held.
    bool whole() const { return whole_; }
    // False when plan() of `rects` would draw all of them whatever they paint.
    bool needsPainted(const std::vector<QRect>& rects) const { return !whole_ || covers(rects); }
    const QRegion& region() const { return held_; }

    // More rectangles than this and the whole picture is taken as held.
    static constexpr int mostRects = 64;

private:
    bool covers(const std::vector<QRect>& rects) const {
        return rects.size() == 1 && rects.front().contains(area_);
    }

    QRect area_;
    QRegion held_;
    bool whole_ = false;
};

} // namespace desk
