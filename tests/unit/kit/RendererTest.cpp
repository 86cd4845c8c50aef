#include "kit/Renderer.h"
#include "kit/LabelNode.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "kit/SpriteNode.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace kit;

namespace {

const QRgb kRed = qRgba(255, 0, 0, 255);
const QRgb kGreen = qRgba(0, 255, 0, 255);
const QRgb kBlue = qRgba(0, 0, 255, 255);
const QRgb kWhite = qRgba(255, 255, 255, 255);
const QRgb kClear = qRgba(0, 0, 0, 0);

// 2x2 picture: red green / blue white, top row first.
TexturePtr quad() {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, kRed);
    image.setPixel(1, 0, kGreen);
    image.setPixel(0, 1, kBlue);
    image.setPixel(1, 1, kWhite);
    return Texture::fromImage(image);
}

QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

// The picture's four texels, each drawn as a block of `cell` pixels whose top-left is (x, y).
void expectQuad(const QImage& image, int x, int y, int cell, QRgb tl, QRgb tr, QRgb bl, QRgb br) {
    for (int dy = 0; dy < 2 * cell; ++dy)
        for (int dx = 0; dx < 2 * cell; ++dx) {
            QRgb want = dy < cell ? (dx < cell ? tl : tr) : (dx < cell ? bl : br);
            ASSERT_EQ(at(image, x + dx, y + dy), want) << "pixel " << x + dx << "," << y + dy;
        }
}

int countOpaque(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

} // namespace

TEST(KitRender, TextureLandsOnExactPixelsForEachAnchor) {
    // Scene points are y up; the 2x2 picture covers scene x 3..5, y 4..6, i.e. view rows 4..5.
    struct Case {
        QPointF anchor, position;
    } cases[] = {{{0, 0}, {3, 4}}, {{1, 1}, {5, 6}}, {{0.5, 0.5}, {4, 5}}, {{0, 1}, {3, 6}}};
    for (const auto& c : cases) {
        auto root = Node::make();
        auto sprite = SpriteNode::make(quad());
        sprite->anchorPoint = c.anchor;
        sprite->position = c.position;
        root->addChild(sprite);
        QImage image = Renderer::image(*root, QRectF(0, 0, 10, 10));
        ASSERT_EQ(image.size(), QSize(10, 10));
        expectQuad(image, 3, 4, 1, kRed, kGreen, kBlue, kWhite);
        EXPECT_EQ(countOpaque(image), 4);
    }
}

// Off-pixel places and sizes snap to whole pixels: the picture is copied whole, never with a torn
// row or column, and lands on the nearest pixel.
TEST(KitRender, AxisAlignedSpritesSnapToWholePixels) {
    struct Case {
        QPointF position;
        double scale;
        QPoint topLeft;
        int cell;
    } cases[] = {{{3.3, 4.2}, 1, {3, 6}, 1}, {{3.6, 4.7}, 1, {4, 5}, 1}, {{3.5, 4.5}, 1, {4, 6}, 1},
                 {{3.25, 4}, 2, {3, 4}, 2},  {{3, 4}, 1.5, {3, 5}, 0},   {{-0.4, 9.6}, 1, {0, 0}, 1}};
    for (const Case& c : cases) {
        auto root = Node::make();
        auto sprite = SpriteNode::make(quad());
        sprite->anchorPoint = {0, 0};
        sprite->position = c.position;
        sprite->setScale(c.scale);
        root->addChild(sprite);
        const QImage image = Renderer::image(*root, QRectF(0, 0, 12, 12));
        SCOPED_TRACE(testing::Message()
                     << "at " << c.position.x() << "," << c.position.y() << " x" << c.scale);
        if (c.cell > 0) {
            expectQuad(image, c.topLeft.x(), c.topLeft.y(), c.cell, kRed, kGreen, kBlue, kWhite);
            EXPECT_EQ(countOpaque(image), 4 * c.cell * c.cell);
        } else {
            // Three pixels across for two texels: still every pixel one texel's colour, nothing blended.
            EXPECT_EQ(countOpaque(image), 9);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x) {
                    const QRgb p = image.pixel(x, y);
                    EXPECT_TRUE(p == kClear || p == kRed || p == kGreen || p == kBlue || p == kWhite);
                }
            EXPECT_EQ(image.pixel(c.topLeft.x(), c.topLeft.y()), kRed);
            EXPECT_EQ(image.pixel(c.topLeft.x() + 2, c.topLeft.y() + 2), kWhite);
        }
    }
}

TEST(KitRender, SceneRectOffsetAndViewScale) {
    auto root = Node::make();
    auto sprite = SpriteNode::make(quad());
    sprite->anchorPoint = {0, 0};
    sprite->position = {103, 204};
    root->addChild(sprite);
    QImage image = Renderer::image(*root, QRectF(100, 200, 10, 10), Qt::transparent, 3.0);
    ASSERT_EQ(image.size(), QSize(30, 30));
    expectQuad(image, 9, 12, 3, kRed, kGreen, kBlue, kWhite);
    Renderer renderer(QRectF(100, 200, 10, 10), 3.0);
    EXPECT_EQ(renderer.toView(QPointF(103, 206)), QPointF(9, 12));
    EXPECT_EQ(renderer.toScene(QPointF(9, 12)), QPointF(103, 206));
}

TEST(KitRender, NodeScaleUsesNearestFiltering) {
    auto root = Node::make();
    auto sprite = SpriteNode::make(quad());
    sprite->anchorPoint = {0, 0};
    sprite->position = {2, 2};
    sprite->setScale(3);
    root->addChild(sprite);
    QImage image = Renderer::image(*root, QRectF(0, 0, 12, 12));
    // Scene y 2..8 -> view rows 4..9.
    expectQuad(image, 2, 4, 3, kRed, kGreen, kBlue, kWhite);
    EXPECT_EQ(countOpaque(image), 36);
}

TEST(KitRender, NegativeScaleMirrorsAndRotationIsCounterClockwise) {
    auto root = Node::make();
    auto sprite = SpriteNode::make(quad());
    sprite->position = {5, 5};
    root->addChild(sprite);

    sprite->xScale = -1;
    expectQuad(Renderer::image(*root, QRectF(0, 0, 10, 10)), 4, 4, 1, kGreen, kRed, kWhite, kBlue);
    sprite->xScale = 1;
    sprite->yScale = -1;
    expectQuad(Renderer::image(*root, QRectF(0, 0, 10, 10)), 4, 4, 1, kBlue, kWhite, kRed, kGreen);
    sprite->yScale = 1;
    sprite->zRotation = std::numbers::pi / 2; // the top-left texel turns to the bottom-left
    expectQuad(Renderer::image(*root, QRectF(0, 0, 10, 10)), 4, 4, 1, kGreen, kWhite, kRed, kBlue);
}

TEST(KitRender, ZOrderAccumulatesWithTiesInTreeOrder) {
    auto rect = [](QColor c) {
        auto s = SpriteNode::make(c, QSizeF(4, 4));
        s->position = {2, 2};
        return s;
    };
    auto root = Node::make();
    auto a = rect(Qt::red);
    auto b = rect(Qt::green); // same z, later in the tree: on top of a
    root->addChild(a);
    root->addChild(b);
    EXPECT_EQ(Renderer::image(*root, QRectF(0, 0, 4, 4)).pixel(1, 1), kGreen);

    auto c = rect(Qt::blue);
    c->zPosition = -1; // last in the tree but lowest
    root->addChild(c);
    EXPECT_EQ(Renderer::image(*root, QRectF(0, 0, 4, 4)).pixel(1, 1), kGreen);

    // A child of a high parent beats a later node whose own z is higher than the child's.
    auto high = Node::make();
    high->zPosition = 2;
    auto inner = rect(Qt::white);
    inner->zPosition = 0.5; // 2.5 in all
    high->addChild(inner);
    auto later = rect(Qt::red);
    later->zPosition = 2.4;
    root->addChild(high);
    root->addChild(later);
    EXPECT_EQ(Renderer::image(*root, QRectF(0, 0, 4, 4)).pixel(1, 1), kWhite);
    inner->zPosition = 0.4; // a tie with `later`: the earlier node in the tree goes under
    EXPECT_EQ(Renderer::image(*root, QRectF(0, 0, 4, 4)).pixel(1, 1), kRed);
    // A parent sprite is drawn under its children at equal z.
    auto parent = rect(Qt::red);
    parent->zPosition = 10;
    auto child = rect(Qt::blue);
    child->position = {0, 0};
    parent->addChild(child);
    root->addChild(parent);
    EXPECT_EQ(Renderer::image(*root, QRectF(0, 0, 4, 4)).pixel(1, 1), kBlue);
}

TEST(KitRender, AlphaMultipliesAndHiddenPrunes) {
    auto root = Node::make();
    auto parent = Node::make();
    parent->alpha = 0.5;
    auto sprite = SpriteNode::make(QColor(Qt::white), QSizeF(2, 2));
    sprite->alpha = 0.5;
    sprite->position = {1, 1};
    parent->addChild(sprite);
    root->addChild(parent);
    QRgb p = Renderer::image(*root, QRectF(0, 0, 2, 2)).pixel(0, 0);
    EXPECT_NEAR(qAlpha(p), 64, 2);

    parent->hidden = true;
    EXPECT_EQ(countOpaque(Renderer::image(*root, QRectF(0, 0, 2, 2))), 0);
    parent->hidden = false;
    parent->alpha = 0;
    EXPECT_EQ(countOpaque(Renderer::image(*root, QRectF(0, 0, 2, 2))), 0);
}

TEST(KitRender, ColourRectAndTint) {
    auto root = Node::make();
    auto rect = SpriteNode::make(QColor(Qt::blue), QSizeF(4, 2));
    rect->position = {5, 5}; // x 3..7, y 4..6
    root->addChild(rect);
    QImage image = Renderer::image(*root, QRectF(0, 0, 10, 10));
    EXPECT_EQ(countOpaque(image), 8);
    EXPECT_EQ(image.pixel(3, 4), kBlue);
    EXPECT_EQ(image.pixel(6, 5), kBlue);

    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, kWhite);
    picture.setPixel(1, 0, kClear);
    auto tinted = SpriteNode::make(Texture::fromImage(picture));
    tinted->anchorPoint = {0, 0};
    tinted->colour = Qt::red;
    tinted->colourBlendFactor = 1;
    auto tree = Node::make();
    tree->addChild(tinted);
    QImage full = Renderer::image(*tree, QRectF(0, 0, 2, 1));
    EXPECT_EQ(full.pixel(0, 0), kRed);
    EXPECT_EQ(full.pixel(1, 0), kClear);
    tinted->colourBlendFactor = 0.5;
    QRgb half = Renderer::image(*tree, QRectF(0, 0, 2, 1)).pixel(0, 0);
    EXPECT_EQ(qRed(half), 255);
    EXPECT_NEAR(qGreen(half), 128, 1);
    EXPECT_NEAR(qBlue(half), 128, 1);
    EXPECT_EQ(qAlpha(half), 255);
}

TEST(KitRender, ShapeAndLabelDrawInsideTheirFrames) {
    auto root = Node::make();
    auto shape = ShapeNode::rect(QRectF(-3, -2, 6, 4), 1);
    shape->fillColour = Qt::green;
    shape->lineWidth = 2;
    shape->position = {10, 10};
    root->addChild(shape);
    auto label = LabelNode::make("Hi there", "Menlo-Bold", 12);
    label->position = {40, 10};
    root->addChild(label);

    QImage image = Renderer::image(*root, QRectF(0, 0, 80, 20));
    Renderer view(QRectF(0, 0, 80, 20));
    QRectF allowed[] = {shape->frame(), label->frame()};
    int inside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) continue;
            QPointF scene = view.toScene(QPointF(x + 0.5, y + 0.5));
            bool ok = false;
            for (const QRectF& r : allowed)
                ok = ok || r.adjusted(-1, -1, 1, 1).contains(scene);
            EXPECT_TRUE(ok) << "stray pixel " << x << "," << y;
            ++inside;
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(image.pixel(10, 10), kGreen); // the fill, inside the white stroke
    EXPECT_EQ(image.pixel(7, 10), kWhite);
}

// Over an unscaled view the renderer places colour rectangles itself rather than through the painter's
// transform: the pixels must be those the painter's own transformed fill gives, on fractional places,
// scaled, mirrored and through a view that scales, and through a painter that is itself moved.
TEST(KitRender, ColourRectanglesFillWhatATransformedFillDoes) {
    const struct {
        const char* name;
        QPointF position;
        QSizeF size;
        double xScale, yScale, rotation, alpha;
        QRectF view;
        double viewScale;
        QPointF painterOffset;
    } cases[] = {
        {"whole", {10, 10}, {6, 6}, 1, 1, 0, 1, {0, 0, 40, 30}, 1, {}},
        {"halves", {10.5, 9.5}, {3, 5}, 1, 1, 0, 0.65, {0, 0, 40, 30}, 1, {}},
        {"fractions", {7.3, 12.71}, {4.4, 3.6}, 1, 1, 0, 0.9, {0, 0, 40, 30}, 1, {}},
        {"scaled", {12.25, 8.75}, {3, 3}, 1.7, 2.3, 0, 1, {0, 0, 40, 30}, 1, {}},
        {"mirrored", {20.4, 14.6}, {5, 2}, -1.5, -1, 0, 1, {0, 0, 40, 30}, 1, {}},
        {"view offset", {15.5, 12.5}, {3, 3}, 1, 1, 0, 1, {3.25, 1.5, 40, 30}, 1, {}},
        {"view scale", {10.3, 10.6}, {3, 3}, 1, 1, 0, 1, {0, 0, 20, 15}, 1.5, {}},
        {"turned", {18.2, 11.7}, {8, 3}, 1, 1, 0.4, 1, {0, 0, 40, 30}, 1, {}},
        {"moved painter", {10.5, 9.5}, {3, 5}, 1, 1, 0, 1, {0, 0, 40, 30}, 1, {2.5, 1}},
    };
    for (const auto& c : cases) {
        auto root = Node::make();
        auto rect = SpriteNode::make(QColor(200, 230, 255), c.size);
        rect->position = c.position;
        rect->xScale = c.xScale;
        rect->yScale = c.yScale;
        rect->zRotation = c.rotation;
        rect->alpha = c.alpha;
        root->addChild(rect);
        const QSize pixels(int(std::ceil(c.view.width() * c.viewScale)),
                           int(std::ceil(c.view.height() * c.viewScale)));

        QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.translate(c.painterOffset);
            Renderer(c.view, c.viewScale).render(*root, painter);
        }

        QImage expected(pixels, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            const double s = c.viewScale;
            const QTransform view(s, 0, 0, -s, -c.view.x() * s, (c.view.y() + c.view.height()) * s);
            QPainter painter(&expected);
            painter.setOpacity(c.alpha);
            painter.setWorldTransform(rect->localTransform() * view *
                                      QTransform::fromTranslate(c.painterOffset.x(), c.painterOffset.y()));
            painter.fillRect(rect->localRect(), rect->colour);
        }
        EXPECT_GT(countOpaque(expected), 0) << c.name;
        EXPECT_EQ(drawn, expected) << c.name;
    }
}

// Painting the whole view: an item drawn under a transform of its own (a turned sprite, a colour
// rectangle under a moved painter) leaves the items after it where each lands when drawn alone, the
// painter's own transform as it was.
TEST(KitRender, ItemsAfterOneWithATransformOfItsOwnLandWhereTheyDoAlone) {
    const struct {
        const char* name;
        double rotation;
        QPointF painterOffset;
    } cases[] = {
        {"turned sprite first", 0.5, {0, 0}},
        {"colour rectangle under a moved painter first", 0, {3, 2}},
        {"turned sprite under a moved painter first", 0.25, {3, 2}},
    };
    const QRectF view(0, 0, 40, 30);
    for (const auto& c : cases) {
        auto root = Node::make();
        auto first = SpriteNode::make(QColor(250, 200, 0), QSizeF(4, 3));
        first->position = {6, 24};
        first->zRotation = c.rotation;
        root->addChild(first);
        std::vector<SpriteNode::Ptr> after;
        for (const QPointF at : {QPointF(20, 20), QPointF(30, 5), QPointF(12, 8)}) {
            auto quadSprite = SpriteNode::make(quad());
            quadSprite->anchorPoint = {0, 0};
            quadSprite->position = at;
            quadSprite->setScale(2);
            root->addChild(quadSprite);
            after.push_back(quadSprite);
        }
        auto label = LabelNode::make(QStringLiteral("I"), {}, 12);
        label->position = {30, 18};
        root->addChild(label);

        auto paint = [&](const Node& tree) {
            QImage out(40, 30, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            QPainter painter(&out);
            painter.translate(c.painterOffset);
            Renderer(view).render(tree, painter);
            EXPECT_EQ(painter.worldTransform(),
                      QTransform::fromTranslate(c.painterOffset.x(), c.painterOffset.y()))
                << c.name;
            return out;
        };
        const QImage together = paint(*root);
        first->hidden = true;
        const QImage alone = paint(*root);
        first->hidden = false;
        // Each quad: scene (x, y) .. (x + 4, y + 4), view rows from 30 - y - 4, moved with the painter.
        for (const auto& s : after)
            expectQuad(together, int(s->position.x() + c.painterOffset.x()),
                       int(30 - s->position.y() - 4 + c.painterOffset.y()), 2, kRed, kGreen, kBlue, kWhite);
        // The label's pixels, and everything away from the first item, as drawn without it.
        const QRect firstArea = QRectF(QPointF(0, 0), QSizeF(14, 12)).translated(c.painterOffset).toRect();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                if (!firstArea.contains(x, y)) {
                    ASSERT_EQ(together.pixel(x, y), alone.pixel(x, y)) << c.name << " at " << x << "," << y;
                }
            }
        EXPECT_GT(countOpaque(together), countOpaque(alone)) << c.name << ": the first item is drawn too";
    }
}

// Clearing the changed rectangles replaces their pixels with the background, there and nowhere else,
// as a painter filling them in source mode does; rectangles reaching past the picture are cut to it.
TEST(KitRender, ClearReplacesOnlyItsRectangles) {
    const struct {
        const char* name;
        QImage::Format format;
        QColor background;
    } cases[] = {
        {"transparent", QImage::Format_ARGB32_Premultiplied, Qt::transparent},
        {"opaque", QImage::Format_ARGB32_Premultiplied, QColor(10, 20, 30)},
        {"translucent", QImage::Format_ARGB32_Premultiplied, QColor(200, 100, 50, 128)},
        {"plain alpha", QImage::Format_ARGB32, QColor(10, 20, 30)},
        {"no alpha", QImage::Format_RGB32, Qt::black},
    };
    const std::vector<QRect> rects = {{2, 3, 5, 4}, {9, 0, 1, 1}, {14, 8, 10, 10}, {-3, 10, 5, 2}};
    for (const auto& c : cases) {
        QImage image(16, 12, c.format);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x * 15, y * 20, 90, 255));
        const QImage original = image.copy();
        QImage expected = image.copy();
        {
            QPainter painter(&expected);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : rects)
                painter.fillRect(r, c.background);
        }
        Renderer::clear(image, rects, c.background);
        EXPECT_EQ(image, expected) << c.name;
        EXPECT_NE(image, original) << c.name;
    }
}

// A flattened subtree's opaque sprites are copied as one picture; whatever the subtree holds, the view
// shows the very pixels drawing its sprites one by one shows, at every place and facing it takes.
TEST(KitRender, AFlattenedSubtreeShowsWhatItsSpritesDrawnOneByOneShow) {
    struct Case {
        const char* name;
        bool translucentTexel; // one sprite has a half-clear pixel: cannot be composed exactly
        double alpha;          // of the subtree
        bool thingBetween;     // a node of the scene stacked between two of its sprites
        bool composes;
    };
    const Case cases[] = {
        {"opaque sprites", false, 1, false, true},
        {"a translucent pixel", true, 1, false, false},
        {"faded", false, 0.5, false, false},
        {"a thing stacked between", false, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = Scene::make(QSizeF(90, 60));
        scene->backgroundColour = QColor(30, 60, 90);
        auto under = SpriteNode::make(QColor(200, 200, 0), QSizeF(40, 8)); // below all of it
        under->position = {40, 20};
        scene->addChild(under);
        auto shadow = ShapeNode::ellipse(QSizeF(30, 8)); // translucent, over its lower half
        shadow->fillColour = QColor(0, 0, 0);
        shadow->strokeColour = Qt::transparent;
        shadow->alpha = 0.24;
        shadow->zPosition = 25;
        shadow->position = {40, 22};
        scene->addChild(shadow);

        auto body = Node::make();
        body->zPosition = 20;
        body->alpha = c.alpha;
        body->setScale(3);
        QImage bodyPicture(4, 5, QImage::Format_ARGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x)
                bodyPicture.setPixel(x, y, (x + y) % 3 ? qRgba(230, 110, 20, 255) : kClear);
        if (c.translucentTexel) bodyPicture.setPixel(1, 1, qRgba(40, 40, 40, 128));
        auto torso = SpriteNode::make(Texture::fromImage(bodyPicture));
        torso->position = {0, 0};
        auto eyes = SpriteNode::make(quad());
        eyes->position = {0.5, 1};
        eyes->zPosition = 2;
        auto foot = SpriteNode::make(quad());
        foot->position = {-1.5, -2};
        foot->zPosition = -1;
        for (const auto& n : {torso, eyes, foot})
            body->addChild(n);
        scene->addChild(body);
        auto between = SpriteNode::make(QColor(0, 200, 0), QSizeF(3, 3));
        between->position = {40, 30};
        between->zPosition = 21; // over the torso, under the eyes
        between->hidden = !c.thingBetween;
        scene->addChild(between);

        Renderer flat(QRectF(0, 0, 90, 60)), oneByOne(QRectF(0, 0, 90, 60));
        QImage flatCanvas(90, 60, QImage::Format_ARGB32_Premultiplied), canvas = flatCanvas;
        const QPointF places[] = {{40, 30}, {40.5, 30}, {41.25, 30.75}, {44, 29}, {44, 29}, {43.6, 31.5}};
        int step = 0;
        for (int round = 0; round < 2 * 6; ++round) { // each place twice: the second time from the cache
            const QPointF& place = places[round % 6];
            for (double facing : {1.0, -1.0}) {
                body->position = place;
                body->xScale = 3 * facing;
                foot->position = {-1.5 + (step++ % 3) * 0.5, -2}; // a stride moves a foot
                body->flattened = true;
                flat.repaint(*scene, flatCanvas, Qt::transparent);
                const QImage whole = Renderer::image(*scene, QRectF(0, 0, 90, 60));
                body->flattened = false;
                oneByOne.repaint(*scene, canvas, Qt::transparent);
                ASSERT_EQ(flatCanvas, canvas) << place.x() << "," << place.y() << " facing " << facing;
                ASSERT_EQ(whole, canvas) << place.x() << "," << place.y() << " facing " << facing;
            }
        }
        const FlatCache::Counts& n = flat.flatCounts();
        if (c.composes) {
            EXPECT_GT(n.composed, 0u);
            EXPECT_GT(n.hits, 0u); // the same pose again, or moved by whole pixels: no new picture
            EXPECT_EQ(n.refused, 0u);
        } else {
            EXPECT_EQ(n.composed, 0u);
        }
        if (c.translucentTexel) {
            EXPECT_GT(n.refused, 0u);
        }
        EXPECT_EQ(oneByOne.flatCounts().composed + oneByOne.flatCounts().hits, 0u);
    }
}

// A faded sprite (a twinkling star: scaled up, clear corners, a partly transparent texel) is blended by
// the renderer itself; it must show what the painter's own blend shows, over what lies below it, whole
// and where a repainted rectangle cuts it.
TEST(KitRender, AFadedSpriteShowsWhatThePaintersBlendShows) {
    QImage texel(5, 4, QImage::Format_ARGB32);
    texel.fill(Qt::transparent);
    texel.setPixel(2, 0, qRgba(255, 240, 150, 255));
    for (int x = 1; x < 4; ++x)
        texel.setPixel(x, 1, qRgba(255, 255, 255, 255));
    texel.setPixel(2, 2, qRgba(250, 200, 60, 170));
    texel.setPixel(0, 3, qRgba(10, 20, 250, 255));
    auto root = Node::make();
    auto below = SpriteNode::make(QColor(200, 30, 30, 160), QSizeF(9, 20));
    below->position = {12, 14};
    root->addChild(below);
    auto star = SpriteNode::make(Texture::fromImage(texel));
    star->setScale(3);
    star->position = {15.5, 18};
    root->addChild(star);
    const QRectF view(0, 0, 30, 30);
    for (double alpha : {0.05, 0.3, 0.61, 0.97}) {
        star->alpha = alpha;
        for (const QRect& cut : {QRect(0, 0, 30, 30), QRect(13, 5, 5, 12)}) {
            QImage fast(30, 30, QImage::Format_ARGB32_Premultiplied), painters(fast.size(), fast.format());
            fast.fill(QColor(0, 90, 0, 90));
            painters.fill(QColor(0, 90, 0, 90));
            Renderer renderer(view);
            renderer.refresh(*root);
            {
                QPainter painter(&fast);
                renderer.paint(painter, std::vector<QRect>{cut});
            }
            {
                // A clip of the caller's own: the renderer leaves all blending to the painter.
                QPainter painter(&painters);
                painter.setClipRect(cut);
                renderer.paint(painter);
            }
            EXPECT_EQ(fast, painters) << "alpha " << alpha << ", cut " << cut.x() << "," << cut.y();
            EXPECT_NE(fast.pixel(15, 12), QColor(0, 90, 0, 90).rgba()) << "alpha " << alpha;
        }
    }
}
