#include "desk/ChangedPixels.h"

#include "kit/PixelRects.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace desk::changedPixels {

namespace {

// Rows of a flake's rectangle are a few pixels wide: compared in place, where a call to memcmp costs
// more than its pixels.
constexpr int narrowRow = 16; // pixels

// Two pixels of each row as one number: the scans below look at two columns a step.
quint64 pair(const quint32* row, int x) {
    quint64 v;
    std::memcpy(&v, row + x, sizeof v);
    return v;
}

// The first column in [from, to) where `now` and `old` differ; `to` when none does.
int firstDifference(const quint32* now, const quint32* old, int from, int to) {
    for (; from + 2 <= to; from += 2)
        if (pair(now, from) != pair(old, from)) return now[from] != old[from] ? from : from + 1;
    return from < to && now[from] != old[from] ? from : to;
}

// The last column in (to, from] where they differ; `to` when none does.
int lastDifference(const quint32* now, const quint32* old, int from, int to) {
    for (; from - 1 > to; from -= 2)
        if (pair(now, from - 1) != pair(old, from - 1)) return now[from] != old[from] ? from : from - 1;
    return from > to && now[from] != old[from] ? from : to;
}

// Asked for every part of() cut from every compared rectangle.
using kit::pixelRects::holds;

} // namespace

void keep(const QImage& image, const std::vector<QRect>& rects, std::vector<quint32>& kept) {
    size_t total = 0;
    for (const QRect& r : rects)
        total += size_t(r.width()) * size_t(r.height());
    // Grown only: a vector grown again is filled with zeros first, a pass as long as the copy.
    if (kept.size() < total) kept.resize(total);
    quint32* out = kept.data();
    const uchar* const bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (const QRect& r : rects) {
        const int w = r.width();
        const uchar* row = bits + stride * r.top() + size_t(r.x()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y, out += w, row += stride)
            std::memcpy(out, row, size_t(w) * 4);
    }
}

std::vector<QRect> of(const QImage& image, const std::vector<QRect>& rects, const std::vector<quint32>& kept,
                      int gapRows) {
    std::vector<QRect> changed;
    const quint32* old = kept.data();
    const uchar* const bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (const QRect& r : rects) {
        const int w = r.width();
        const bool narrow = w <= narrowRow;
        // The band being gathered: its rows and the columns (offsets in the rectangle) that changed.
        int top = -1, bottom = -1, left = w, right = -1;
        auto close = [&] {
            if (top >= 0) changed.emplace_back(r.x() + left, top, right - left + 1, bottom - top + 1);
            top = -1;
            left = w;
            right = -1;
        };
        const uchar* row = bits + stride * r.top() + size_t(r.x()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y, old += w, row += stride) {
            const auto* now = reinterpret_cast<const quint32*>(row);
            int first = 0, last = w - 1;
            if (narrow) {
                first = firstDifference(now, old, 0, w);
                if (first == w) continue;
            } else if (std::memcmp(now, old, size_t(w) * 4) == 0) {
                continue;
            }
            if (top >= 0 && y - bottom - 1 >= gapRows) close();
            if (top < 0) top = y;
            bottom = y;
            if (narrow) {
                last = lastDifference(now, old, w - 1, first);
            } else {
                // Only columns outside the band's so far can widen it: the scans stop at its edges (a
                // band's rows are mostly alike, so most rows scan a few pixels instead of their margins).
                first = firstDifference(now, old, 0, left);
                last = lastDifference(now, old, w - 1, right);
            }
            left = std::min(left, first);
            right = std::max(right, last);
        }
        close();
    }
    return changed;
}

bool Habits::before(const Entry& a, const Entry& b) {
    const QRect &p = a.rect, &q = b.rect;
    return std::tuple(p.y(), p.x(), p.width(), p.height()) < std::tuple(q.y(), q.x(), q.width(), q.height());
}

void Habits::split(const std::vector<QRect>& rects, std::vector<QRect>& compared, std::vector<QRect>& whole) {
    compared.clear();
    whole.clear();
    const auto earlier = [](const Entry& a, const Entry& b) { return before(a, b); }; // inlined
    std::sort(now_.begin(), now_.end(), earlier);
    last_.swap(now_);
    now_.clear();
    for (const QRect& r : rects) {
        Entry entry{r};
        const auto it = std::lower_bound(last_.begin(), last_.end(), entry, earlier);
        if (it != last_.end() && it->rect == r) entry = *it;
        if (entry.wholly >= learnFrames && entry.unchecked + 1 < checkEvery) {
            ++entry.unchecked;
            whole.push_back(r);
        } else {
            entry.unchecked = 0;
            compared.push_back(r);
        }
        now_.push_back(entry);
    }
}

void Habits::learn(const std::vector<QRect>& compared, const std::vector<QRect>& cut) {
    // of() answers each rectangle's parts in turn, inside it; now_ holds this frame's rectangles in
    // split()'s order.
    auto part = cut.begin();
    auto entry = now_.begin();
    for (const QRect& r : compared) {
        while (entry != now_.end() && entry->rect != r)
            ++entry;
        qint64 changed = 0;
        for (; part != cut.end() && holds(r, *part); ++part)
            changed += qint64(part->width()) * part->height();
        if (entry == now_.end()) break;
        // Three quarters: a star's clear corners stay as they were.
        entry->wholly = changed * 4 >= qint64(r.width()) * r.height() * 3 ? entry->wholly + 1 : 0;
        ++entry;
    }
}

} // namespace desk::changedPixels
