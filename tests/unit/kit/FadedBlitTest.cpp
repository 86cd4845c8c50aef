#include "kit/FadedBlit.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A star-like picture: a clear frame, then a few colours in blocks of 3x3 (pixel art scaled up), some
// of them partly transparent, premultiplied as sprites are.
QImage star() {
    QImage image(33, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRgb colours[] = {qPremultiply(qRgba(255, 240, 150, 255)), qPremultiply(qRgba(255, 255, 255, 255)),
                            qPremultiply(qRgba(250, 200, 60, 170)), qPremultiply(qRgba(120, 90, 30, 37))};
    for (int ty = 1; ty < 11; ++ty)
        for (int tx = 1; tx < 10; ++tx) {
            if (std::abs(tx - 5) + std::abs(ty - 6) > 5) continue; // a diamond: the corners stay clear
            const QRgb c = colours[(tx * 7 + ty * 3) % 4];
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx)
                    image.setPixel(tx * 3 + dx, ty * 3 + dy, c);
        }
    return image;
}

// What it is drawn over: clear sky, opaque, partly transparent and faint pixels, all premultiplied.
QImage sky(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(15);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int kind = (x / 5 + y / 4) % 4;
            const int alpha = kind == 0 ? 0 : kind == 1 ? 255 : int(random.bounded(1, 256));
            image.setPixel(x, y,
                           qPremultiply(qRgba(int(random.bounded(256)), int(random.bounded(256)),
                                              int(random.bounded(256)), alpha)));
        }
    return image;
}

QImage painted(const QImage& background, QPoint at, const QImage& picture, double opacity,
               const QRect& clip) {
    QImage image = background.copy();
    QPainter painter(&image);
    painter.setClipRect(clip);
    painter.setOpacity(opacity);
    painter.drawImage(at, picture);
    return image;
}

} // namespace

// The painter's blend of a faded picture is the reference: every opacity level it knows, over every
// kind of pixel below, whole and clipped, at the picture's edges, partly off the target, and where
// rows drawn over clear sky give way to rows over other pixels; faded on the way, or faded once for
// its level and copied.
TEST(KitFadedBlit, DrawsThePixelsAPainterDrawsAtEveryOpacity) {
    const QImage picture = star();
    const QImage background = sky(QSize(60, 50));
    QImage clearBand = background.copy(); // clear sky in rows 20-29, pixels of all kinds around
    for (int y = 20; y < 30; ++y)
        for (int x = 0; x < clearBand.width(); ++x)
            clearBand.setPixel(x, y, 0);
    const struct {
        const char* name;
        QPoint at;
        QRect clip;
        const QImage& below;
    } places[] = {
        {"whole", {10, 6}, {0, 0, 60, 50}, background},
        {"clipped through the middle", {10, 6}, {20, 15, 9, 40}, background},
        {"partly off the target", {40, -10}, {0, 0, 60, 50}, background},
        // The band begins inside a row of texels and ends at the top of one.
        {"across a band of clear sky", {10, 3}, {0, 0, 60, 50}, clearBand},
    };
    for (const auto& place : places)
        for (int level = 0; level < 256; ++level) {
            const double opacity = (level + 0.6) / 256; // between two levels: which one counts
            QImage image = place.below.copy();
            ASSERT_TRUE(kit::fadedBlit::draw(image, place.at, picture, opacity, place.clip));
            ASSERT_EQ(image, painted(place.below, place.at, picture, opacity, place.clip))
                << place.name << ", opacity " << opacity;
            // The picture faded once for its level and copied gives the same pixels.
            QImage copied = place.below.copy();
            const QImage faded = kit::fadedBlit::faded(picture, kit::fadedBlit::level(opacity));
            ASSERT_TRUE(kit::fadedBlit::drawFaded(copied, place.at, faded, place.clip));
            ASSERT_EQ(copied, image) << place.name << ", kept faded at level " << level;
        }
}

TEST(KitFadedBlit, LeavesWholeOpacityAndOtherFormatsToThePainter) {
    const QImage picture = star();
    QImage image = sky(QSize(40, 40));
    const QImage before = image.copy();
    EXPECT_FALSE(kit::fadedBlit::draw(image, {0, 0}, picture, 1.0, image.rect()));
    EXPECT_FALSE(kit::fadedBlit::draw(image, {0, 0}, picture.convertToFormat(QImage::Format_ARGB32), 0.5,
                                      image.rect()));
    QImage plain = before.convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(kit::fadedBlit::draw(plain, {0, 0}, picture, 0.5, plain.rect()));
    EXPECT_TRUE(kit::fadedBlit::faded(picture.convertToFormat(QImage::Format_ARGB32), 128).isNull());
    EXPECT_FALSE(kit::fadedBlit::drawFaded(plain, {0, 0}, kit::fadedBlit::faded(picture, 128), plain.rect()));
    EXPECT_EQ(image, before);
    // Fully faded: nothing to draw, and nothing drawn.
    EXPECT_TRUE(kit::fadedBlit::draw(image, {0, 0}, picture, 0.001, image.rect()));
    EXPECT_EQ(image, before);
}
