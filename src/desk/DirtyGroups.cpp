#include "desk/DirtyGroups.h"

#include <algorithm>
#include <limits>

namespace desk::dirtyGroups {

namespace {

qint64 area(const QRect& r) {
    return qint64(r.width()) * r.height();
}

// The pixels a box over both adds beyond the two (overlaps counted twice, so joining overlapping
// boxes always pays).
qint64 growth(const QRect& a, const QRect& b) {
    return area(a.united(b)) - area(a) - area(b);
}

void join(Group& into, Group& from) {
    into.box = into.box.united(from.box);
    into.rects.insert(into.rects.end(), from.rects.begin(), from.rects.end());
}

bool yThenX(const QRect& a, const QRect& b) {
    return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
}

} // namespace

std::vector<Group> of(std::vector<QRect> dirty, qint64 requestCost, int most) {
    std::vector<Group> groups;
    std::sort(dirty.begin(), dirty.end(), yThenX);
    // One sweep in y-then-x order: each rectangle joins the group it grows least, if that is cheap
    // (or whatever it costs once there are many groups: the joining below is quadratic in them).
    const size_t crowd = size_t(std::max(most, 1)) * 2;
    for (const QRect& r : dirty) {
        Group* best = nullptr;
        qint64 bestGrowth = groups.size() >= crowd ? std::numeric_limits<qint64>::max() : requestCost;
        for (Group& g : groups) {
            const qint64 cost = growth(g.box, r);
            if (cost < bestGrowth) {
                bestGrowth = cost;
                best = &g;
            }
        }
        if (best) {
            best->box = best->box.united(r);
            best->rects.push_back(r);
        } else {
            groups.push_back({r, {r}});
        }
    }
    // Groups that grew towards each other, then the cap: join the cheapest pair while it pays or while
    // there are too many.
    while (groups.size() > 1) {
        size_t bi = 0, bj = 0;
        qint64 bestGrowth = std::numeric_limits<qint64>::max();
        for (size_t i = 0; i < groups.size(); ++i)
            for (size_t j = i + 1; j < groups.size(); ++j) {
                const qint64 cost = growth(groups[i].box, groups[j].box);
                if (cost < bestGrowth) {
                    bestGrowth = cost;
                    bi = i;
                    bj = j;
                }
            }
        if (bestGrowth >= requestCost && int(groups.size()) <= std::max(most, 1)) break;
        join(groups[bi], groups[bj]);
        groups.erase(groups.begin() + qsizetype(bj));
    }
    // Each group's rectangles back in y-then-x order, as a clip list wants them.
    for (Group& g : groups)
        std::sort(g.rects.begin(), g.rects.end(), yThenX);
    return groups;
}

} // namespace desk::dirtyGroups
