#include "kit/FadedBlit.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit::fadedBlit {

namespace {

// One premultiplied pixel `s` over `d`.
inline quint32 over(quint32 s, quint32 d) {
    return d == 0 ? s : s + byteMul(d, 255 - (s >> 24));
}

#ifdef __SSE2__
// Four pixels at once, the same sums: each channel times the 16-bit lanes of `a` (one factor a pixel,
// in both halves of its 32 bits) / 255, rounded.
inline __m128i byteMul4(__m128i pixels, __m128i a) {
    const __m128i low = _mm_set1_epi32(0x00ff00ff), half = _mm_set1_epi16(0x80);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(pixels, 8), a);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(pixels, low), a);
    ag = _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half);
    rb = _mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half);
    return _mm_or_si128(_mm_andnot_si128(low, ag), _mm_srli_epi16(rb, 8));
}

// Four premultiplied pixels `s` over `d`; over four clear pixels (the sky, mostly) `s` is the answer.
inline __m128i over4(__m128i s, __m128i d) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, _mm_setzero_si128())) == 0xffff) return s;
    __m128i alpha = _mm_srli_epi32(s, 24);
    alpha = _mm_sub_epi16(_mm_set1_epi16(0xff), _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
    return _mm_add_epi8(s, byteMul4(d, alpha));
}
#endif

bool allClear(const quint32* pixels, int n) {
    int x = 0;
#ifdef __SSE2__
    __m128i any = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xffff) return false;
#endif
    for (; x < n; ++x)
        if (pixels[x]) return false;
    return true;
}

// `n` pixels of `in` over those of `out`, each first faded to `a` (0-255) when `fade` is set. Clear
// pixels of the picture leave those below as they are.
template <bool fade> void overRow(quint32* out, const quint32* in, int n, quint32 a) {
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), a4 = _mm_set1_epi16(qint16(a));
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), over4(fade ? byteMul4(s, a4) : s, d));
    }
#endif
    for (; x < n; ++x)
        if (const quint32 s = in[x]) out[x] = over(fade ? byteMul(s, a) : s, out[x]);
}

} // namespace

int level(double opacity) {
    return int(std::clamp(opacity, 0.0, 1.0) * 256);
}

bool draw(QImage& target, QPoint at, const QImage& picture, double opacity, const QRect& clip) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int whole = level(opacity);
    if (whole >= 256) return false;
    const QRect area = QRect(at, picture.size()) & clip & target.rect();
    if (whole <= 0 || area.isEmpty()) return true;
    const quint32 a = quint32(whole * 255) >> 8;
    // Where a painter on `target` draws: the painter made the picture its own when it began, so no
    // detaching copy here (bits() would make one if the picture were shared since).
    uchar* const bits = const_cast<uchar*>(target.constBits());
    const qsizetype stride = target.bytesPerLine();
    const int n = area.width();
    const size_t rowBytes = size_t(n) * 4;
    // The row drawn before, when it was drawn over clear pixels only: the same picture row over clear
    // pixels again gives the same pixels (a sprite scaled up repeats each of its rows).
    const quint32 *lastIn = nullptr, *lastOut = nullptr;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* out = reinterpret_cast<quint32*>(bits + stride * y) + area.left();
        const auto* in =
            reinterpret_cast<const quint32*>(picture.constScanLine(y - at.y())) + (area.left() - at.x());
        const bool clear = allClear(out, n);
        if (clear && lastOut && std::memcmp(in, lastIn, rowBytes) == 0) {
            std::memcpy(out, lastOut, rowBytes);
            lastIn = in;
            lastOut = out;
            continue;
        }
        lastIn = clear ? in : nullptr;
        lastOut = clear ? out : nullptr;
        overRow<true>(out, in, n, a);
    }
    return true;
}

QImage faded(const QImage& picture, int level) {
    if (picture.format() != QImage::Format_ARGB32_Premultiplied) return {};
    const quint32 a = quint32(std::clamp(level, 0, 256) * 255) >> 8;
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        auto* line = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = in[x] ? byteMul(in[x], a) : 0;
    }
    return out;
}

namespace {

// Calls `row(out, in, n)` for every row of `picture` (with its top-left at `at`) on `target` inside
// `clip`: `n` pixels of each. False (nothing done) when the formats are not both 32-bit premultiplied.
template <class Row>
bool eachRow(QImage& target, QPoint at, const QImage& picture, const QRect& clip, Row row) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QRect area = QRect(at, picture.size()) & clip & target.rect();
    if (area.isEmpty()) return true;
    // As in draw(): no detaching copy of a picture a painter holds.
    uchar* const bits = const_cast<uchar*>(target.constBits());
    const qsizetype stride = target.bytesPerLine();
    const uchar* const from = picture.constBits();
    const qsizetype fromStride = picture.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y)
        row(reinterpret_cast<quint32*>(bits + stride * y) + area.left(),
            reinterpret_cast<const quint32*>(from + fromStride * (y - at.y())) + (area.left() - at.x()),
            area.width());
    return true;
}

} // namespace

bool drawFaded(QImage& target, QPoint at, const QImage& picture, const QRect& clip) {
    return eachRow(target, at, picture, clip, [](quint32* out, const quint32* in, int n) {
        // Over clear pixels (the sky, mostly) the faded ones are the answer.
        if (allClear(out, n))
            std::memcpy(out, in, size_t(n) * 4);
        else
            overRow<false>(out, in, n, 0);
    });
}

bool copy(QImage& target, QPoint at, const QImage& picture, const QRect& clip) {
    return eachRow(target, at, picture, clip,
                   [](quint32* out, const quint32* in, int n) { std::memcpy(out, in, size_t(n) * 4); });
}

} // namespace kit::fadedBlit
