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

// Snow settling along the floor leaves more pieces than are kept: they are widened to grid blocks, and
// the rest of the picture is still known to hold nothing.
TEST(DeskHeldPixels, RaggedDrawingsWidenToGridBlocksAndTheRestStaysUnheld) {
    const QRect screen(0, 0, 640, 480);
    desk::HeldPixels held;
    held.reset(screen);
    std::vector<QRect> painted, draw, blank;
    for (int i = 0; i <= desk::HeldPixels::mostRects; ++i)
        painted.emplace_back(i * 9, 462 + i % 3, 2, 2);
    held.plan({screen}, painted, draw, blank);
    EXPECT_EQ(regionOf(draw), regionOf(painted)) << "drawn where things paint, whatever is kept after";
    EXPECT_FALSE(held.whole());
    // 32-pixel blocks: rows 448-479, columns up to the block of x = 577.
    EXPECT_EQ(held.region(), QRegion(0, 448, 608, 32));
    EXPECT_FALSE(held.meets(QRect(0, 0, 640, 448)));
    EXPECT_FALSE(held.meets(QRect(608, 448, 32, 32)));
    EXPECT_TRUE(held.meets(QRect(100, 450, 1, 1)));

    // A flake passing through a block is drawn there (the block may hold pixels), not elsewhere; its
    // rectangle parts the same way.
    std::vector<QRect> heldPart, clearPart;
    held.split(QRect(200, 440, 4, 12), heldPart, clearPart);
    EXPECT_EQ(regionOf(heldPart), QRegion(200, 448, 4, 4));
    EXPECT_EQ(regionOf(clearPart), QRegion(200, 440, 4, 8));
    held.plan({QRect(200, 440, 4, 12)}, {}, draw, blank);
    EXPECT_EQ(regionOf(draw), QRegion(200, 448, 4, 4));
    EXPECT_EQ(regionOf(blank), QRegion(200, 440, 4, 8));

    // Scattered all over, the blocks grow until few: at last the whole picture is held, and everything
    // asked is drawn even where nothing was (where things paint is not asked for).
    painted.clear();
    for (int y = 0; y < 480; y += 32)
        for (int x = y % 64; x < 640; x += 64)
            painted.emplace_back(x + 5, y + 5, 2, 2);
    held.plan({screen}, painted, draw, blank);
    EXPECT_TRUE(held.whole());
    EXPECT_EQ(regionOf(draw), regionOf(painted) | (QRegion(0, 448, 608, 32) - QRegion(200, 448, 4, 4)))
        << "what was held is cleared";
    heldPart.clear();
    clearPart.clear();
    held.split(QRect(630, 470, 20, 20), heldPart, clearPart);
    EXPECT_EQ(heldPart, std::vector<QRect>{QRect(630, 470, 10, 10)}) << "all of it, inside the picture";
    EXPECT_TRUE(clearPart.empty());
    EXPECT_FALSE(held.needsPainted({QRect(1, 45, 5, 2)}));
    EXPECT_TRUE(held.needsPainted({screen}));
    held.plan({QRect(1, 45, 5, 2)}, {}, draw, blank);
    EXPECT_EQ(draw, std::vector<QRect>{QRect(1, 45, 5, 2)});
    EXPECT_TRUE(blank.empty());

    // A whole drawing clears all of it and finds out again where things are.
    held.plan({screen}, {QRect(3, 3, 4, 4)}, draw, blank);
    EXPECT_FALSE(held.whole());
    EXPECT_EQ(regionOf(draw), QRegion(screen));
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

// The plan as regions work it out, with its own copy of what is held.
struct RegionPlan {
    QRect area;
    QRegion held;
    bool whole = false;

    void plan(const std::vector<QRect>& rects, const std::vector<QRect>& painted, std::vector<QRect>& draw,
              std::vector<QRect>& blank) {
        QRegion asked;
        for (const QRect& r : rects)
            asked |= r;
        asked &= area;
        QRegion paints;
        for (const QRect& r : painted)
            paints |= r;
        paints &= asked;
        const QRegion was = whole ? QRegion(area) : held;
        const QRegion todo = (asked & was) | paints;
        held = (was - asked) | paints;
        whole = false;
        if (bandsOf({held.begin(), held.end()}).size() > size_t(desk::HeldPixels::mostRects)) {
            // Too ragged: the blocks of ever coarser grids that meet it.
            for (int block = desk::HeldPixels::firstBlock;
                 bandsOf({held.begin(), held.end()}).size() > size_t(desk::HeldPixels::mostRects);
                 block *= 2) {
                QRegion blocks;
                for (int y = area.top(); y <= area.bottom(); y += block)
                    for (int x = area.left(); x <= area.right(); x += block)
                        if (held.intersects(QRect(x, y, block, block)))
                            blocks |= QRect(x, y, block, block) & area;
                held = blocks;
            }
            whole = held == QRegion(area);
            if (whole) held = QRegion();
        }
        draw.assign(todo.begin(), todo.end());
        const QRegion rest = asked - todo;
        blank.assign(rest.begin(), rest.end());
    }

    // The pixels of `rects` (inside a board around the pictures) cut as a region cuts them when it
    // can: runs of rows with the same spans make one band, its spans left to right. (A region clipped
    // to a rectangle may leave such a band in pieces.)
    static std::vector<QRect> bandsOf(const std::vector<QRect>& rects) {
        const QRect board(-8, -8, 96, 80);
        std::vector<std::vector<bool>> in(size_t(board.height()), std::vector<bool>(size_t(board.width())));
        for (const QRect& r : rects)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    in[size_t(y - board.top())][size_t(x - board.left())] = true;
        std::vector<QRect> out;
        for (int y = 0; y < board.height();) {
            int rows = 1;
            while (y + rows < board.height() && in[size_t(y + rows)] == in[size_t(y)])
                ++rows;
            for (int x = 0; x < board.width();) {
                if (!in[size_t(y)][size_t(x)]) {
                    ++x;
                    continue;
                }
                int w = 1;
                while (x + w < board.width() && in[size_t(y)][size_t(x + w)])
                    ++w;
                out.emplace_back(board.left() + x, board.top() + y, w, rows);
                x += w;
            }
            y += rows;
        }
        return out;
    }
};

// Random frames of a few to a hundred rectangles, some reaching out of the picture, painted in
// overlapping pieces: every plan gives the pixels regions give, in a region's bands.
TEST(DeskHeldPixels, PlansGiveTheRectanglesRegionsGive) {
    QRandomGenerator random(7);
    const QRect offset(5, 3, 60, 40); // a picture not at the origin
    for (const QRect& picture : {area, offset}) {
        desk::HeldPixels held;
        held.reset(picture);
        RegionPlan regions{picture, {}, false};
        auto someRect = [&](int most) {
            return QRect(random.bounded(-4, 66), random.bounded(-4, 50), 1 + random.bounded(most),
                         1 + random.bounded(most));
        };
        for (int frame = 0; frame < 3000; ++frame) {
            // Mostly a few rectangles (a sleeping pet's frame), now and then many (snow, an expose).
            const int count = frame % 50 == 49 ? 30 + random.bounded(70) : 1 + random.bounded(5);
            QRegion asked;
            for (int i = 0; i < count; ++i)
                asked |= someRect(frame % 97 == 0 ? 64 : 16);
            const std::vector<QRect> rects(asked.begin(), asked.end());
            std::vector<QRect> painted;
            for (const QRect& r : rects)
                for (int i = random.bounded(3); i > 0; --i)
                    painted.push_back(someRect(12) & r.adjusted(-2, -2, 2, 2));
            std::vector<QRect> draw, blank, expectDraw, expectBlank;
            held.plan(rects, painted, draw, blank);
            regions.plan(rects, painted, expectDraw, expectBlank);
            const std::string what = "frame " + std::to_string(frame);
            ASSERT_EQ(draw, RegionPlan::bandsOf(expectDraw)) << what;
            ASSERT_EQ(blank, RegionPlan::bandsOf(expectBlank)) << what;
            ASSERT_EQ(held.whole(), regions.whole) << what;
            const QRegion heldNow = held.region();
            ASSERT_EQ(RegionPlan::bandsOf({heldNow.begin(), heldNow.end()}),
                      RegionPlan::bandsOf({regions.held.begin(), regions.held.end()}))
                << what;
        }
    }
}

} // namespace
