#include "desk/DirtyGroups.h"

#include "kit/PixelRects.h"

#include <algorithm>
#include <limits>

namespace desk::dirtyGroups {

namespace {

qint64 area(const QRect& r) {
    return qint64(r.width()) * r.height();
}

// The pixels a box over both adds beyond the two (overlaps counted twice, so joining overlapping
// boxes always pays). Asked for every pair of groups, so worked out here rather than through QRect.
[[gnu::always_inline]] inline qint64 growth(const QRect& a, const QRect& b) {
    const qint64 width = std::max(a.right(), b.right()) - std::min(a.left(), b.left()) + 1;
    const qint64 height = std::max(a.bottom(), b.bottom()) - std::min(a.top(), b.top()) + 1;
    return width * height - area(a) - area(b);
}

using kit::pixelRects::spanning;

constexpr qint64 never = std::numeric_limits<qint64>::max();

// How many pixel columns to either side of a box of `height` rows another box can start and still join
// it for less than `cost` (> 0): d columns between two boxes cost at least d times the taller one's
// height. (Capped far beyond any screen, so that adding it to a coordinate cannot overflow.)
qint64 columnsAcross(qint64 cost, int height) {
    return std::min<qint64>((cost - 1) / height + 1, qint64(1) << 40);
}

} // namespace

std::vector<Group> of(const std::vector<QRect>& dirty, qint64 requestCost, int most) {
    Grouping grouping;
    const std::vector<QRect>& boxes = grouping.boxes(dirty, requestCost, most);
    std::vector<Group> groups;
    groups.reserve(boxes.size());
    for (size_t k = 0; k < boxes.size(); ++k)
        groups.push_back({boxes[k], grouping.members(k)});
    return groups;
}

const std::vector<QRect>& Grouping::boxes(const std::vector<QRect>& dirty, qint64 requestCost, int most) {
    // Sorted as numbers (y, then x) that remember their place: one comparison a step, where comparing
    // the rectangles' coordinates in turn cost a quarter more of the grouping's sort.
    sorting_.clear();
    for (size_t i = 0; i < dirty.size(); ++i)
        if (const QRect& r = dirty[i]; !r.isEmpty())
            sorting_.push_back(
                {quint64(quint32(r.y()) ^ 0x80000000u) << 32 | (quint32(r.x()) ^ 0x80000000u), i});
    std::sort(sorting_.begin(), sorting_.end(), [](const Place& a, const Place& b) { return a.key < b.key; });
    rects_.clear();
    for (const Place& p : sorting_)
        rects_.push_back(dirty[p.at]);
    next_.assign(rects_.size(), -1);
    sweep(requestCost, most);
    joinCheap(requestCost, most);
    // The lowest box first (see the header); equal corners keep their order.
    order_.clear();
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].alive) order_.push_back(int(i));
    std::sort(order_.begin(), order_.end(), [this](int i, int j) {
        const QRect &a = slots_[size_t(i)].box, &b = slots_[size_t(j)].box;
        if (a.top() != b.top()) return a.top() > b.top();
        return a.left() != b.left() ? a.left() < b.left() : i < j;
    });
    boxes_.clear();
    for (const int i : order_)
        boxes_.push_back(slots_[size_t(i)].box);
    return boxes_;
}

std::vector<QRect> Grouping::members(size_t k) const {
    std::vector<int> at;
    for (int r = slots_[size_t(order_[k])].first; r >= 0; r = next_[size_t(r)])
        at.push_back(r);
    // rects_ is in y-then-x order, so its indices are too.
    std::sort(at.begin(), at.end());
    std::vector<QRect> rects;
    rects.reserve(at.size());
    for (const int r : at)
        rects.push_back(rects_[size_t(r)]);
    return rects;
}

// One sweep in y-then-x order: each rectangle joins the group it grows least, if that is cheap (or
// whatever it costs once there are many groups: the joining after is quadratic in them). Groups whose
// box ends so far above the sweep that the rows between, times the box's width, reach `requestCost`
// cannot take a rectangle cheaply any more (d rows between boxes cost at least d times the wider one's
// width), so they leave the open list.
void Grouping::sweep(qint64 requestCost, int most) {
    slots_.clear();
    if (requestCost > 0) {
        sweepNear(requestCost, most);
        return;
    }
    open_.clear();
    const size_t crowd = size_t(std::max(most, 1)) * 2;
    for (size_t n = 0; n < rects_.size(); ++n) {
        const QRect& r = rects_[n];
        const bool crowded = slots_.size() >= crowd;
        int best = -1;
        qint64 bestGrowth = crowded ? never : requestCost;
        const auto consider = [&](int i) {
            const qint64 cost = growth(slots_[size_t(i)].box, r);
            if (cost < bestGrowth) {
                bestGrowth = cost;
                best = i;
            }
        };
        if (crowded) {
            for (size_t i = 0; i < slots_.size(); ++i)
                consider(int(i));
        } else if (n == 0 || r.top() != rects_[n - 1].top() || requestCost < 0) {
            // Only a new row can close a group: one that takes a rectangle of this row reaches down to it
            // (rows between < 0), and the rows between cannot close it unless no cost is cheap.
            std::erase_if(open_, [&](int i) {
                const QRect& box = slots_[size_t(i)].box;
                const qint64 between = qint64(r.top()) - box.bottom() - 1;
                return between >= requestCost || between * std::max(box.width(), 1) >= requestCost;
            });
        }
        if (!crowded)
            for (const int i : open_)
                consider(i);
        if (best >= 0) {
            Slot& slot = slots_[size_t(best)];
            slot.box = spanning(slot.box, r);
            next_[size_t(slot.last)] = int(n);
            slot.last = int(n);
        } else {
            open_.push_back(int(slots_.size()));
            slots_.push_back({r, int(n), int(n), true});
        }
    }
}

// The same sweep for a positive cost, the one sent: a group's last row and columns within reach are
// worked out when it opens or grows, so that trying it against a rectangle mostly takes two comparisons
// (most groups are a flake's two places, far from the rectangle tried). The groups are tried in the same
// order, so the same group wins among equal costs.
void Grouping::sweepNear(qint64 requestCost, int most) {
    near_.clear();
    // The first row where a group leaves near_ (or sooner: a group that grew leaves later).
    qint64 closing = never;
    const size_t crowd = size_t(std::max(most, 1)) * 2;
    for (size_t n = 0; n < rects_.size(); ++n) {
        const QRect& r = rects_[n];
        int best = -1;
        if (slots_.size() >= crowd) {
            qint64 bestGrowth = never;
            for (size_t i = 0; i < slots_.size(); ++i)
                if (const qint64 cost = growth(slots_[i].box, r); cost < bestGrowth) {
                    bestGrowth = cost;
                    best = int(i);
                }
            // No group opens or grows cheaply any more: near_ is not needed.
            Slot& slot = slots_[size_t(best)];
            slot.box = spanning(slot.box, r);
            next_[size_t(slot.last)] = int(n);
            slot.last = int(n);
            continue;
        }
        if (r.top() >= closing) {
            // A group can take no rectangle cheaply from here down: it leaves, as it would the open list.
            closing = never;
            size_t open = 0;
            for (const Open& group : near_)
                if (r.top() < group.closeRow) {
                    near_[open++] = group;
                    closing = std::min(closing, group.closeRow);
                }
            near_.resize(open);
        }
        qint64 bestGrowth = requestCost;
        size_t bestAt = 0;
        for (size_t k = 0; k < near_.size(); ++k) {
            const Open& group = near_[k];
            if (r.right() < group.reachLeft || r.left() > group.reachRight) continue;
            if (const qint64 cost = growth(slots_[size_t(group.slot)].box, r); cost < bestGrowth) {
                bestGrowth = cost;
                best = group.slot;
                bestAt = k;
            }
        }
        if (best >= 0) {
            Slot& slot = slots_[size_t(best)];
            slot.box = spanning(slot.box, r);
            next_[size_t(slot.last)] = int(n);
            slot.last = int(n);
            near_[bestAt] = opened(best, requestCost);
        } else {
            slots_.push_back({r, int(n), int(n), true});
            near_.push_back(opened(int(slots_.size()) - 1, requestCost));
            closing = std::min(closing, near_.back().closeRow);
        }
    }
}

// Where group `slot` can still take a rectangle for less than `requestCost` (> 0): above the row where
// the rows between, times its width, reach the cost, and within columnsAcross() of its box.
Grouping::Open Grouping::opened(int slot, qint64 requestCost) const {
    const QRect& box = slots_[size_t(slot)].box;
    const qint64 across = columnsAcross(requestCost, box.height());
    return {slot, box.bottom() + 1 + columnsAcross(requestCost, box.width()), box.left() - across,
            box.right() + across};
}

// Groups that grew towards each other, then the cap: join the cheapest pair while it pays or while
// there are too many. Each group keeps its cheapest partner among the groups after it, so a join looks
// again only at the rows it touched, not at every pair.
void Grouping::joinCheap(qint64 requestCost, int most) {
    const size_t cap = size_t(std::max(most, 1));
    size_t left = slots_.size();
    // Past the cap any pair may have to join; below it only the cheap ones do.
    const qint64 reach = left > cap ? never : requestCost;
    best_.resize(slots_.size());
    if (reach > 0 && reach != never)
        firstPartners(reach);
    else
        for (size_t i = 0; i < slots_.size(); ++i)
            rescan(i, reach);
    while (left > 1) {
        // The cheapest pair, the first in order among equals.
        qint64 cost = never;
        int first = -1;
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].alive && best_[i].partner >= 0 && best_[i].cost < cost) {
                cost = best_[i].cost;
                first = int(i);
            }
        if (first < 0 || (cost >= requestCost && left <= cap)) break;
        join(size_t(first), size_t(best_[size_t(first)].partner), reach);
        --left;
    }
}

// Every group's first cheapest partner, as rescan() finds it, with the groups beyond the columns that
// could join it for less than `reach` (> 0) passed over. Only partners cheaper than `reach` are kept
// (rescan() may keep a dearer one where there is none: below the cap, which a reach means, the joining
// never takes such a pair).
void Grouping::firstPartners(qint64 reach) {
    reaches_.resize(slots_.size());
    for (size_t j = 0; j < slots_.size(); ++j) {
        const QRect& box = slots_[j].box;
        const qint64 across = columnsAcross(reach, box.height());
        reaches_[j] = {box.left() - across, box.right() + across};
    }
    for (size_t i = 0; i < slots_.size(); ++i) {
        Best best{never, -1};
        const QRect& box = slots_[i].box;
        const qint64 width = box.width();
        for (size_t j = i + 1; j < slots_.size(); ++j) {
            const qint64 between = qint64(slots_[j].box.top()) - box.bottom() - 1;
            if (between >= reach || between * width >= std::min(reach, best.cost)) break;
            if (box.right() < reaches_[j].left || box.left() > reaches_[j].right) continue;
            if (const qint64 cost = growth(box, slots_[j].box); cost < std::min(reach, best.cost))
                best = {cost, int(j)};
        }
        best_[i] = best;
    }
}

// With a `reach`, only partners cheaper than it count, and they are looked for only among the groups
// that start close enough below the group's box (the groups start in y order): two boxes with d rows
// between them cost at least d times the wider one's width to join.
void Grouping::rescan(size_t i, qint64 reach) {
    Best best{never, -1};
    const QRect& box = slots_[i].box;
    const qint64 width = std::max(box.width(), 1);
    for (size_t j = i + 1; j < slots_.size(); ++j) {
        // The groups below start lower and lower: once the rows between cost more than the best
        // partner so far (or the reach), no later group can be cheaper.
        const qint64 between = qint64(slots_[j].box.top()) - box.bottom() - 1;
        if (between >= reach || between * width >= std::min(reach, best.cost)) break;
        if (!slots_[j].alive) continue;
        const qint64 cost = growth(box, slots_[j].box);
        if (cost < best.cost || best.partner < 0) best = {cost, int(j)};
    }
    best_[i] = best;
}

// Joins `second` into `first` (first < second).
void Grouping::join(size_t first, size_t second, qint64 reach) {
    Slot &into = slots_[first], &from = slots_[second];
    into.box = spanning(into.box, from.box);
    next_[size_t(into.last)] = from.first;
    into.last = from.last;
    from.alive = false;
    rescan(first, reach);
    for (size_t k = 0; k < first; ++k) {
        if (!slots_[k].alive) continue;
        if (best_[k].partner == int(first) || best_[k].partner == int(second)) {
            rescan(k, reach);
            continue;
        }
        const qint64 cost = growth(slots_[k].box, into.box);
        if (cost < best_[k].cost || (cost == best_[k].cost && int(first) < best_[k].partner))
            best_[k] = {cost, int(first)};
    }
    for (size_t k = first + 1; k < second; ++k)
        if (slots_[k].alive && best_[k].partner == int(second)) rescan(k, reach);
}

} // namespace desk::dirtyGroups
