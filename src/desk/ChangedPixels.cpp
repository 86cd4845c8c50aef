#include "desk/ChangedPixels.h"

#include "kit/PixelRects.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace desk::changedPixels {

namespace {

// Rows of a flake's rectangle are a few pixels wide: compared in place, where a call to memcmp costs
// more than its pixels.
constexpr int narrowRow = 16;   // pixels
constexpr size_t roomAfter = 3; // pixels kept after the last row, see keep()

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

#ifdef __SSE2__
// Whether the rows of `r` can be read four pixels at a time, up to three past their end, without leaving
// the picture's row (its bytes per line).
bool fourAtATime(const QRect& r, qsizetype stride) {
    return (qint64(r.x()) + ((r.width() + 3) & ~3)) * 4 <= stride;
}

// Which of the first `w` (at most 4 * fours) pixels of a row differ, a bit a pixel, read four pixels at
// a time (the caller leaves room for the pixels past the end).
template <int fours>
[[gnu::always_inline]] inline quint32 differing(const quint32* now, const quint32* old, quint32 mask) {
    quint32 bits = 0;
    for (int x = 0; x < 4 * fours; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old + x));
        bits |= quint32(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))) ^ 0xF) << x;
    }
    return bits & mask;
}

// Calls `f` with std::integral_constant<int, fours>, the fours of pixels a row `w` (at most narrowRow)
// pixels wide is read in: each width gets a loop of its own length.
template <typename F> [[gnu::always_inline]] inline void byFours(int w, F&& f) {
    switch ((w + 3) / 4) {
    case 1:
        f(std::integral_constant<int, 1>());
        break;
    case 2:
        f(std::integral_constant<int, 2>());
        break;
    case 3:
        f(std::integral_constant<int, 3>());
        break;
    default:
        f(std::integral_constant<int, 4>());
        break;
    }
}

// keep() for one rectangle whose rows are copied `fours` times four pixels (at most narrowRow), where a
// call to memcpy cost more: those past the row's end are written over by the next row, or land in the
// room left after the last. Answers where the next rectangle's pixels go.
template <int fours> quint32* copyNarrow(const QRect& r, const uchar* row, qsizetype stride, quint32* out) {
    const int w = r.width();
    for (int y = r.top(); y <= r.bottom(); ++y, out += w, row += stride)
        for (int x = 0; x < 4 * fours; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(x) * 4)));
    return out;
}

// of() for one rectangle whose rows are read `fours` times four pixels (at most narrowRow): its bands
// into `changed`. A band keeps the columns that changed in any of its rows as bits, so a row that
// changed costs an OR, not a scan from either side.
template <int fours>
void cutNarrow(const QRect& r, const uchar* row, qsizetype stride, const quint32* old, int gapRows,
               std::vector<QRect>& changed) {
    const int w = r.width();
    const quint32 mask = (1u << w) - 1;
    int top = -1, bottom = -1;
    quint32 columns = 0;
    const auto close = [&] {
        const int left = std::countr_zero(columns);
        changed.emplace_back(r.x() + left, top, 32 - std::countl_zero(columns) - left, bottom - top + 1);
    };
    for (int y = r.top(); y <= r.bottom(); ++y, old += w, row += stride) {
        const quint32 differ = differing<fours>(reinterpret_cast<const quint32*>(row), old, mask);
        if (differ == 0) continue;
        if (top < 0) {
            top = y;
        } else if (y - bottom - 1 >= gapRows) {
            close();
            top = y;
            columns = 0;
        }
        bottom = y;
        columns |= differ;
    }
    if (top >= 0) close();
}
#endif

// Asked for every part of() cut from every compared rectangle.
using kit::pixelRects::holds;

} // namespace

void keep(const QImage& image, const std::vector<QRect>& rects, std::vector<quint32>& kept) {
    size_t total = 0;
    for (const QRect& r : rects)
        total += size_t(r.width()) * size_t(r.height());
    // Grown only: a vector grown again is filled with zeros first, a pass as long as the copy. Room for
    // three pixels more: narrow rows are copied and compared four pixels at a time.
    if (kept.size() < total + roomAfter) kept.resize(total + roomAfter);
    quint32* out = kept.data();
    const uchar* const bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (const QRect& r : rects) {
        const int w = r.width();
        const uchar* row = bits + stride * r.top() + size_t(r.x()) * 4;
#ifdef __SSE2__
        if (w <= narrowRow && fourAtATime(r, stride)) {
            byFours(w, [&](auto fours) { out = copyNarrow<decltype(fours)::value>(r, row, stride, out); });
            continue;
        }
#endif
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
    const quint32* const keptEnd = kept.data() + kept.size();
    for (const QRect& r : rects) {
        const int w = r.width();
        const bool narrow = w <= narrowRow;
        const uchar* row = bits + stride * r.top() + size_t(r.x()) * 4;
#ifdef __SSE2__
        if (narrow && fourAtATime(r, stride) && old + size_t(w) * size_t(r.height()) + roomAfter <= keptEnd) {
            byFours(w, [&](auto fours) {
                cutNarrow<decltype(fours)::value>(r, row, stride, old, gapRows, changed);
            });
            old += size_t(w) * size_t(r.height());
            continue;
        }
#endif
        // The band being gathered: its rows and the columns (offsets in the rectangle) that changed.
        int top = -1, bottom = -1, left = w, right = -1;
        auto close = [&] {
            if (top >= 0) changed.emplace_back(r.x() + left, top, right - left + 1, bottom - top + 1);
            top = -1;
            left = w;
            right = -1;
        };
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

// A rectangle's corners as two numbers, so that split() hashes and looks up by comparing two numbers
// (comparing four coordinates in turn cost five times as much).
Habits::Entry Habits::entryOf(const QRect& r) {
    const auto key = [](int high, int low) {
        return quint64(quint32(high) ^ 0x80000000u) << 32 | (quint32(low) ^ 0x80000000u);
    };
    return {r, key(r.y(), r.x()), key(r.bottom(), r.right())};
}

void Habits::split(const std::vector<QRect>& rects, std::vector<QRect>& compared, std::vector<QRect>& whole) {
    compared.clear();
    whole.clear();
    last_.swap(now_);
    now_.clear();
    // Looked up in a table at least twice as large as the frame before's rectangles (sorting them and
    // searching cost four times as much).
    size_t size = 8;
    while (size < last_.size() * 2)
        size *= 2;
    const size_t mask = size - 1;
    table_.assign(size, -1);
    for (size_t i = 0; i < last_.size(); ++i) {
        size_t at = hashOf(last_[i]) & mask;
        while (table_[at] >= 0)
            at = (at + 1) & mask;
        table_[at] = int(i);
    }
    for (const QRect& r : rects) {
        Entry entry = entryOf(r);
        for (size_t at = hashOf(entry) & mask; table_[at] >= 0; at = (at + 1) & mask)
            if (const Entry& was = last_[size_t(table_[at])];
                was.corner == entry.corner && was.far == entry.far) {
                entry = was;
                break;
            }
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
