#pragma once

#include <QRect>
#include <QRegion>
#include <vector>

namespace desk {

// Where the overlay's picture may hold drawn pixels. The rest has been transparent since the picture
// was made, so it is neither cleared nor read again: the pages of a shared picture that nothing writes
// are never allocated. Kept as a few rectangles; when it grows ragged (snow settling along the floor) they
// are widened to blocks of a grid, coarser until few enough, so that what it holds is known roughly
// rather than not at all: most of the picture stays untouched.
class HeldPixels {
public:
    // A new picture covering `area`, all transparent.
    void reset(QRect area);
    // Before `rects` (disjoint) are drawn anew by things that paint only inside `painted` (they may
    // overlap): sets `draw` to the disjoint parts to clear and paint (what may hold pixels now or will)
    // and `blank` to the rest, transparent before and after. The picture is then taken as drawn. The
    // parts are cut as a region cuts them (bands of rows from the top, each left to right), worked
    // out on plain lists: a frame makes no region and, once the lists have grown, allocates nothing.
    void plan(const std::vector<QRect>& rects, const std::vector<QRect>& painted, std::vector<QRect>& draw,
              std::vector<QRect>& blank);
    // True when all of the picture is taken as held (a grid block as large as the picture), until a
    // drawing of all of it shows again where things are.
    bool whole() const { return whole_; }
    // Whether the picture may hold drawn pixels in `rect`.
    bool meets(const QRect& rect) const;
    // The pieces of `rect` where the picture may hold drawn pixels, into `held`, and the others, into
    // `clear` (both disjoint, appended to).
    void split(const QRect& rect, std::vector<QRect>& held, std::vector<QRect>& clear) const;
    // False when plan() of `rects` would draw all of them whatever they paint.
    bool needsPainted(const std::vector<QRect>& rects) const { return !whole_ || covers(rects); }
    QRegion region() const;

    // More rectangles than this and they are widened to blocks of the grid.
    static constexpr int mostRects = 64;
    // The side of the finest grid's blocks, in pixels; each coarser grid's are twice as large.
    static constexpr int firstBlock = 32;

private:
    bool covers(const std::vector<QRect>& rects) const {
        return rects.size() == 1 && rects.front().contains(area_);
    }
    void coarsen();
    void planBySweep(const std::vector<QRect>& rects, const std::vector<QRect>& painted,
                     std::vector<QRect>& draw, std::vector<QRect>& blank);

    // A rectangle as the sweep reads it: its sides, right and bottom just outside.
    struct Span {
        int left, top, right, bottom;
    };
    // One of the sweep's sets of edges: a rectangle's side, what it belongs to, and +1 (left) or -1.
    struct Edge {
        int at;
        int kind; // 0 asked, 1 painted, 2 held
        int step;
    };

    QRect area_;
    std::vector<QRect> held_; // disjoint, in bands as a region has them
    bool whole_ = false;
    // Kept between plans: the sweep's working lists.
    std::vector<Span> inputs_[3]; // asked, painted, held
    std::vector<QRect> nextHeld_;
    std::vector<int> ys_;
    std::vector<Edge> edges_;
};

} // namespace desk
