#include "kit/FadedCache.h"
#include "kit/FadedBlit.h"

#include <gtest/gtest.h>

namespace {

QImage picture(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(qPremultiply(qRgba(250, 200, 60, 170)));
    return image;
}

} // namespace

// A level asked for again is the picture made the first time, faded as fadedBlit fades it; pictures too
// large or of another format are left to be faded as they are drawn.
TEST(KitFadedCache, KeepsEachLevelOfASmallPictureOnce) {
    kit::FadedCache cache;
    const QImage star = picture(33);
    const QImage& first = cache.get(star, 100);
    const qint64 key = first.cacheKey();
    EXPECT_EQ(first, kit::fadedBlit::faded(star, 100));
    cache.endFrame();
    EXPECT_EQ(cache.get(star, 100).cacheKey(), key);
    EXPECT_NE(cache.get(star, 101).cacheKey(), key);
    EXPECT_TRUE(cache.get(picture(65), 100).isNull());
    EXPECT_TRUE(cache.get(star.convertToFormat(QImage::Format_ARGB32), 100).isNull());
}

// Past its budget the pictures not asked for lately go; those the last frame drew stay.
TEST(KitFadedCache, DropsThePicturesNotAskedForLatelyOncePastItsBudget) {
    kit::FadedCache cache;
    const QImage tile = picture(64);                                          // 16 KB a level
    const int whole = int(kit::FadedCache::budgetBytes / tile.sizeInBytes()); // levels the budget holds
    ASSERT_GT(whole, 8);
    ASSERT_LE(2 * whole, 257);
    std::vector<qint64> keys(2 * whole);
    for (int level = 0; level < whole; ++level)
        keys[level] = cache.get(tile, level).cacheKey();
    cache.endFrame();
    for (int level = whole; level < 2 * whole; ++level)
        keys[level] = cache.get(tile, level).cacheKey();
    cache.endFrame();
    EXPECT_NE(cache.get(tile, 5).cacheKey(), keys[5]) << "made again";
    EXPECT_EQ(cache.get(tile, 2 * whole - 1).cacheKey(), keys[2 * whole - 1]) << "kept";

    // Within the budget nothing goes, however long unasked.
    kit::FadedCache small;
    const qint64 kept = small.get(tile, 7).cacheKey();
    for (int frame = 0; frame < 1000; ++frame)
        small.endFrame();
    EXPECT_EQ(small.get(tile, 7).cacheKey(), kept);
}
