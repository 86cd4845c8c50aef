#include "kit/PixelEdges.h"

#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit {

void PixelEdges::clear() {
    lefts_.clear();
    tops_.clear();
    rights_.clear();
    bottoms_.clear();
}

void PixelEdges::add(const QRect& r) {
    lefts_.push_back(r.left());
    tops_.push_back(r.top());
    rights_.push_back(r.right());
    bottoms_.push_back(r.bottom());
}

void PixelEdges::removeByLast(size_t index) {
    for (auto* edges : {&lefts_, &tops_, &rights_, &bottoms_}) {
        (*edges)[index] = edges->back();
        edges->pop_back();
    }
}

int PixelEdges::firstMeeting(const QRect& r) const {
    const size_t n = lefts_.size();
    size_t k = 0;
#ifdef __SSE2__
    const __m128i left = _mm_set1_epi32(r.left()), top = _mm_set1_epi32(r.top());
    const __m128i right = _mm_set1_epi32(r.right()), bottom = _mm_set1_epi32(r.bottom());
    auto load = [](const std::vector<int>& v, size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data() + at));
    };
    for (; k + 4 <= n; k += 4) {
        // Apart: wholly to one side of `r`.
        const __m128i apart = _mm_or_si128(
            _mm_or_si128(_mm_cmpgt_epi32(load(lefts_, k), right), _mm_cmpgt_epi32(left, load(rights_, k))),
            _mm_or_si128(_mm_cmpgt_epi32(load(tops_, k), bottom), _mm_cmpgt_epi32(top, load(bottoms_, k))));
        const unsigned mask = unsigned(_mm_movemask_ps(_mm_castsi128_ps(apart)));
        if (mask != 0xf) return int(k) + std::countr_one(mask);
    }
#endif
    for (; k < n; ++k)
        if (lefts_[k] <= r.right() && r.left() <= rights_[k] && tops_[k] <= r.bottom() &&
            r.top() <= bottoms_[k])
            return int(k);
    return -1;
}

} // namespace kit
