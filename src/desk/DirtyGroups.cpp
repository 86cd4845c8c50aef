#include "desk/DirtyGroups.h"

#include <algorithm>
#include <limits>
#include <optional>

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

void join(Group& into, Group& from) {
    into.box = into.box.united(from.box);
    into.rects.insert(into.rects.end(), from.rects.begin(), from.rects.end());
}

bool yThenX(const QRect& a, const QRect& b) {
    return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
}

constexpr qint64 never = std::numeric_limits<qint64>::max();

// The cheapest pair of groups, joined again and again: each group keeps its cheapest partner among the
// groups after it, so a join looks again only at the rows it touched, not at every pair. With a `reach`,
// only partners cheaper than it count, and they are looked for only among the groups that start close
// enough below a group's box (the groups start in y order): two boxes with d rows between them cost at
// least d times the wider one's width to join.
class Pairs {
public:
    Pairs(std::vector<Group>& groups, qint64 reach)
        : groups_(groups)
        , reach_(reach)
        , alive_(groups.size(), true)
        , best_(groups.size()) {
        for (size_t i = 0; i < groups_.size(); ++i)
            rescan(i);
    }

    // The cheapest pair (the first in order among equals), or false when fewer than two are left.
    bool cheapest(size_t& first, size_t& second, qint64& cost) const {
        cost = never;
        bool found = false;
        for (size_t i = 0; i < groups_.size(); ++i)
            if (alive_[i] && best_[i].partner >= 0 && best_[i].cost < cost) {
                cost = best_[i].cost;
                first = i;
                second = size_t(best_[i].partner);
                found = true;
            }
        return found;
    }

    // Joins `second` into `first` (first < second).
    void join(size_t first, size_t second) {
        dirtyGroups::join(groups_[first], groups_[second]);
        alive_[second] = false;
        rescan(first);
        for (size_t k = 0; k < first; ++k) {
            if (!alive_[k]) continue;
            if (best_[k].partner == int(first) || best_[k].partner == int(second)) {
                rescan(k);
                continue;
            }
            const qint64 cost = growth(groups_[k].box, groups_[first].box);
            if (cost < best_[k].cost || (cost == best_[k].cost && int(first) < best_[k].partner))
                best_[k] = {cost, int(first)};
        }
        for (size_t k = first + 1; k < second; ++k)
            if (alive_[k] && best_[k].partner == int(second)) rescan(k);
    }

    size_t count() const { return size_t(std::count(alive_.begin(), alive_.end(), true)); }

    // The groups left, in their order.
    void keepAlive() {
        size_t kept = 0;
        for (size_t i = 0; i < groups_.size(); ++i)
            if (alive_[i]) {
                if (kept != i) groups_[kept] = std::move(groups_[i]);
                ++kept;
            }
        groups_.resize(kept);
    }

private:
    struct Best {
        qint64 cost = never;
        int partner = -1;
    };

    void rescan(size_t i) {
        Best best;
        const QRect& box = groups_[i].box;
        const qint64 width = std::max(box.width(), 1);
        for (size_t j = i + 1; j < groups_.size(); ++j) {
            // The groups below start lower and lower: once the rows between cost more than the best
            // partner so far (or the reach), no later group can be cheaper.
            const qint64 between = qint64(groups_[j].box.top()) - box.bottom() - 1;
            if (between >= reach_ || between * width >= std::min(reach_, best.cost)) break;
            if (!alive_[j]) continue;
            const qint64 cost = growth(box, groups_[j].box);
            if (cost < best.cost || best.partner < 0) best = {cost, int(j)};
        }
        best_[i] = best;
    }

    std::vector<Group>& groups_;
    qint64 reach_;
    std::vector<bool> alive_;
    std::vector<Best> best_;
};

} // namespace

std::vector<Group> of(std::vector<QRect> dirty, qint64 requestCost, int most) {
    std::vector<Group> groups;
    std::erase_if(dirty, [](const QRect& r) { return r.isEmpty(); });
    std::sort(dirty.begin(), dirty.end(), yThenX);
    // One sweep in y-then-x order: each rectangle joins the group it grows least, if that is cheap
    // (or whatever it costs once there are many groups: the joining below is quadratic in them).
    // Groups whose box ends so far above the sweep that the rows between, times the box's width, reach
    // `requestCost` cannot take a rectangle cheaply any more (d rows between boxes cost at least d times
    // the wider one's width), so they leave the open list.
    const size_t crowd = size_t(std::max(most, 1)) * 2;
    std::vector<size_t> open;
    for (const QRect& r : dirty) {
        const bool crowded = groups.size() >= crowd;
        std::optional<size_t> best;
        qint64 bestGrowth = crowded ? never : requestCost;
        const auto consider = [&](size_t i) {
            const qint64 cost = growth(groups[i].box, r);
            if (cost < bestGrowth) {
                bestGrowth = cost;
                best = i;
            }
        };
        if (crowded) {
            for (size_t i = 0; i < groups.size(); ++i)
                consider(i);
        } else {
            std::erase_if(open, [&](size_t i) {
                const qint64 between = qint64(r.top()) - groups[i].box.bottom() - 1;
                return between >= requestCost || between * std::max(groups[i].box.width(), 1) >= requestCost;
            });
            for (size_t i : open)
                consider(i);
        }
        if (best) {
            groups[*best].box = groups[*best].box.united(r);
            groups[*best].rects.push_back(r);
        } else {
            open.push_back(groups.size());
            groups.push_back({r, {r}});
        }
    }
    // Groups that grew towards each other, then the cap: join the cheapest pair while it pays or while
    // there are too many.
    size_t left = groups.size();
    // Past the cap any pair may have to join; below it only the cheap ones do.
    Pairs pairs(groups, left > size_t(std::max(most, 1)) ? never : requestCost);
    size_t first = 0, second = 0;
    qint64 cost = never;
    while (left > 1 && pairs.cheapest(first, second, cost)) {
        if (cost >= requestCost && left <= size_t(std::max(most, 1))) break;
        pairs.join(first, second);
        --left;
    }
    pairs.keepAlive();
    // Each group's rectangles back in y-then-x order, as a clip list wants them.
    for (Group& g : groups)
        std::sort(g.rects.begin(), g.rects.end(), yThenX);
    // The lowest box first (see the header); equal corners keep their order.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.box.top() != b.box.top() ? a.box.top() > b.box.top() : a.box.left() < b.box.left();
    });
    return groups;
}

} // namespace desk::dirtyGroups
