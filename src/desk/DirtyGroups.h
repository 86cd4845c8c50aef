#pragma once

#include <QRect>
#include <QRegion>
#include <vector>

namespace desk {

// Near rectangles of a dirty region grouped under one box each, so that the X server is sent one
// image request per box instead of one per rectangle. The box is what the server reports damaged
// (a clip on the request would not narrow that: its damage is the clip's extent) and what the
// compositor then redraws.
namespace dirtyGroups {

struct Group {
    QRect box;                // holds all of `rects`
    std::vector<QRect> rects; // in y-then-x order
};

// What one more request costs, in pixels the compositor redraws: two groups are joined while the
// joined box covers fewer than this many pixels beyond the two boxes. The compositor redraws each
// request's whole box (over every window under it), and that costs the X server far more than the
// requests themselves: one box a frame over falling snow cost it twice what a request a flake did
// (4x with 100 windows open), so only pieces that nearly touch are joined.
constexpr qint64 requestCostPixels = qint64{16} * 16;
// However scattered the region, no more groups than this (it bounds the joining's work). A step of
// falling snow or a frame of 80 scattered flakes is a group a flake's old and new place; past the
// cap the joins make boxes hundreds of times the flakes, and the compositor redraws them whole.
constexpr int maxGroups = 256;

// Every one of the disjoint rectangles `dirty` lands in exactly one group. The groups come lowest box
// first (by top edge, then left to right), the order to send them in: the server adds each request's box
// to the damage it keeps for the compositor, a region kept in bands from the top down, and a box above
// all the bands kept so far costs it one copy of them, where a box below walks every band above it. In
// falling snow, sent top first, that walk was two thirds of what the server spent on the requests.
std::vector<Group> of(const std::vector<QRect>& dirty, qint64 requestCost = requestCostPixels,
                      int most = maxGroups);
inline std::vector<Group> of(const QRegion& dirty, qint64 requestCost = requestCostPixels,
                             int most = maxGroups) {
    return of(std::vector<QRect>(dirty.begin(), dirty.end()), requestCost, most);
}

// The same grouping for a caller that sends it every frame: the boxes alone, in of()'s order, worked
// out in buffers kept from one call to the next (of() a frame allocated a vector a group).
class Grouping {
public:
    const std::vector<QRect>& boxes(const std::vector<QRect>& dirty, qint64 requestCost = requestCostPixels,
                                    int most = maxGroups);
    // The rectangles of the last boxes()' box `k`, in y-then-x order.
    std::vector<QRect> members(size_t k) const;

private:
    struct Slot {
        QRect box;
        int first = -1, last = -1; // its rectangles, linked through next_
        bool alive = true;
    };
    struct Best {
        qint64 cost;
        int partner;
    };

    // An open group of the sweep, with what rules it out cheaply.
    struct Open {
        int slot;
        qint64 closeRow;              // from this row down it can take no rectangle cheaply
        qint64 reachLeft, reachRight; // nor one that lies wholly outside these columns
    };
    // A group's columns, as Open's, for its first partners.
    struct Reach {
        qint64 left, right;
    };

    void sweep(qint64 requestCost, int most);
    void sweepNear(qint64 requestCost, int most);
    Open opened(int slot, qint64 requestCost) const;
    void joinCheap(qint64 requestCost, int most);
    void firstPartners(qint64 reach);
    void rescan(size_t i, qint64 reach);
    void join(size_t first, size_t second, qint64 reach);

    struct Place {
        quint64 key; // y, then x
        size_t at;   // in the rectangles asked for
    };
    std::vector<Place> sorting_;
    std::vector<QRect> rects_; // y-then-x
    std::vector<int> next_;    // the next rectangle of the same group, or -1
    std::vector<Slot> slots_;  // in the order they were opened (by top edge)
    std::vector<int> open_;
    std::vector<Open> near_;
    std::vector<Reach> reaches_;
    std::vector<Best> best_;
    std::vector<int> order_; // the slots handed out, lowest box first
    std::vector<QRect> boxes_;
};

} // namespace dirtyGroups

} // namespace desk
