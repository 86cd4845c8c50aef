#include "desk/HeldPixels.h"

#include "kit/PixelRects.h"
#include "kit/Renderer.h"

#include <algorithm>

namespace desk {

namespace {

// Rectangles appended band by band (each band a run of rows with the same spans, left to right), a band
// joined to the one above when it continues it with the same spans: the cut a region makes of the same
// pixels.
class Bands {
public:
    explicit Bands(std::vector<QRect>& out)
        : out_(out) {}

    void beginRows(int top, int bottom) {
        top_ = top;
        bottom_ = bottom;
        start_ = out_.size();
        open_ = -1;
    }
    // The rows' state from x on (inside or not).
    void at(int x, bool inside) {
        if (inside == (open_ >= 0)) return;
        if (inside) {
            open_ = x;
        } else {
            out_.push_back(QRect(open_, top_, x - open_, bottom_ - top_));
            open_ = -1;
        }
    }
    // A whole span of the rows, left of any span still to come and apart from the one before.
    void span(int left, int right) { out_.push_back(QRect(left, top_, right - left, bottom_ - top_)); }
    void endRows() {
        const size_t n = out_.size() - start_;
        if (n == 0) return;
        if (lastBottom_ == top_ && start_ - lastStart_ == n &&
            std::equal(out_.begin() + ptrdiff_t(lastStart_), out_.begin() + ptrdiff_t(start_),
                       out_.begin() + ptrdiff_t(start_), [](const QRect& a, const QRect& b) {
                           return a.left() == b.left() && a.width() == b.width();
                       })) {
            out_.resize(start_);
            for (size_t i = lastStart_; i < start_; ++i)
                out_[i].setBottom(bottom_ - 1);
        } else {
            lastStart_ = start_;
        }
        lastBottom_ = bottom_;
    }

private:
    std::vector<QRect>& out_;
    int top_ = 0, bottom_ = 0;
    size_t start_ = 0, lastStart_ = 0;
    int lastBottom_ = 0;
    int open_ = -1;
};

} // namespace

void HeldPixels::reset(QRect area) {
    area_ = area;
    held_.clear();
    whole_ = false;
}

bool HeldPixels::meets(const QRect& rect) const {
    return whole_
               ? rect.intersects(area_)
               : std::any_of(held_.begin(), held_.end(), [&](const QRect& h) { return h.intersects(rect); });
}

void HeldPixels::split(const QRect& rect, std::vector<QRect>& held, std::vector<QRect>& clear) const {
    if (whole_) {
        if (const QRect in = rect & area_; !in.isEmpty()) held.push_back(in);
        return;
    }
    // The held rectangles are disjoint: each takes its share of what the others left.
    const size_t first = clear.size();
    clear.push_back(rect);
    for (const QRect& h : held_) {
        if (!kit::pixelRects::meets(h, rect)) continue;
        for (size_t i = first; i < clear.size();) {
            const QRect piece = clear[i];
            if (!kit::pixelRects::meets(h, piece)) {
                ++i;
                continue;
            }
            const QRect common = kit::pixelRects::common(h, piece);
            held.push_back(common);
            clear.erase(clear.begin() + ptrdiff_t(i));
            kit::pixelRects::around(piece, common, clear);
        }
    }
}

QRegion HeldPixels::region() const {
    return kit::regionOf(held_);
}

void HeldPixels::plan(const std::vector<QRect>& rects, const std::vector<QRect>& painted,
                      std::vector<QRect>& draw, std::vector<QRect>& blank) {
    draw.clear();
    blank.clear();
    // Ragged: everything asked is drawn, as it would be without keeping track (a region of snow's
    // hundreds of rectangles a frame costs more than it saves).
    if (!needsPainted(rects)) {
        for (const QRect& r : rects)
            if (const QRect in = r & area_; !in.isEmpty()) draw.push_back(in);
        return;
    }
    planBySweep(rects, painted, draw, blank);
    whole_ = false;
    if (held_.size() > size_t(mostRects)) coarsen();
}

// Widens what is held to the blocks of a grid (laid from the picture's top left) that meet it, the
// blocks doubling until few rectangles cover them (at last one block, the whole picture): pixels taken as
// held that are not only cost a clear when they are drawn again, while giving up would soon bring every
// row of the picture into memory.
void HeldPixels::coarsen() {
    for (int block = firstBlock; held_.size() > size_t(mostRects); block *= 2) {
        const auto down = [block](int v, int origin) { return origin + (v - origin) / block * block; };
        std::vector<QRect> blocks;
        blocks.reserve(held_.size());
        for (const QRect& r : held_) {
            const int left = down(r.left(), area_.left()), top = down(r.top(), area_.top());
            const int right = down(r.right(), area_.left()) + block,
                      bottom = down(r.bottom(), area_.top()) + block;
            blocks.push_back(QRect(left, top, right - left, bottom - top) & area_);
        }
        const QRegion region = kit::regionOf(blocks);
        held_.assign(region.begin(), region.end());
    }
    if (held_.size() == 1 && held_.front() == area_) {
        whole_ = true;
        held_.clear();
    }
}

// The same plan worked out row band by row band: between two consecutive tops or bottoms of any
// rectangle, the spans asked, painted and held are found from their sides left to right. Rows where
// nothing is asked keep what they held, spans that are already in order (a band of the held ones).
void HeldPixels::planBySweep(const std::vector<QRect>& rects, const std::vector<QRect>& painted,
                             std::vector<QRect>& draw, std::vector<QRect>& blank) {
    enum { asked, paints, held };
    ys_.clear();
    auto take = [&](int kind, const std::vector<QRect>& from) {
        std::vector<Span>& spans = inputs_[kind];
        spans.clear();
        for (const QRect& r : from) {
            const Span in{std::max(r.left(), area_.left()), std::max(r.top(), area_.top()),
                          std::min(r.left() + r.width(), area_.left() + area_.width()),
                          std::min(r.top() + r.height(), area_.top() + area_.height())};
            if (in.left >= in.right || in.top >= in.bottom) continue;
            spans.push_back(in);
            ys_.push_back(in.top);
            ys_.push_back(in.bottom);
        }
    };
    take(asked, rects);
    take(paints, painted);
    if (whole_) {
        const std::vector<QRect> all{area_};
        take(held, all);
    } else {
        take(held, held_);
    }
    std::sort(ys_.begin(), ys_.end());
    ys_.erase(std::unique(ys_.begin(), ys_.end()), ys_.end());

    nextHeld_.clear();
    Bands drawn(draw), left(blank), kept(nextHeld_);
    for (size_t i = 0; i + 1 < ys_.size(); ++i) {
        const int top = ys_[i], bottom = ys_[i + 1];
        auto covers = [&](const Span& s) { return s.top <= top && s.bottom >= bottom; };
        const bool anyAsked = std::any_of(inputs_[asked].begin(), inputs_[asked].end(), covers);
        if (!anyAsked) {
            kept.beginRows(top, bottom);
            for (const Span& s : inputs_[held])
                if (covers(s)) kept.span(s.left, s.right);
            kept.endRows();
            continue;
        }
        edges_.clear();
        for (int kind : {asked, paints, held})
            for (const Span& s : inputs_[kind])
                if (covers(s)) {
                    edges_.push_back({s.left, kind, 1});
                    edges_.push_back({s.right, kind, -1});
                }
        std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
        drawn.beginRows(top, bottom);
        left.beginRows(top, bottom);
        kept.beginRows(top, bottom);
        int count[3] = {0, 0, 0};
        for (size_t e = 0; e < edges_.size();) {
            const int x = edges_[e].at;
            for (; e < edges_.size() && edges_[e].at == x; ++e)
                count[edges_[e].kind] += edges_[e].step;
            const bool r = count[asked] > 0, p = count[paints] > 0, h = count[held] > 0;
            drawn.at(x, r && (h || p));
            left.at(x, r && !(h || p));
            kept.at(x, r ? p : h);
        }
        drawn.endRows();
        left.endRows();
        kept.endRows();
    }
    held_.swap(nextHeld_);
}

} // namespace desk
