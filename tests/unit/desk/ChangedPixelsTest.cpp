#include "desk/ChangedPixels.h"

#include <QPainter>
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

} // namespace
