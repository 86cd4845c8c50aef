#include "kit/FlatCache.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

QImage filled(QSize size, QRgb pixel) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(pixel);
    return image;
}

// What the cache gives the second time it is asked (the first time it only notes the pieces).
QImage twice(FlatCache& cache, const std::vector<FlatCache::Piece>& pieces, QPoint& origin) {
    cache.get(pieces, origin);
    return cache.get(pieces, origin);
}

} // namespace

// The upper piece's opaque pixels cover the lower one's, its clear pixels let it show; the same pieces
// elsewhere, the same distance apart, are the same picture.
TEST(KitFlatCache, ComposesTheTopOpaquePixelOnce) {
    FlatCache cache;
    QImage lower = filled({4, 2}, qRgb(200, 0, 0));
    QImage upper = filled({2, 2}, 0);
    upper.setPixel(1, 1, qRgb(0, 0, 200));
    QPoint origin;
    EXPECT_TRUE(cache.get({{lower, {10, 20}}, {upper, {11, 19}}}, origin).isNull())
        << "seen once: drawn piece by piece";
    const QImage picture = cache.get({{lower, {10, 20}}, {upper, {11, 19}}}, origin);
    ASSERT_EQ(picture.size(), QSize(4, 3));
    EXPECT_EQ(origin, QPoint(10, 19));
    EXPECT_EQ(picture.pixel(0, 0), 0u);              // neither piece
    EXPECT_EQ(picture.pixel(2, 1), qRgb(0, 0, 200)); // the upper piece's opaque pixel
    EXPECT_EQ(picture.pixel(1, 1), qRgb(200, 0, 0)); // its clear pixel shows the lower one
    EXPECT_EQ(picture.pixel(3, 2), qRgb(200, 0, 0));

    const QImage again = cache.get({{lower, {-5, 3}}, {upper, {-4, 2}}}, origin);
    EXPECT_EQ(origin, QPoint(-5, 2));
    EXPECT_EQ(again.cacheKey(), picture.cacheKey());
    EXPECT_TRUE(twice(cache, {{upper, {11, 19}}, {lower, {10, 20}}}, origin).pixel(2, 1) == qRgb(200, 0, 0))
        << "another order is another picture";
    EXPECT_EQ(cache.counts().first, 2u);
    EXPECT_EQ(cache.counts().composed, 2u);
    EXPECT_EQ(cache.counts().hits, 1u);
}

// Half-clear pixels or a picture past the largest kept compose to nothing.
TEST(KitFlatCache, RefusesWhatItCannotComposeExactly) {
    FlatCache cache;
    QPoint origin;
    QImage soft = filled({3, 3}, qRgb(0, 200, 0));
    soft.setPixel(2, 2, qRgba(0, 100, 0, 128));
    const QImage solid = filled({3, 3}, qRgb(0, 0, 200));
    EXPECT_TRUE(twice(cache, {{solid, {0, 0}}, {soft, {1, 1}}}, origin).isNull());
    EXPECT_EQ(cache.counts().refused, 1u);
    EXPECT_TRUE(twice(cache, {{solid, {0, 0}}, {solid, {300, 300}}}, origin).isNull()); // 303 x 303
    EXPECT_FALSE(twice(cache, {{solid, {0, 0}}, {solid, {200, 200}}}, origin).isNull());
}

// Many poses keep at most the cache's bytes, the least recently used going first.
TEST(KitFlatCache, KeepsItsBoundDroppingTheLeastRecentlyUsed) {
    FlatCache cache;
    const QImage a = filled({40, 60}, qRgb(1, 2, 3)), b = filled({20, 20}, qRgb(4, 5, 6));
    QPoint origin;
    for (int pose = 0; pose < 200; ++pose) {
        twice(cache, {{a, {0, 0}}, {b, {pose % 20, pose / 20}}}, origin);
        cache.get({{a, {0, 0}}, {b, {0, 0}}}, origin); // asked for every frame
        cache.endFrame();
        ASSERT_LE(cache.bytes(), FlatCache::capacityBytes);
    }
    EXPECT_GT(cache.size(), 10u);
    const quint64 composed = cache.counts().composed;
    cache.get({{a, {0, 0}}, {b, {0, 0}}}, origin);
    EXPECT_EQ(cache.counts().composed, composed) << "the pose asked for every frame stays";
    twice(cache, {{a, {0, 0}}, {b, {1, 0}}}, origin);
    EXPECT_EQ(cache.counts().composed, composed + 1) << "the first of many poses is gone";
}
