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
    void add(const QRect& r);
    // Removes the rectangle at `index` as a vector's erase of it by its last one does: the last takes
    // its place.
    void removeByLast(size_t index);
    // The index of the first rectangle that shares a pixel with `r`; -1 when none does.
    int firstMeeting(const QRect& r) const;

private:
    struct Block {
        int lefts[4], tops[4], rights[4], bottoms[4];
    };
    std::vector<Block> blocks_;
    size_t count_ = 0;
};

} // namespace kit
