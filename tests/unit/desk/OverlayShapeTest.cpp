#include "desk/OverlayShape.h"
#include "kit/Node.h"
#include "kit/Renderer.h"
#include "kit/SpriteNode.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using desk::overlayShape::drawnIn;
using desk::overlayShape::merge;
using desk::overlayShape::opaqueRegion;

QImage clear(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The same region built pixel by pixel, to check the banded construction against.
QRegion slowRegion(const QImage& image, QPoint offset) {
    QRegion region;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) region += QRect(offset.x() + x, offset.y() + y, 1, 1);
    return region;
}

TEST(OverlayShape, OpaqueRegionCases) {
    struct Case {
        const char* name;
        std::function<QImage()> image;
        QPoint offset;
        QRegion expected;
    };
    const std::vector<Case> cases = {
        {"nothing drawn", [] { return clear(20, 10); }, {}, QRegion()},
        {"null image", [] { return QImage(); }, {}, QRegion()},
        {"one pixel, moved",
         [] {
             QImage i = clear(20, 10);
             i.setPixel(3, 4, qRgba(0, 0, 0, 1)); // faintest alpha still counts
             return i;
         },
         QPoint(100, 200), QRegion(103, 204, 1, 1)},
        {"two blocks with a gap in one row band",
         [] {
             QImage i = clear(20, 10);
             QPainter p(&i);
             p.fillRect(1, 1, 4, 3, Qt::red);
             p.fillRect(10, 1, 5, 3, Qt::blue);
             p.fillRect(1, 6, 14, 2, Qt::green);
             return i;
         },
         {},
         QRegion(1, 1, 4, 3) + QRegion(10, 1, 5, 3) + QRegion(1, 6, 14, 2)},
        {"drawn to the edges",
         [] {
             QImage i = clear(8, 5);
             i.fill(Qt::white);
             return i;
         },
         {},
         QRegion(0, 0, 8, 5)},
        {"no alpha channel",
         [] {
             QImage i(6, 4, QImage::Format_RGB32);
             i.fill(Qt::black);
             return i;
         },
         QPoint(2, 2), QRegion(2, 2, 6, 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opaqueRegion(c.image(), c.offset), c.expected) << c.name;
}

TEST(OverlayShape, ScatteredPixelsGiveTheSameRegionAsPixelByPixel) {
    QRandomGenerator random(7);
    for (int round = 0; round < 5; ++round) {
        QImage image = clear(37, 23);
        for (int k = 0; k < 120; ++k) {
            const int x = random.bounded(37), y = random.bounded(23);
            // Runs and repeated rows, the cases the banding joins.
            for (int dy = 0; dy < random.bounded(1, 4) && y + dy < 23; ++dy)
                for (int dx = 0; dx < random.bounded(1, 6) && x + dx < 37; ++dx)
                    image.setPixel(x + dx, y + dy, qRgba(255, 128, 0, 255));
        }
        const QPoint offset(random.bounded(-50, 50), random.bounded(-50, 50));
        EXPECT_EQ(opaqueRegion(image, offset), slowRegion(image, offset)) << "round " << round;
    }
}

// A square moving across the view: the shape follows it and keeps nothing of its old place.
TEST(OverlayShape, ShapeFollowsWhatTheRendererRepaints) {
    auto root = kit::Node::make();
    auto square = kit::SpriteNode::make(QColor(255, 120, 0), QSizeF(10, 10));
    auto other = kit::SpriteNode::make(QColor(0, 0, 255), QSizeF(4, 4));
    square->position = QPointF(20, 80); // y up: its centre is 20 px from the view's bottom
    other->position = QPointF(150, 50);
    root->addChild(square);
    root->addChild(other);

    kit::Renderer renderer(QRectF(0, 0, 200, 100));
    auto paint = [&](QPainter& painter, const QRect& rect) { renderer.paint(painter, QRegion(rect)); };

    QRegion dirty = renderer.update(*root);
    QRegion shape = merge(QRegion(), dirty, drawnIn(dirty, paint));
    const QRegion squareAt = QRegion(15, 15, 10, 10);
    const QRegion otherAt = QRegion(148, 48, 4, 4);
    EXPECT_EQ(shape, squareAt + otherAt);

    square->position = QPointF(60, 30);
    dirty = renderer.update(*root);
    EXPECT_FALSE(dirty.intersects(otherAt));
    shape = merge(shape, dirty, drawnIn(dirty, paint));
    EXPECT_EQ(shape, QRegion(55, 65, 10, 10) + otherAt);

    square->hidden = true;
    other->hidden = true;
    dirty = renderer.update(*root);
    shape = merge(shape, dirty, drawnIn(dirty, paint));
    EXPECT_TRUE(shape.isEmpty());
}

} // namespace
