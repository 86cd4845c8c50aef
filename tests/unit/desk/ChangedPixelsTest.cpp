#include "desk/ChangedPixels.h"

#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct Change {
    QRect area; // painted over in a new colour
    QColor colour;
};

struct Case {
    const char* name;
    std::vector<QRect> redrawn;
    std::vector<Change> changes;
    std::vector<QRect> expected;
};

// A picture of stripes (so that no two neighbouring pixels match), redrawn in `redrawn` with
// `changes` painted: what changedPixels reports against the kept pixels.
std::vector<QRect> changedAfter(const Case& c) {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 5, (x + y) % 7 * 30, 255));
    std::vector<quint32> kept;
    desk::changedPixels::keep(image, c.redrawn, kept);
    // The redraw clears its rectangles and paints the same picture again, plus the changes.
    const QImage before = image.copy();
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : c.redrawn)
        painter.fillRect(r, Qt::transparent);
    for (const QRect& r : c.redrawn)
        painter.drawImage(r.topLeft(), before, r);
    for (const Change& change : c.changes)
        painter.fillRect(change.area, change.colour);
    painter.end();
    return desk::changedPixels::of(image, c.redrawn, kept);
}

TEST(DeskChangedPixels, EachRedrawnRectangleShrinksToTheBandsThatChanged) {
    const QColor red(255, 0, 0);
    const Case cases[] = {
        {"nothing changed", {QRect(0, 0, 64, 48)}, {}, {}},
        {"one pixel", {QRect(10, 10, 20, 20)}, {{QRect(17, 23, 1, 1), red}}, {QRect(17, 23, 1, 1)}},
        {"the corners of the rectangle",
         {QRect(10, 10, 20, 20)},
         {{QRect(10, 10, 1, 1), red}, {QRect(29, 29, 1, 1), red}},
         {QRect(10, 10, 1, 1), QRect(29, 29, 1, 1)}},
        {"rows three apart stay one band",
         {QRect(0, 0, 64, 48)},
         {{QRect(5, 4, 2, 2), red}, {QRect(40, 9, 3, 1), red}},
         {QRect(5, 4, 38, 6)}},
        {"later rows widen the band on either side",
         {QRect(0, 0, 64, 48)},
         {{QRect(20, 4, 2, 1), red},
          {QRect(3, 5, 1, 1), red},
          {QRect(50, 6, 1, 1), red},
          {QRect(30, 7, 1, 1), red}},
         {QRect(3, 4, 48, 4)}},
        {"a narrow rectangle's band widens to its first and last column",
         {QRect(3, 2, 9, 12)},
         {{QRect(7, 4, 1, 1), red}, {QRect(3, 5, 1, 1), red}, {QRect(11, 6, 1, 1), red}},
         {QRect(3, 4, 9, 3)}},
        // Narrow rows are read a few pixels past their end, and near the picture's edge they are not.
        {"a change just right of a narrow rectangle is not its own",
         {QRect(10, 10, 3, 3), QRect(20, 10, 5, 2)},
         {{QRect(13, 10, 2, 3), red}, {QRect(12, 11, 1, 1), red}, {QRect(21, 11, 1, 1), red}},
         {QRect(12, 11, 1, 1), QRect(21, 11, 1, 1)}},
        {"a narrow rectangle at the picture's right edge",
         {QRect(61, 20, 3, 5), QRect(60, 30, 4, 2)},
         {{QRect(63, 22, 1, 1), red}, {QRect(60, 31, 1, 1), red}},
         {QRect(63, 22, 1, 1), QRect(60, 31, 1, 1)}},
        {"changes at odd columns of a wide rectangle",
         {QRect(1, 1, 33, 10)},
         {{QRect(2, 3, 1, 1), red}, {QRect(32, 4, 1, 1), red}, {QRect(18, 5, 1, 1), red}},
         {QRect(2, 3, 31, 3)}},
        {"rows four apart split",
         {QRect(0, 0, 64, 48)},
         {{QRect(5, 4, 2, 2), red}, {QRect(40, 10, 3, 1), red}},
         {QRect(5, 4, 2, 2), QRect(40, 10, 3, 1)}},
        {"a change outside the redrawn rectangles is not theirs",
         {QRect(0, 0, 10, 10), QRect(30, 30, 10, 10)},
         {{QRect(20, 20, 4, 4), red}, {QRect(32, 35, 2, 1), red}},
         {QRect(32, 35, 2, 1)}},
        {"each rectangle keeps its own part",
         {QRect(0, 0, 10, 10), QRect(10, 0, 10, 10)},
         {{QRect(8, 2, 4, 1), red}},
         {QRect(8, 2, 2, 1), QRect(10, 2, 2, 1)}},
        {"a colour equal to what was there changes nothing",
         {QRect(0, 0, 8, 8)},
         {{QRect(1, 1, 1, 1), QColor(4, 5, 60)}},
         {}},
    };
    for (const Case& c : cases) {
        const std::vector<QRect> got = changedAfter(c);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// The cut worked out pixel by pixel: each rectangle's rows that changed, in bands split where at least
// `gapRows` unchanged rows lie between, each cut to the columns that changed in any of its rows.
std::vector<QRect> changedPixelByPixel(const QImage& before, const QImage& after,
                                       const std::vector<QRect>& rects, int gapRows) {
    std::vector<QRect> changed;
    for (const QRect& r : rects) {
        QRect band;
        int lastRow = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            int left = -1, right = -1;
            for (int x = r.left(); x <= r.right(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    if (left < 0) left = x;
                    right = x;
                }
            if (left < 0) continue;
            if (!band.isNull() && y - lastRow - 1 >= gapRows) {
                changed.push_back(band);
                band = QRect();
            }
            band |= QRect(left, y, right - left + 1, 1);
            lastRow = y;
        }
        if (!band.isNull()) changed.push_back(band);
    }
    return changed;
}

// Random fields of rectangles of every width a row is read by (one to four times four pixels, and wider),
// some at the picture's right edge, on pictures whose rows end at and past a multiple of four pixels,
// with changes scattered, clustered or in single columns: the cut must be the pixel-by-pixel one.
TEST(DeskChangedPixels, RandomRedrawsCutAsComparingEveryPixel) {
    QRandomGenerator random(23);
    for (int field = 0; field < 300; ++field) {
        const int width = 40 + int(random.bounded(5)), height = 40;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgba(x * 6, y * 6, 7, 255));
        // Disjoint: each in its own band of rows.
        std::vector<QRect> rects;
        for (int top = 0; top < height - 1;) {
            const int w = 1 + int(random.bounded(field % 2 ? 17 : 30)), h = 1 + int(random.bounded(12));
            const int x = random.bounded(4) == 0 ? width - w : int(random.bounded(width - w + 1));
            const QRect r(x, top, w, std::min(h, height - top));
            rects.push_back(r);
            top = r.bottom() + 1 + int(random.bounded(3));
        }
        std::vector<quint32> kept;
        desk::changedPixels::keep(image, rects, kept);
        const QImage before = image.copy();
        const int changes = int(random.bounded(field % 3 == 0 ? 4 : 60));
        const int column = int(random.bounded(width)); // where one field in three has all its changes
        for (int i = 0; i < changes; ++i) {
            const int x = field % 3 == 1 ? column : int(random.bounded(width)),
                      y = int(random.bounded(height));
            image.setPixel(x, y, image.pixel(x, y) ^ 0x00010000u);
        }
        const int gapRows = 1 + int(random.bounded(5));
        EXPECT_EQ(desk::changedPixels::of(image, rects, kept, gapRows),
                  changedPixelByPixel(before, image, rects, gapRows))
            << "field " << field;
    }
}

} // namespace

namespace {

// One redraw through the habits, as the presenter makes it: which of `rects` were compared, and what
// the frame sends (the compared ones cut to their changes, the others whole). `paint` changes the
// picture between the copy aside and the compare.
struct Frame {
    std::vector<QRect> compared, sent;
};

template <typename Paint>
Frame redraw(desk::changedPixels::Habits& habits, QImage& image, const std::vector<QRect>& rects,
             Paint paint) {
    Frame frame;
    std::vector<QRect> whole;
    std::vector<quint32> kept;
    habits.split(rects, frame.compared, whole);
    desk::changedPixels::keep(image, frame.compared, kept);
    paint(image);
    frame.sent = desk::changedPixels::of(image, frame.compared, kept);
    habits.learn(frame.compared, frame.sent);
    frame.sent.insert(frame.sent.end(), whole.begin(), whole.end());
    return frame;
}

} // namespace

// A star twinkling in its box changes it wholly on every step: after two compares that say so its box is
// sent whole, compared again every fourth redraw; a box that changes in a corner only, one that moves,
// and a star that stops changing keep being compared, and what is sent always holds every change.
TEST(DeskChangedPixels, BoxesThatChangeWhollyFrameAfterFrameAreSentWithoutACompare) {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRect star(4, 4, 12, 12), corner(30, 4, 12, 12);
    desk::changedPixels::Habits habits;
    int level = 10;
    auto twinkle = [&](QImage& picture) {
        level += 7;
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(star.adjusted(1, 0, 0, 0), QColor(255, 255, 200, level)); // a clear column stays
        painter.fillRect(QRect(corner.topLeft(), QSize(2, 2)), QColor(level, 0, 0));
    };
    // Frame by frame: was the star compared?
    const bool starCompared[] = {true, true, false, false, false, true, false, false, false, true};
    for (int i = 0; i < int(std::size(starCompared)); ++i) {
        const Frame frame = redraw(habits, image, {star, corner}, twinkle);
        const bool compared =
            std::find(frame.compared.begin(), frame.compared.end(), star) != frame.compared.end();
        EXPECT_EQ(compared, starCompared[i]) << "frame " << i;
        EXPECT_NE(std::find(frame.compared.begin(), frame.compared.end(), corner), frame.compared.end())
            << "frame " << i;
        const QRect starSent = compared ? star.adjusted(1, 0, 0, 0) : star;
        const std::vector<QRect> expected = compared ? std::vector<QRect>{starSent, QRect(30, 4, 2, 2)}
                                                     : std::vector<QRect>{QRect(30, 4, 2, 2), star};
        EXPECT_EQ(frame.sent, expected) << "frame " << i;
    }
    // Moved by a pixel: a box of its own, compared.
    const Frame moved = redraw(habits, image, {star.translated(1, 0)}, twinkle);
    EXPECT_EQ(moved.compared, std::vector<QRect>{star.translated(1, 0)});
    // Back in its box and learnt again, then still: the next check finds nothing changed, and from then on
    // the box is compared on every redraw and nothing is sent.
    for (int i = 0; i < 2; ++i)
        redraw(habits, image, {star}, twinkle);
    for (int i = 0; i < 3; ++i)
        redraw(habits, image, {star}, [](QImage&) {});
    for (int i = 0; i < 3; ++i) {
        const Frame still = redraw(habits, image, {star}, [](QImage&) {});
        EXPECT_EQ(still.compared, std::vector<QRect>{star}) << "still frame " << i;
        EXPECT_TRUE(still.sent.empty()) << "still frame " << i;
    }
}

// A sky of many stars, handed over in a different order every frame, with a few boxes that are new each
// frame: every star is known again by its box, so from the third frame on all of them go whole and only
// the new boxes are compared.
TEST(DeskChangedPixels, ManyBoxesInAnyOrderAreKnownAgain) {
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<QRect> stars;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            stars.emplace_back(x * 20, y * 30, 5 + x % 3, 5 + y % 4);
    QRandomGenerator random(5);
    desk::changedPixels::Habits habits;
    int level = 0;
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<QRect> rects = stars;
        const std::vector<QRect> fresh = {QRect(3 + frame, 10, 2, 2), QRect(90, 12 + frame, 3, 3)};
        rects.insert(rects.end(), fresh.begin(), fresh.end());
        for (size_t i = rects.size(); i > 1; --i)
            std::swap(rects[i - 1], rects[size_t(random.bounded(int(i)))]);
        level += 9;
        const Frame f = redraw(habits, image, rects, [&](QImage& picture) {
            QPainter painter(&picture);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : rects)
                painter.fillRect(r, QColor(level, level, level, 255));
        });
        if (frame < 2) {
            EXPECT_EQ(f.compared.size(), rects.size()) << "frame " << frame;
            continue;
        }
        std::vector<QRect> compared = f.compared;
        std::sort(compared.begin(), compared.end(),
                  [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        EXPECT_EQ(compared, fresh);
        EXPECT_EQ(f.sent.size(), rects.size());
    }
}
