#include "desk/ShownApart.h"

#include <QRandomGenerator>
#include <QRegion>
#include <gtest/gtest.h>

namespace {

qint64 areaOf(const QRegion& region) {
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    return area;
}

QRegion regionOf(const std::vector<QRect>& boxes) {
    QRegion region;
    qint64 area = 0;
    for (const QRect& b : boxes) {
        region += b;
        area += qint64(b.width()) * b.height();
    }
    EXPECT_EQ(area, areaOf(region)) << "disjoint";
    return region;
}

TEST(ShownApart, CutsAndFindsBoxesAcrossBands) {
    desk::ShownApart apart;
    EXPECT_TRUE(apart.empty());
    EXPECT_FALSE(apart.meets(QRect(0, 0, 100, 100)));
    // Spanning three bands; found from each of them, and not one pixel beside it.
    const QRect star(100, 50, 40, 100);
    apart.add(star);
    EXPECT_TRUE(apart.meets(QRect(139, 60, 5, 5)));
    EXPECT_TRUE(apart.meets(QRect(120, 149, 1, 1)));
    EXPECT_TRUE(apart.meets(QRect(0, 100, 101, 1)));
    EXPECT_FALSE(apart.meets(QRect(140, 50, 10, 100)));
    EXPECT_FALSE(apart.meets(QRect(100, 150, 40, 300)));
    // A flake passing through it leaves the pieces around it.
    apart.forget(QRect(110, 90, 10, 10));
    EXPECT_EQ(regionOf(apart.boxes()), QRegion(star) - QRegion(110, 90, 10, 10));
    EXPECT_FALSE(apart.meets(QRect(112, 92, 3, 3)));
    EXPECT_TRUE(apart.meets(QRect(112, 92, 3, 9)));
    apart.forget(star);
    EXPECT_TRUE(apart.empty());
    EXPECT_TRUE(apart.boxes().empty());
    EXPECT_FALSE(apart.meets(star));
}

// Many frames of overlapping adds and cuts (slots used again, entries listed again) against a plain
// region of the same pixels.
TEST(ShownApart, AgreesWithARegionOverManyFrames) {
    QRandomGenerator random(7);
    desk::ShownApart apart;
    QRegion shown;
    const auto randomRect = [&](int most) {
        return QRect(random.bounded(600), random.bounded(400), 1 + random.bounded(most),
                     1 + random.bounded(most));
    };
    for (int frame = 0; frame < 160; ++frame) {
        for (int k = 0; k < 30; ++k) {
            const QRect box = randomRect(frame % 40 == 0 ? 200 : 30);
            if (random.bounded(3) == 0) {
                apart.forget(box);
                shown -= box;
            } else {
                // Drawn alone: first cut where it goes, then its pixels added.
                apart.forget(box);
                shown -= box;
                const QRect inside =
                    box.adjusted(0, 0, -random.bounded(box.width()), -random.bounded(box.height()));
                apart.add(inside);
                shown += inside;
            }
        }
        for (int k = 0; k < 40; ++k) {
            const QRect look = randomRect(60);
            ASSERT_EQ(apart.meets(look), shown.intersects(look))
                << "frame " << frame << " " << look.x() << "," << look.y();
        }
        if (frame % 20 == 0) {
            ASSERT_EQ(regionOf(apart.boxes()), shown) << "frame " << frame;
        }
        if (frame == 100) {
            apart.clear();
            shown = QRegion();
            ASSERT_TRUE(apart.empty());
        }
    }
    EXPECT_EQ(regionOf(apart.boxes()), shown);
    EXPECT_EQ(apart.empty(), shown.isEmpty());
}

} // namespace
