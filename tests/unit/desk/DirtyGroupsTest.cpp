#include "desk/DirtyGroups.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <tuple>

namespace {

using desk::dirtyGroups::Group;
using desk::dirtyGroups::of;

qint64 area(const QRect& r) {
    return qint64(r.width()) * r.height();
}

QRegion regionOf(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

// What every grouping must keep: each rectangle of the region in exactly one group, inside its box,
// in y-then-x order (the order a clip list is sent in), the groups lowest box first (the order that
// costs the server least to add to its damage), and no more groups than allowed.
void expectSound(const QRegion& dirty, const std::vector<Group>& groups, int most) {
    EXPECT_LE(int(groups.size()), most);
    for (size_t i = 1; i < groups.size(); ++i) {
        const QRect &a = groups[i - 1].box, &b = groups[i].box;
        EXPECT_TRUE(a.top() > b.top() || (a.top() == b.top() && a.left() < b.left()))
            << "group " << i << " is not the lowest of those left";
    }
    auto key = [](const QRect& r) { return std::tuple(r.x(), r.y(), r.width(), r.height()); };
    std::set<std::tuple<int, int, int, int>> unsent;
    for (const QRect& r : dirty)
        unsent.insert(key(r));
    for (const Group& g : groups) {
        ASSERT_FALSE(g.rects.empty());
        for (size_t i = 0; i < g.rects.size(); ++i) {
            EXPECT_TRUE(g.box.contains(g.rects[i])) << "a rectangle outside its box";
            EXPECT_EQ(unsent.erase(key(g.rects[i])), 1u) << "not the region's, or sent twice";
            if (i > 0) {
                const QRect &a = g.rects[i - 1], &b = g.rects[i];
                EXPECT_TRUE(a.y() < b.y() || (a.y() == b.y() && a.x() < b.x())) << "not in y-then-x order";
            }
        }
    }
    EXPECT_TRUE(unsent.empty()) << unsent.size() << " rectangles left out";
}

TEST(DeskDirtyGroups, NearRectanglesShareABoxFarOnesKeepTheirOwn) {
    struct Case {
        const char* name;
        std::vector<QRect> rects;
        std::vector<QRect> boxes; // expected, in any order
    };
    const qint64 cost = 16 * 16;
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"one", {{10, 10, 6, 16}}, {{10, 10, 6, 16}}},
        // Two flakes side by side: the gap costs 4 x 10 pixels, less than a request.
        {"neighbours", {{100, 100, 6, 10}, {110, 100, 6, 10}}, {{100, 100, 16, 10}}},
        // A flake's step cut into bands by another's: the pieces join again.
        {"banded pieces", {{100, 100, 3, 13}, {102, 105, 3, 13}}, {{100, 100, 5, 18}}},
        {"far apart", {{100, 100, 6, 10}, {400, 300, 6, 10}}, {{100, 100, 6, 10}, {400, 300, 6, 10}}},
        // Just too far: a box over both would add 16 x 16 pixels or more.
        {"a request's worth apart", {{0, 0, 16, 16}, {0, 32, 16, 16}}, {{0, 0, 16, 16}, {0, 32, 16, 16}}},
        {"a pixel nearer", {{0, 0, 16, 16}, {0, 31, 16, 16}}, {{0, 0, 16, 47}}},
    };
    for (const Case& c : cases) {
        const QRegion dirty = regionOf(c.rects);
        const auto groups = of(dirty, cost, 16);
        expectSound(dirty, groups, 16);
        std::vector<QRect> boxes;
        for (const Group& g : groups)
            boxes.push_back(g.box);
        auto order = [](const QRect& a, const QRect& b) {
            return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
        };
        std::sort(boxes.begin(), boxes.end(), order);
        std::vector<QRect> expected = c.boxes;
        std::sort(expected.begin(), expected.end(), order);
        EXPECT_EQ(boxes, expected) << c.name;
    }
}

// A screen of falling snow: flakes' old and new places, as the renderer dirties them.
QRegion snowfield(int flakes, quint32 seed) {
    QRandomGenerator random(seed);
    QRegion dirty;
    for (int i = 0; i < flakes; ++i) {
        const int side = random.bounded(4) == 0 ? 6 : 3;
        const int x = random.bounded(1900), y = random.bounded(1060), dx = random.bounded(-1, 2);
        dirty += QRect(QPoint(x, y), QPoint(x + dx + side, y + 10 + side) - QPoint(1, 1)).normalized();
    }
    return dirty;
}

TEST(DeskDirtyGroups, SnowGroupsKeepEveryRectangleAndBoundTheExtraPixels) {
    for (const quint32 seed : {1u, 2u, 3u}) {
        const QRegion dirty = snowfield(80, seed);
        const qint64 cost = 32 * 32;
        const auto groups = of(dirty, cost, 1000);
        expectSound(dirty, groups, 1000);
        EXPECT_LT(int(groups.size()), dirty.rectCount()) << "near pieces join";
        // Each join added fewer pixels than a request costs.
        qint64 boxes = 0, dirtyPixels = 0;
        for (const Group& g : groups)
            boxes += area(g.box);
        for (const QRect& r : dirty)
            dirtyPixels += area(r);
        EXPECT_LE(boxes, dirtyPixels + cost * (dirty.rectCount() - qint64(groups.size()))) << "seed " << seed;
    }
}

TEST(DeskDirtyGroups, ScatteredRegionIsCappedAtTheMostGroups) {
    const QRegion dirty = snowfield(600, 7);
    ASSERT_GT(dirty.rectCount(), 600);
    for (const int most : {1, 4, 16}) {
        const auto groups = of(dirty, 1, most);
        expectSound(dirty, groups, most);
        EXPECT_EQ(int(groups.size()), most);
    }
}

// The joining keeps each group's cheapest partner instead of trying every pair at every join; it must
// join exactly the pairs that trying every pair does (the cheapest, the first among equals), whatever
// the field, the cost of a request and the cap (below the cap it looks only at near groups).
std::vector<Group> everyPairEachTime(const std::vector<QRect>& dirty, qint64 cost, int most) {
    auto growth = [](const QRect& a, const QRect& b) { return area(a.united(b)) - area(a) - area(b); };
    std::vector<Group> groups;
    const size_t crowd = size_t(most) * 2;
    for (const QRect& r : dirty) {
        Group* best = nullptr;
        qint64 bestGrowth = groups.size() >= crowd ? std::numeric_limits<qint64>::max() : cost;
        for (Group& g : groups)
            if (const qint64 c = growth(g.box, r); c < bestGrowth) {
                bestGrowth = c;
                best = &g;
            }
        if (best) {
            best->box = best->box.united(r);
            best->rects.push_back(r);
        } else {
            groups.push_back({r, {r}});
        }
    }
    while (groups.size() > 1) {
        size_t bi = 0, bj = 0;
        qint64 bestGrowth = std::numeric_limits<qint64>::max();
        for (size_t i = 0; i < groups.size(); ++i)
            for (size_t j = i + 1; j < groups.size(); ++j)
                if (const qint64 c = growth(groups[i].box, groups[j].box); c < bestGrowth) {
                    bestGrowth = c;
                    bi = i;
                    bj = j;
                }
        if (bestGrowth >= cost && int(groups.size()) <= most) break;
        groups[bi].box = groups[bi].box.united(groups[bj].box);
        groups[bi].rects.insert(groups[bi].rects.end(), groups[bj].rects.begin(), groups[bj].rects.end());
        groups.erase(groups.begin() + qsizetype(bj));
    }
    // Handed out lowest box first, as of() does.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.box.top() != b.box.top() ? a.box.top() > b.box.top() : a.box.left() < b.box.left();
    });
    return groups;
}

std::vector<Group> everyPairEachTime(const QRegion& dirty, qint64 cost, int most) {
    return everyPairEachTime(std::vector<QRect>(dirty.begin(), dirty.end()), cost, most);
}

// A night sky's step: twinkling stars (33 x 36 pixels) scattered among the falling snow, and a wide
// low strip, so groups of very different widths lie near each other.
QRegion skyfield(int flakes, quint32 seed) {
    QRandomGenerator random(seed + 100);
    QRegion dirty = snowfield(flakes, seed);
    for (int i = 0; i < 26; ++i)
        dirty += QRect(random.bounded(1880), random.bounded(560), 33, 36);
    dirty += QRect(300, 700 + random.bounded(200), 700, 4);
    return dirty;
}

TEST(DeskDirtyGroups, JoinsThePairsTryingEveryPairWould) {
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        const QRegion dirty =
            seed <= 4 ? snowfield(40 + 60 * int(seed), seed) : skyfield(60 * int(seed - 4), seed);
        for (const qint64 cost : {qint64(16 * 16), qint64(64 * 64)})
            for (const int most : {1, 5, 16, 64, 256}) {
                const auto groups = of(dirty, cost, most);
                const auto expected = everyPairEachTime(dirty, cost, most);
                ASSERT_EQ(groups.size(), expected.size())
                    << "seed " << seed << " cost " << cost << " most " << most;
                for (size_t i = 0; i < groups.size(); ++i) {
                    EXPECT_EQ(groups[i].box, expected[i].box) << "seed " << seed << " group " << i;
                    EXPECT_EQ(groups[i].rects.size(), expected[i].rects.size())
                        << "seed " << seed << " group " << i;
                }
            }
    }
}

// Groups and rectangles are ruled out by the rows and columns between them before their cost is worked
// out: pieces just cheap enough must still join, across and down, in the sweep and among groups that
// grew towards each other.
TEST(DeskDirtyGroups, PiecesJustCheapEnoughJoinAndAPixelFurtherDoNot) {
    struct Case {
        const char* name;
        std::vector<QRect> rects;
        bool joined;
    };
    // Two flakes' 3 x 3 pieces cost 3 a row or column between them; beside a 3 x 4 piece a row higher, 4.
    auto growingApart = [](int x) {
        // Two groups opened too far apart, each grown towards the other to 63 x 6: 6 a column between.
        return std::vector<QRect>{{0, 0, 3, 3}, {x, 0, 3, 3}, {3, 3, 60, 3}, {x - 60, 3, 60, 3}};
    };
    const std::vector<Case> cases = {
        {"85 rows below", {{0, 0, 3, 3}, {0, 88, 3, 3}}, true},
        {"86 rows below", {{0, 0, 3, 3}, {0, 89, 3, 3}}, false},
        {"85 columns right", {{0, 0, 3, 3}, {88, 0, 3, 3}}, true},
        {"86 columns right", {{0, 0, 3, 3}, {89, 0, 3, 3}}, false},
        {"63 columns left of a taller one", {{100, 0, 3, 4}, {34, 1, 3, 3}}, true},
        {"64 columns left of a taller one", {{100, 0, 3, 4}, {33, 1, 3, 3}}, false},
        {"grown to 42 columns apart", growingApart(165), true},
        {"grown to 43 columns apart", growingApart(166), false},
    };
    for (const Case& c : cases) {
        std::vector<QRect> shuffled(c.rects.rbegin(), c.rects.rend());
        desk::dirtyGroups::Grouping grouping;
        const std::vector<QRect>& boxes = grouping.boxes(shuffled, 16 * 16, 16);
        QRect all;
        for (const QRect& r : c.rects)
            all |= r;
        if (c.joined) {
            EXPECT_EQ(boxes, std::vector<QRect>{all}) << c.name;
        } else {
            EXPECT_GT(boxes.size(), 1u) << c.name;
        }
    }
}

// Fields where the ruling out matters: costs equal to either side, gaps at the edge of cheap, rectangles
// spread far and below zero, handed over in no order, as the presenter hands them.
TEST(DeskDirtyGroups, UnorderedLatticesAndMirrorsJoinAsTryingEveryPair) {
    QRandomGenerator random(11);
    for (int field = 0; field < 240; ++field) {
        QRegion dirty;
        const int kind = field % 3;
        for (int i = 0, n = 1 + int(random.bounded(kind == 2 ? 200 : 30)); i < n; ++i) {
            const int w = 1 + int(random.bounded(4)), h = 1 + int(random.bounded(4));
            if (kind == 0) {
                dirty += QRect(int(random.bounded(30)) * 7, int(random.bounded(30)) * 5, w, h);
            } else if (kind == 1) {
                const int x = int(random.bounded(60)), y = int(random.bounded(60));
                dirty += QRect(100 + x, y, w, h);
                dirty += QRect(100 - x - w, y, w, h);
            } else {
                dirty += QRect(int(random.bounded(-50000, 50000)), int(random.bounded(-500, 500)),
                               int(random.bounded(1, 300)), h);
            }
        }
        std::vector<QRect> rects(dirty.begin(), dirty.end());
        for (size_t i = rects.size(); i > 1; --i)
            std::swap(rects[i - 1], rects[size_t(random.bounded(int(i)))]);
        const qint64 cost = std::vector<qint64>{16 * 16, 20, 30, 40, 50, 100000}[size_t(field / 3 % 6)];
        const int most = field % 7 == 0 ? 4 : 256;
        const auto expected = everyPairEachTime(dirty, cost, most);
        desk::dirtyGroups::Grouping grouping;
        const std::vector<QRect>& boxes = grouping.boxes(rects, cost, most);
        ASSERT_EQ(boxes.size(), expected.size()) << "field " << field << " cost " << cost;
        for (size_t k = 0; k < boxes.size(); ++k) {
            EXPECT_EQ(boxes[k], expected[k].box) << "field " << field << " box " << k;
            EXPECT_EQ(grouping.members(k).size(), expected[k].rects.size())
                << "field " << field << " box " << k;
        }
    }
}

} // namespace

namespace {

// The presenter keeps one Grouping for every frame: what a frame leaves in its buffers (a crowd of
// groups, members linked across them) must not leak into the next, smaller or emptier, frame.
TEST(DeskDirtyGroups, OneGroupingFrameAfterFrameAnswersAsOfDoes) {
    desk::dirtyGroups::Grouping grouping;
    const std::vector<std::pair<QRegion, int>> frames = {
        {snowfield(280, 1), 16}, {skyfield(60, 5), 256},
        {QRegion(), 256},        {QRegion(QRect(10, 10, 4, 4)), 256},
        {snowfield(40, 2), 5},   {snowfield(280, 3), 256}};
    for (size_t f = 0; f < frames.size(); ++f) {
        const auto& [dirty, most] = frames[f];
        const std::vector<QRect> rects(dirty.begin(), dirty.end());
        const std::vector<QRect>& boxes = grouping.boxes(rects, desk::dirtyGroups::requestCostPixels, most);
        const auto expected = of(dirty, desk::dirtyGroups::requestCostPixels, most);
        ASSERT_EQ(boxes.size(), expected.size()) << "frame " << f;
        for (size_t k = 0; k < boxes.size(); ++k) {
            EXPECT_EQ(boxes[k], expected[k].box) << "frame " << f << " box " << k;
            EXPECT_EQ(grouping.members(k), expected[k].rects) << "frame " << f << " box " << k;
        }
    }
}

} // namespace
