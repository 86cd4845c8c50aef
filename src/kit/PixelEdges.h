#pragma once

#include <QRect>
#include <vector>

namespace kit {

// The edges of a list of rectangles, kept edge by edge in blocks of four, so that the first of them
// meeting another rectangle is found four at a time: folding a tick's ~100 dirty rectangles into
// disjoint ones asks it of every one of them against all the others.
class PixelEdges {
public:
    void clear() { count_ = 0; }
    void add(const QRect& r) {
        if (count_ / 4 == blocks_.size()) blocks_.emplace_back();
        set(count_++, r.left(), r.top(), r.right(), r.bottom());
    }
    // Removes the rectangle at `index` as a vector's erase of it by its last one does: the last takes
    // its place.
    void removeByLast(size_t index) {
        const Block& last = blocks_[--count_ / 4];
        const size_t i = count_ % 4;
        set(index, last.lefts[i], last.tops[i], last.rights[i], last.bottoms[i]);
    }
    // The index of the first rectangle that shares a pixel with `r`; -1 when none does. A few are
    // looked at here (a walking pet's frame folds into one or two), more four at a time.
    int firstMeeting(const QRect& r) const {
        return count_ >= 4 ? firstMeetingOfMany(r) : firstMeetingFrom(0, r);
    }

private:
    struct Block {
        int lefts[4], tops[4], rights[4], bottoms[4];
    };
    std::vector<Block> blocks_;
    size_t count_ = 0;
    void set(size_t index, int left, int top, int right, int bottom) {
        Block& b = blocks_[index / 4];
        const size_t i = index % 4;
        b.lefts[i] = left;
        b.tops[i] = top;
        b.rights[i] = right;
        b.bottoms[i] = bottom;
    }
    int firstMeetingOfMany(const QRect& r) const;
    // One by one from `first` on.
    int firstMeetingFrom(size_t first, const QRect& r) const {
        for (size_t k = first; k < count_; ++k) {
            const Block& b = blocks_[k / 4];
            const size_t i = k % 4;
            if (b.lefts[i] <= r.right() && r.left() <= b.rights[i] && b.tops[i] <= r.bottom() &&
                r.top() <= b.bottoms[i])
                return int(k);
        }
        return -1;
    }
};

} // namespace kit
