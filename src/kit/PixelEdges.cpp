#include "kit/PixelEdges.h"

#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit {

int PixelEdges::firstMeetingOfMany(const QRect& r) const {
#ifdef __SSE2__
    const size_t full = count_ / 4;
    const __m128i left = _mm_set1_epi32(r.left()), top = _mm_set1_epi32(r.top());
    const __m128i right = _mm_set1_epi32(r.right()), bottom = _mm_set1_epi32(r.bottom());
    auto load = [](const int* lanes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)); };
    for (size_t k = 0; k < full; ++k) {
        const Block& b = blocks_[k];
        // Apart: wholly to one side of `r`.
        const __m128i apart = _mm_or_si128(
            _mm_or_si128(_mm_cmpgt_epi32(load(b.lefts), right), _mm_cmpgt_epi32(left, load(b.rights))),
            _mm_or_si128(_mm_cmpgt_epi32(load(b.tops), bottom), _mm_cmpgt_epi32(top, load(b.bottoms))));
        const unsigned mask = unsigned(_mm_movemask_ps(_mm_castsi128_ps(apart)));
        if (mask != 0xf) return int(k * 4) + std::countr_one(mask);
    }
    return firstMeetingFrom(full * 4, r);
#else
    return firstMeetingFrom(0, r);
#endif
}

} // namespace kit
