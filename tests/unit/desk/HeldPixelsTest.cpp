#include "desk/HeldPixels.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const QRect area(0, 0, 64, 48);

QRegion regionOf(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects) {
        EXPECT_FALSE(region.intersects(r)) << "disjoint";
        region += r;
    }
    return region;
}

// Things standing in for drawn items: each paints its rectangle in its colour.
struct Thing {
    QRect rect;
    QRgb colour;
};

QImage pictureOf(const std::vector<Thing>& things) {
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const Thing& t : things)
        painter.fillRect(t.rect, QColor::fromRgba(t.colour));
    return image;
}

// Draws `asked` as a window would: clears and paints only what the plan says must be, and checks that
// the picture then matches the things exactly, everywhere (a pixel left uncleared shows).
void drawAndCheck(desk::HeldPixels& held, QImage& image, const std::vector<Thing>& things,
                  const std::vector<QRect>& asked, const char* what) {
    std::vector<QRect> painted, draw, blank;
    for (const QRect& r : asked)
        for (const Thing& t : things)
            if (const QRect in = t.rect & r; !in.isEmpty()) painted.push_back(in);
    held.plan(asked, painted, draw, blank);
    const QRegion drawn = regionOf(draw), left = regionOf(blank);
    EXPECT_FALSE(drawn.intersects(left)) << what;
    EXPECT_EQ(drawn | left, regionOf(asked) & area) << what << ": the plan covers what was asked";
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : draw)
        painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRect& r : draw) {
        painter.setClipRect(r);
        for (const Thing& t : things)
            painter.fillRect(t.rect, QColor::fromRgba(t.colour));
    }
    painter.end();
    ASSERT_EQ(image, pictureOf(things)) << what;
}

TEST(DeskHeldPixels, AFreshPictureDrawsOnlyWhereThingsPaintAndAMovedThingClearsWhereItWas) {
    desk::HeldPixels held;
    held.reset(area);
    std::vector<QRect> draw, blank;
    held.plan({area}, {QRect(10, 10, 8, 6)}, draw, blank);
    EXPECT_EQ(regionOf(draw), QRegion(10, 10, 8, 6));
    EXPECT_EQ(regionOf(blank), QRegion(area) - QRegion(10, 10, 8, 6));

    // Drawn whole again with the thing elsewhere: its old place is cleared, the rest left alone.
    held.plan({area}, {QRect(40, 30, 8, 6)}, draw, blank);
    EXPECT_EQ(regionOf(draw), QRegion(10, 10, 8, 6) | QRegion(40, 30, 8, 6));
    EXPECT_EQ(held.region(), QRegion(40, 30, 8, 6));

    // Part of the old place asked again: nothing is there any more.
    held.plan({QRect(0, 0, 20, 20)}, {}, draw, blank);
    EXPECT_TRUE(draw.empty());
    EXPECT_EQ(regionOf(blank), QRegion(0, 0, 20, 20));

    // Outside the picture is neither drawn nor blank.
    held.plan({QRect(60, 40, 10, 10)}, {}, draw, blank);
    EXPECT_TRUE(draw.empty());
    EXPECT_EQ(regionOf(blank), QRegion(60, 40, 4, 8));

    held.reset(area);
    held.plan({QRect(40, 30, 8, 6)}, {}, draw, blank);
    EXPECT_TRUE(draw.empty()) << "a new picture holds nothing";
}

TEST(DeskHeldPixels, RaggedDrawingsTakeTheWholePictureUntilItIsDrawnWhole) {
    desk::HeldPixels held;
    held.reset(area);
    std::vector<QRect> painted, draw, blank;
    for (int i = 0; i <= desk::HeldPixels::mostRects; ++i)
        painted.emplace_back(i % 16 * 4, i / 16 * 4, 2, 2);
    held.plan({area}, painted, draw, blank);
    EXPECT_TRUE(held.whole());
    EXPECT_EQ(regionOf(draw), regionOf(painted));

    // Everything asked is drawn now, even where nothing was: where things paint is not asked for.
    EXPECT_FALSE(held.needsPainted({QRect(1, 45, 5, 2)}));
    EXPECT_TRUE(held.needsPainted({area}));
    held.plan({QRect(1, 45, 5, 2)}, {}, draw, blank);
    EXPECT_EQ(draw, std::vector<QRect>{QRect(1, 45, 5, 2)});
    EXPECT_TRUE(blank.empty());

    // A whole drawing clears all of it and finds out again where things are.
    held.plan({area}, {QRect(3, 3, 4, 4)}, draw, blank);
    EXPECT_FALSE(held.whole());
    EXPECT_EQ(regionOf(draw), QRegion(area));
    EXPECT_EQ(held.region(), QRegion(3, 3, 4, 4));
}

// Things moving about, drawn a changed rectangle at a time or whole (an expose), some frames ragged
// enough to take the whole picture: the picture always shows exactly the things.
TEST(DeskHeldPixels, APictureDrawnByThePlansNeverKeepsAStalePixel) {
    QRandomGenerator random(11);
    desk::HeldPixels held;
    held.reset(area);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<Thing> things;
    for (int i = 0; i < 6; ++i)
        things.push_back(
            {QRect(random.bounded(60), random.bounded(44), 2 + random.bounded(10), 2 + random.bounded(8)),
             qRgba(255, 40 * i, 0, 255)});
    drawAndCheck(held, image, things, {area}, "first");
    for (int frame = 0; frame < 200; ++frame) {
        const std::string what = "frame " + std::to_string(frame);
        if (frame % 37 == 5) {
            // Snow-like: many specks, far more pieces than the plan keeps.
            for (int i = 0; i < 80; ++i)
                things.push_back(
                    {QRect(random.bounded(64), random.bounded(48), 1, 1), qRgba(255, 255, 255, 255)});
            drawAndCheck(held, image, things, {area}, what.c_str());
            EXPECT_TRUE(held.whole());
            continue;
        }
        if (frame % 37 == 20) {
            // The specks melt: their places alone are drawn, while the whole picture is taken as held.
            QRegion melted;
            for (size_t i = 6; i < things.size(); ++i)
                melted += things[i].rect;
            things.resize(6);
            drawAndCheck(held, image, things, std::vector<QRect>(melted.begin(), melted.end()), what.c_str());
            continue;
        }
        Thing& t = things[size_t(random.bounded(6))];
        QRegion changed(t.rect);
        t.rect.moveTo(random.bounded(60), random.bounded(44));
        changed += t.rect;
        if (frame % 9 == 0)
            drawAndCheck(held, image, things, {area}, what.c_str());
        else
            drawAndCheck(held, image, things, std::vector<QRect>(changed.begin(), changed.end()),
                         what.c_str());
        if (testing::Test::HasFatalFailure()) return;
    }
}

} // namespace
