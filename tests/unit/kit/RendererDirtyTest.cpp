#include "FallingSnow.h"
#include "kit/FlakesNode.h"
#include "kit/LabelNode.h"
#include "kit/Renderer.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "kit/SpriteNode.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace kit;

namespace {

TexturePtr checker() {
    QImage image(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgba(255, 128, 0, 255) : qRgba(0, 0, 0, 0));
    return Texture::fromImage(image);
}

// Two sprites far apart in a 200x100 view.
struct KitDirtyRegion : ::testing::Test {
    Scene::Ptr scene = Scene::make(QSizeF(200, 100));
    SpriteNode::Ptr mover = SpriteNode::make(checker());
    SpriteNode::Ptr still = SpriteNode::make(QColor(Qt::green), QSizeF(10, 10));
    Renderer renderer{QRectF(0, 0, 200, 100)};
    void SetUp() override {
        mover->position = {20.5, 50};
        still->position = {150, 50};
        scene->addChild(mover);
        scene->addChild(still);
    }
};

} // namespace

TEST_F(KitDirtyRegion, FollowsChanges) {
    const QRegion whole(0, 0, 200, 100);
    EXPECT_EQ(renderer.update(*scene), whole);
    EXPECT_TRUE(renderer.update(*scene).isEmpty());

    const QRect oldRect = mover->frame().toAlignedRect();
    mover->position += QPointF(3, 0);
    QRegion moved = renderer.update(*scene);
    QRect around = oldRect.united(mover->frame().toAlignedRect());
    // Old and new places, with little more than the margin around them.
    EXPECT_TRUE(moved.contains(around.adjusted(0, 0, -1, -1)));
    EXPECT_TRUE(QRegion(around.adjusted(-3, -3, 3, 3)).contains(moved.boundingRect()));
    EXPECT_FALSE(moved.intersects(still->frame().toAlignedRect()));
    EXPECT_TRUE(renderer.update(*scene).isEmpty());

    still->hidden = true;
    QRegion hidden = renderer.update(*scene);
    EXPECT_TRUE(hidden.contains(QRect(145, 45, 10, 10)));
    EXPECT_FALSE(hidden.intersects(around));

    renderer.setView(QRectF(0, 0, 100, 50), 2);
    EXPECT_EQ(renderer.update(*scene), whole);
}

// A small step dirties one rectangle over both places (one copy for the X server, not two); a long
// jump dirties the two places and nothing between them.
TEST_F(KitDirtyRegion, ShortStepsDirtyOneRectangleLongJumpsTwo) {
    const struct {
        QPointF by;
        int rects;
    } cases[] = {{{0, -6}, 1}, {{5, 5}, 1}, {{0, -40}, 2}, {{60, 0}, 2}};
    auto pixels = [](const QRectF& f) { // scene points (y up) to view pixels (y down)
        return QRectF(f.left(), 100 - f.bottom(), f.width(), f.height()).toAlignedRect();
    };
    for (const auto& c : cases) {
        renderer.update(*scene);
        const QRect from = pixels(mover->frame());
        mover->position += c.by;
        const QRect to = pixels(mover->frame());
        const QRegion dirty = renderer.update(*scene);
        EXPECT_EQ(dirty.rectCount(), c.rects) << c.by.x() << "," << c.by.y();
        EXPECT_TRUE(dirty.contains(from) && dirty.contains(to)) << c.by.x() << "," << c.by.y();
        const QPoint between = (from.center() + to.center()) / 2;
        if (c.rects == 2) {
            EXPECT_FALSE(dirty.contains(between)) << c.by.x() << "," << c.by.y();
        }
    }
}

TEST_F(KitDirtyRegion, RestackingRepaintsTheOverlap) {
    still->position = {25, 50}; // overlapping the mover
    renderer.update(*scene);
    still->zPosition = 0;
    mover->zPosition = 1; // only the stacking changes
    QRegion region = renderer.update(*scene);
    EXPECT_TRUE(region.intersects(QRect(22, 48, 2, 2)));
}

TEST(KitDirty, IncrementalRepaintMatchesAFullRender) {
    auto scene = Scene::make(QSizeF(120, 80));
    auto texture = checker();
    std::vector<Node::Ptr> nodes;
    auto group = Node::make();
    scene->addChild(group);
    for (int i = 0; i < 6; ++i) {
        auto s = SpriteNode::make(texture);
        s->position = {10.0 + 15 * i, 20.0 + 7 * i};
        s->setScale(2);
        (i % 2 ? group : Node::Ptr(scene))->addChild(s);
        nodes.push_back(s);
    }
    auto shape = ShapeNode::ellipse(QSizeF(20, 12));
    shape->fillColour = Qt::blue;
    shape->position = {60, 40};
    scene->addChild(shape);
    nodes.push_back(shape);
    auto label = LabelNode::make("ok", "Menlo", 10);
    label->position = {90, 60};
    scene->addChild(label);
    nodes.push_back(label);

    Renderer renderer(QRectF(0, 0, 120, 80));
    QImage canvas(120, 80, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    std::mt19937 random(3);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int frame = 0; frame < 90; ++frame) {
        const Node::Ptr& picked = nodes[size_t(pick(int(nodes.size())))];
        Node& n = *picked;
        switch (pick(11)) {
        case 0:
            n.position += QPointF(pick(7) - 3, pick(7) - 3);
            break;
        case 1:
            n.hidden = !n.hidden;
            break;
        case 2:
            n.zPosition = pick(3);
            break;
        case 3:
            n.alpha = pick(3) / 2.0;
            break;
        case 4:
            n.xScale = -n.xScale;
            break;
        case 5:
            group->position += QPointF(1, -1);
            break;
        case 6:
            label->text = frame % 2 ? "ok" : "yes";
            break;
        case 7: // off the pixel grid
            n.position += QPointF(0.3, -0.45);
            break;
        case 8: // the same shape in a new colour: its picture is drawn again
            shape->fillColour = frame % 2 ? QColor(Qt::red) : QColor(Qt::blue);
            break;
        case 9: // a tint on one sprite
            static_cast<SpriteNode&>(*nodes[0]).colourBlendFactor = frame % 2 ? 0.5 : 0;
            break;
        case 10: // out of the tree, or back into it at some place
            if (n.parent())
                n.removeFromParent();
            else
                (pick(2) ? group : Node::Ptr(scene))->insertChild(picked, pick(4));
            break;
        }
        renderer.repaint(*scene, canvas);
        ASSERT_EQ(canvas, Renderer::image(*scene, QRectF(0, 0, 120, 80))) << "frame " << frame;
    }
}

// Snow: many small things moving at once dirty their own few pixels, not the box around them all, and
// the renderer tells when only ambient nodes changed.
TEST(KitDirty, ManySmallMoversDirtyOnlyTheirOwnPixels) {
    auto scene = Scene::make(QSizeF(800, 400));
    auto snow = Node::make();
    snow->ambient = true; // its flakes are ambient through it
    scene->addChild(snow);
    std::vector<SpriteNode::Ptr> flakes;
    for (int i = 0; i < 60; ++i) {
        auto flake = SpriteNode::make(QColor(Qt::white), QSizeF(6, 6));
        flake->position = {40.0 + (i % 10) * 75, 40.0 + (i / 10) * 60};
        snow->addChild(flake);
        flakes.push_back(flake);
    }
    auto pet = SpriteNode::make(checker());
    pet->position = {400, 380};
    scene->addChild(pet);
    Renderer renderer(QRectF(0, 0, 800, 400));
    renderer.update(*scene);
    EXPECT_FALSE(renderer.ambientOnly()) << "a new view is all new";

    for (const auto& f : flakes)
        f->position += QPointF(1.5, -3.2);
    const QRegion fell = renderer.update(*scene);
    qint64 area = 0;
    for (const QRect& r : fell)
        area += qint64(r.width()) * r.height();
    EXPECT_GE(area, 60 * 8 * 8);
    EXPECT_LE(area, 60 * 12 * 14) << "each flake's old and new place with its margin, nothing between";
    for (const auto& f : flakes) {
        const QRectF frame = f->frame();
        const QRect inView = QRectF(renderer.toView(frame.topLeft()), renderer.toView(frame.bottomRight()))
                                 .normalized()
                                 .toAlignedRect();
        EXPECT_TRUE(fell.contains(inView));
    }
    EXPECT_TRUE(renderer.ambientOnly());

    flakes[3]->removeFromParent(); // a flake gone is scenery too
    EXPECT_FALSE(renderer.update(*scene).isEmpty());
    EXPECT_TRUE(renderer.ambientOnly());

    renderer.update(*scene);
    EXPECT_FALSE(renderer.ambientOnly()) << "nothing changed at all";
    flakes[0]->position += QPointF(0, -3);
    pet->position += QPointF(2, 0);
    EXPECT_FALSE(renderer.update(*scene).isEmpty());
    EXPECT_FALSE(renderer.ambientOnly()) << "he moved as well";
}

// A tall view with snow falling over a pillar taller than the view's bands of rows, a bar across the
// whole view and sprites straddling the bands' edges: each dirty rectangle is painted from the items near
// it, so one an item reaches into from another band must still get that item, in its place in the order.
TEST(KitDirty, SnowOverTallAndWideThingsRepaintsAsAFullRenderDoes) {
    auto scene = Scene::make(QSizeF(160, 330));
    auto pillar = SpriteNode::make(QColor(0, 0, 255, 200), QSizeF(30, 300)); // across five bands
    pillar->position = {80, 165};
    scene->addChild(pillar);
    auto bar = SpriteNode::make(checker(), QSizeF(160, 8)); // across the view, at one band's edge
    bar->position = {80, 330 - 64};
    bar->zPosition = 2;
    scene->addChild(bar);
    std::vector<SpriteNode::Ptr> flakes;
    for (int i = 0; i < 40; ++i) {
        auto flake = SpriteNode::make(QColor(Qt::white), QSizeF(i % 4 ? 3 : 6, i % 4 ? 3 : 6));
        flake->position = {4.0 + (i * 37) % 152, 330.0 - (i * 53) % 330};
        flake->alpha = i % 4 ? 0.65 : 0.9;
        flake->zPosition = i % 3; // some under the bar, some over it
        scene->addChild(flake);
        flakes.push_back(flake);
    }
    Renderer renderer(QRectF(0, 0, 160, 330));
    QImage canvas(160, 330, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    for (int frame = 0; frame < 40; ++frame) {
        for (size_t i = 0; i < flakes.size(); ++i) {
            QPointF& p = flakes[i]->position;
            p += QPointF(i % 2 ? 0.7 : -0.4, -(7.0 + i % 6));
            if (p.y() < 0) p.ry() += 330;
        }
        bar->position += QPointF(0, frame % 2 ? 3 : -3); // to and fro over the band's edge
        renderer.repaint(*scene, canvas);
        ASSERT_EQ(canvas, Renderer::image(*scene, QRectF(0, 0, 160, 330))) << "frame " << frame;
    }
}

// Many things on a stage, one of them (or one group) changing at a time: the renderer that makes again
// only the changed nodes' items gives the very rectangles and pixels of one that builds its list whole,
// and makes only those items (or only moves the pictures of those that only moved); a change that moves a
// node out of the view, to another depth or out of sight builds the list whole.
TEST(KitDirty, RemakingOnlyTheChangedItemsDirtiesAndPaintsAsAWholeBuild) {
    const QRectF view(0, 0, 240, 120);
    auto scene = Scene::make(view.size());
    auto texture = checker();
    std::vector<SpriteNode::Ptr> sprites;
    for (int i = 0; i < 40; ++i) {
        auto s = SpriteNode::make(texture);
        s->position = {8.0 + (i % 10) * 23, 10.0 + (i / 10) * 26};
        s->setScale(1 + (i % 3) * 0.65); // 4, 6.6 and 9.2 pixels wide
        s->zPosition = i % 2;
        scene->addChild(s);
        sprites.push_back(s);
    }
    auto group = Node::make(); // moved as one
    group->position = {60, 100};
    scene->addChild(group);
    for (int i = 0; i < 4; ++i) {
        auto s = SpriteNode::make(QColor(0, 200, 0, 180), QSizeF(6, 6));
        s->position = {i * 9.0, 0};
        group->addChild(s);
    }
    auto body = Node::make(); // drawn as one picture
    body->flattened = true;
    body->position = {180, 100};
    body->zPosition = 3;
    scene->addChild(body);
    std::vector<SpriteNode::Ptr> limbs;
    for (int i = 0; i < 3; ++i) {
        auto limb = SpriteNode::make(QColor(i * 80, 0, 200), QSizeF(8, 8));
        limb->texture = Texture::fromImage([&] {
            QImage opaque(4, 4, QImage::Format_ARGB32);
            opaque.fill(QColor(i * 80, 40, 200));
            return opaque;
        }());
        limb->position = {i * 5.0, i * 3.0};
        limb->zPosition = i * 0.1;
        body->addChild(limb);
        limbs.push_back(limb);
    }
    auto shape = ShapeNode::ellipse(QSizeF(30, 14));
    shape->fillColour = Qt::blue;
    shape->position = {120, 60};
    shape->zPosition = 2;
    scene->addChild(shape);
    auto label = LabelNode::make("12", "Menlo", 10);
    label->position = {210, 20};
    label->zPosition = 2;
    scene->addChild(label);
    const int allItems = 40 + 4 + 3 + 2;
    // Comes between two sprites of its depth that it overlaps, so its place in the draw order shows.
    auto note = LabelNode::make("z", "Menlo", 12);
    note->position = {74, 14};
    note->zPosition = 1;

    struct Case {
        const char* name;
        std::function<void()> change;
        int changed; // items made again, moved or dropped; -1: the whole list built
        int moved;   // of them the items whose pictures only moved
    };
    const std::vector<Case> cases = {
        {"a sprite a whole pixel on", [&] { sprites[13]->position += QPointF(1, 0); }, 1, 1},
        {"a sprite a fraction on, a pixel wider", [&] { sprites[13]->position += QPointF(0.3, -0.45); }, 1,
         0},
        {"a sprite a fraction on, as wide", [&] { sprites[22]->position += QPointF(0.1, 0); }, 1, 1},
        {"a sprite mirrored", [&] { sprites[22]->xScale = -sprites[22]->xScale; }, 1, 0},
        {"a sprite tinted", [&] { sprites[5]->colourBlendFactor = 0.5; }, 1, 0},
        {"a sprite faded", [&] { sprites[6]->alpha = 0.5; }, 1, 0},
        {"the shape recoloured", [&] { shape->fillColour = Qt::red; }, 1, 0},
        {"the shape moved", [&] { shape->position += QPointF(2.5, -1); }, 1, 1},
        {"the label's text", [&] { label->text = "13"; }, 1, 0},
        {"the label moved", [&] { label->position += QPointF(-1.25, 0.5); }, 1, 1},
        {"the group moved", [&] { group->position += QPointF(2, 1); }, 4, 4},
        {"a limb of the body moved", [&] { limbs[1]->position += QPointF(1, 1); }, 1, 1},
        {"the body moved", [&] { body->position += QPointF(-3, 0); }, 3, 3},
        {"the same again", [] {}, 0, 0},
        {"a sprite out of view",
         [&] {
             sprites[0]->position = {-50, -50};
         },
         1, 0},
        {"a sprite back in view",
         [&] {
             sprites[0]->position = {8, 10};
         },
         1, 0},
        {"a sprite to another depth", [&] { sprites[3]->zPosition = 5; }, -1, 0},
        {"a sprite hidden", [&] { sprites[4]->hidden = true; }, 1, 0},
        {"a label between two sprites", [&] { scene->insertChild(note, 3); }, 1, 0},
        {"the label gone again", [&] { note->removeFromParent(); }, 1, 0},
        {"a limb out of the body", [&] { limbs[1]->removeFromParent(); }, 1, 0},
        {"the limb back, under the others", [&] { body->insertChild(limbs[1], 0); }, 1, 0},
        {"two sprites gone, one come",
         [&] {
             sprites[7]->alpha = 0;
             sprites[8]->removeFromParent();
             scene->insertChild(note, 30);
         },
         3, 0},
        {"a sprite later in the tree",
         [&] {
             sprites[12]->removeFromParent();
             scene->addChild(sprites[12]);
         },
         -1, 0},
        {"the body shown faded", [&] { body->alpha = 0.5; }, 3, 0},
        {"a sprite moved back", [&] { sprites[13]->position -= QPointF(1.3, -0.45); }, 1, 0},
    };

    Renderer remaking(view), whole(view);
    whole.incremental = false;
    QImage a(240, 120, QImage::Format_ARGB32_Premultiplied), b = a;
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    remaking.repaint(*scene, a);
    whole.repaint(*scene, b);
    for (int round = 0; round < 2; ++round) { // the second round finds its pictures kept
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (round ? ", again" : ""));
            c.change();
            const auto before = remaking.listCounts();
            const std::vector<QRect> rects = remaking.repaint(*scene, a);
            const auto after = remaking.listCounts();
            EXPECT_EQ(rects, whole.repaint(*scene, b));
            EXPECT_EQ(rects.empty(), c.changed == 0);
            ASSERT_EQ(a, b);
            ASSERT_EQ(a, Renderer::image(*scene, view));
            const quint64 made = after.itemsMade - before.itemsMade,
                          moved = after.itemsMoved - before.itemsMoved,
                          dropped = after.itemsDropped - before.itemsDropped;
            if (c.changed >= 0) {
                EXPECT_EQ(made + moved + dropped, quint64(c.changed));
                EXPECT_EQ(moved, quint64(c.moved));
                EXPECT_EQ(after.built, before.built);
            } else {
                EXPECT_EQ(after.built, before.built + 1);
                EXPECT_GE(made, quint64(allItems - 2));
            }
        }
        // Undo what the round did that would not come back by itself.
        sprites[22]->position -= QPointF(0.1, 0);
        sprites[5]->colourBlendFactor = 0;
        sprites[6]->alpha = 1;
        sprites[3]->zPosition = 1;
        sprites[4]->hidden = false;
        body->alpha = 1;
        shape->fillColour = Qt::blue;
        label->text = "12";
        sprites[7]->alpha = 1;
        scene->insertChild(sprites[8], 8);
        note->removeFromParent();
        sprites[12]->removeFromParent();
        scene->insertChild(sprites[12], 12);
        remaking.repaint(*scene, a);
        whole.repaint(*scene, b);
        ASSERT_EQ(a, b);
    }
}

// Painting the changed rectangles leaves the caller's painter as it found it: its transform, opacity,
// blending, hints, pen, brush and font, with and without a clip of its own, also after items that set
// their own (a faded and an additive sprite, a shape too large for a picture of its own).
TEST(KitDirty, PaintingLeavesThePainterAsItWas) {
    auto scene = Scene::make(QSizeF(700, 700));
    auto faded = SpriteNode::make(checker());
    faded->position = {40, 40};
    faded->alpha = 0.5;
    faded->blendMode = BlendMode::add;
    scene->addChild(faded);
    auto big = ShapeNode::rect(QRectF(0, 0, 650, 650), 4); // over the largest picture kept
    big->fillColour = QColor(0, 0, 255, 60);
    big->strokeColour = Qt::red;
    big->lineWidth = 3;
    scene->addChild(big);
    Renderer renderer(QRectF(0, 0, 700, 700));
    const std::vector<QRect>& rects = renderer.refresh(*scene);
    ASSERT_FALSE(rects.empty());
    QImage canvas(700, 700, QImage::Format_ARGB32_Premultiplied);
    for (const bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "no clip");
        QPainter painter(&canvas);
        painter.setWorldTransform(QTransform::fromTranslate(3, 4));
        painter.setOpacity(0.75);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        painter.setPen(QPen(Qt::green, 2));
        painter.setBrush(Qt::yellow);
        QFont font("Menlo", 17);
        painter.setFont(font);
        if (clipped) painter.setClipRect(QRect(10, 10, 300, 300));
        renderer.paint(painter, rects);
        EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(3, 4));
        EXPECT_EQ(painter.opacity(), 0.75);
        EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Multiply);
        EXPECT_EQ(painter.renderHints(), QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        EXPECT_EQ(painter.pen(), QPen(Qt::green, 2));
        EXPECT_EQ(painter.brush(), QBrush(Qt::yellow));
        EXPECT_EQ(painter.font(), font);
        EXPECT_EQ(painter.hasClipping(), clipped);
        if (clipped) {
            EXPECT_EQ(painter.clipBoundingRect(), QRectF(10, 10, 300, 300));
        }
    }
}

// redraw() copies the first picture of a rectangle instead of clearing and blending it: the pixels
// must be those of clear() and paint(), over whatever the rectangles held, and nothing outside them
// may change. A translucent shadow under a flattened body (copied only beside the shadow's rows), a
// sprite with clear texels drawn first, a faded sprite drawn first (not copied), a label, and
// rectangles that cut through them.
TEST(KitDirty, RedrawPaintsAsClearingAndPaintingDo) {
    const QRectF view(0, 0, 160, 100);
    auto scene = Scene::make(view.size());
    auto shadow = ShapeNode::ellipse(QSizeF(30, 8));
    shadow->fillColour = Qt::black;
    shadow->alpha = 0.3;
    shadow->position = {40, 22};
    scene->addChild(shadow);
    auto body = Node::make();
    body->flattened = true;
    body->position = {40, 40};
    scene->addChild(body);
    for (int i = 0; i < 3; ++i) {
        auto limb = SpriteNode::make(checker());
        limb->setScale(3 + i);
        limb->position = {i * 6.0 - 6, i * 7.0 - 12};
        body->addChild(limb);
    }
    auto sprite = SpriteNode::make(checker());
    sprite->setScale(5);
    sprite->position = {100.5, 70};
    scene->addChild(sprite);
    auto faded = SpriteNode::make(checker());
    faded->setScale(4);
    faded->alpha = 0.5;
    faded->position = {130, 30};
    scene->addChild(faded);
    auto onTop = SpriteNode::make(QColor(0, 0, 255, 200), QSizeF(6, 6));
    onTop->position = {132, 32};
    scene->addChild(onTop);
    auto label = LabelNode::make("hi", "Menlo", 10);
    label->position = {100, 30};
    scene->addChild(label);

    QImage junk(view.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < junk.height(); ++y)
        for (int x = 0; x < junk.width(); ++x)
            junk.setPixel(x, y, qRgba(x % 7 * 30, y % 5 * 50, 90, 255));
    Renderer renderer(view);
    const std::vector<std::vector<QRect>> cases = {
        {QRect(0, 0, 160, 100)},                                               // everything
        {QRect(15, 40, 50, 60), QRect(80, 5, 50, 40), QRect(115, 50, 30, 30)}, // each thing whole
        {QRect(30, 45, 12, 50), QRect(42, 45, 30, 20), QRect(100, 20, 8, 8)},  // cut through
        {QRect(120, 58, 30, 30), QRect(95, 60, 5, 5), QRect(0, 0, 10, 10)},    // faded first; empty
    };
    for (int frame = 0; frame < 3; ++frame) {
        body->position += QPointF(1.5, -1);
        renderer.refresh(*scene);
        for (const std::vector<QRect>& rects : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "frame " << frame << ", " << rects.front().x() << "," << rects.front().y());
            for (const double ratio : {1.0, 2.0}) { // a scaled image: nothing copied in view pixels
                QImage expected = junk.copy();
                expected.setDevicePixelRatio(ratio);
                QImage redrawn = expected.copy();
                Renderer::clear(expected, rects);
                QPainter painter(&expected);
                renderer.paint(painter, rects);
                painter.end();
                renderer.redraw(redrawn, rects);
                ASSERT_EQ(redrawn, expected) << "ratio " << ratio;
            }
        }
    }
    // And repaint() from frame to frame, against a whole render.
    QImage canvas = junk.copy();
    Renderer::clear(canvas, {canvas.rect()});
    Renderer repainting(view);
    for (int frame = 0; frame < 8; ++frame) {
        body->position += QPointF(0.5, 1.25);
        shadow->position.rx() += 0.5;
        sprite->position.ry() -= 2;
        repainting.repaint(*scene, canvas);
        ASSERT_EQ(canvas, Renderer::image(*scene, view)) << "frame " << frame;
    }
}

// A faded sprite faded again (a twinkling star) keeps its picture: an alpha the blending cannot tell
// from the last (the same 8-bit level) dirties nothing, another dirties exactly the picture's pixels
// and makes no item again. Over a sprite below it and clear sky alike, the pixels are a full render's
// and a whole build's; from or to opaque it is made again as before.
TEST(KitDirty, AFadedSpriteFadedAgainDirtiesItsPictureOnlyWhenItsLevelChanges) {
    const QRectF view(0, 0, 120, 60);
    auto scene = Scene::make(view.size());
    auto below = SpriteNode::make(QColor(0, 90, 200, 140), QSizeF(16, 16));
    below->position = {30, 30};
    scene->addChild(below);
    auto star = SpriteNode::make(checker());
    star->setScale(3); // a 12x12 picture at (18, 18)
    star->position = {24, 36};
    star->alpha = 0.5;
    scene->addChild(star);
    auto lone = SpriteNode::make(checker());
    lone->setScale(3);
    lone->position = {90, 30};
    lone->alpha = 0.5;
    scene->addChild(lone);

    const struct {
        const char* name;
        SpriteNode::Ptr node;
        double alpha;
        std::vector<QRect> rects; // none: nothing changed
        int made, faded;
    } cases[] = {
        {"within a level", star, 0.5 + 0.9 / 256, {}, 0, 0},
        {"back within it", star, 0.5, {}, 0, 0},
        {"a level down", star, 0.5 - 1.0 / 256, {QRect(18, 18, 12, 12)}, 0, 1},
        {"over clear sky", lone, 0.27, {QRect(84, 24, 12, 12)}, 0, 1},
        {"both", star, 0.9, {QRect(18, 18, 12, 12)}, 0, 1},
        {"to opaque", lone, 1, {QRect(83, 23, 14, 14)}, 1, 0},
        {"from opaque", lone, 0.6, {QRect(83, 23, 14, 14)}, 1, 0},
    };
    Renderer remaking(view), whole(view);
    whole.incremental = false;
    QImage a(120, 60, QImage::Format_ARGB32_Premultiplied), b = a;
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    remaking.repaint(*scene, a);
    whole.repaint(*scene, b);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.node->alpha = c.alpha;
        const auto before = remaking.listCounts();
        const std::vector<QRect> rects = remaking.repaint(*scene, a);
        EXPECT_EQ(rects, c.rects);
        EXPECT_EQ(whole.repaint(*scene, b), c.rects);
        EXPECT_EQ(remaking.listCounts().itemsMade - before.itemsMade, quint64(c.made));
        EXPECT_EQ(remaking.listCounts().itemsFaded - before.itemsFaded, quint64(c.faded));
        ASSERT_EQ(a, b);
        ASSERT_EQ(a, Renderer::image(*scene, view));
    }
}

// A resting tick under the night sky: snow falls and fades, stars twinkle, and the rectangles holding
// only those are drawn without a painter. Over many ticks the picture kept must be a full render's,
// with flakes crossing one another, a pet (over the snow, with a hole that shows it) and the stars, a
// star over the snow, one too large to keep its faded pictures, and one partly out of the view. Each
// such rectangle drawn alone on a picture of its own gives the full render's pixels there too; one
// that meets the pet is never drawn alone.
TEST(KitDirty, SnowAndTwinklingStarsDrawnWithoutAPainterMatchAFullRender) {
    const QRectF view(0, 0, 200, 150);
    auto scene = Scene::make(view.size());
    // A diamond of 3x3 blocks in a clear frame, some partly transparent, as a star is drawn.
    QImage starPicture(11, 12, QImage::Format_ARGB32_Premultiplied);
    starPicture.fill(Qt::transparent);
    for (int y = 1; y < 11; ++y)
        for (int x = 1; x < 10; ++x)
            if (std::abs(x - 5) + std::abs(y - 6) <= 4)
                starPicture.setPixel(x, y, (x + y) % 3 ? qRgba(255, 240, 150, 255) : qRgba(100, 90, 40, 120));
    const TexturePtr starTexture = Texture::fromImage(starPicture);
    struct Star {
        QPointF at;
        double scale, z;
    };
    const Star stars[] = {
        {{30.5, 120}, 3, 0},   {{100, 100.5}, 3, 0}, {{150.25, 130}, 2, 0},
        {{60, 40}, 3, 0},      {{197, 75}, 3, 0}, // partly out of the view
        {{120, 60}, 3, 5},                        // over the snow and the pet
        {{60, 105}, 3, 5},                        // over the snow alone
        {{40, 80}, 7, 0},                         // a 77x84 picture: faded as it is drawn
        {{170.5, 20.5}, 3, 0},                    // on the floor, where flakes fade
    };
    std::vector<SpriteNode::Ptr> starNodes;
    for (const Star& s : stars) {
        auto star = SpriteNode::make(starTexture);
        star->setScale(s.scale);
        star->position = s.at;
        star->zPosition = s.z;
        star->ambient = true;
        scene->addChild(star);
        starNodes.push_back(star);
    }
    auto flakes = FlakesNode::make();
    flakes->zPosition = 1;
    flakes->ambient = true;
    scene->addChild(flakes);
    auto pet = holedSprite({30, 36}, {8, 12, 10, 10});
    pet->position = {110, 55};
    pet->zPosition = 2;
    scene->addChild(pet);

    FallingSnow snow({.width = 200,
                      .top = 155,
                      .bigChance = 0.3,
                      .slowest = 4,
                      .speedRange = 8,
                      .sway = 3,
                      .floor = 25,
                      .fadePerStep = 0.15});
    Renderer renderer(view);
    QImage canvas(view.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    int drawnAlone = 0;
    for (int tick = 0; tick < 80; ++tick) {
        snow.add(*flakes, 3);
        snow.step(*flakes);
        for (size_t k = 0; k < starNodes.size(); ++k)
            starNodes[k]->alpha = 0.55 + 0.4 * std::sin(tick * 0.9 + double(k));
        // One star goes out now and then and comes back; the pet under another vanishes and comes back.
        starNodes[1]->alpha = std::max(0.0, std::sin(tick * 0.7));
        pet->hidden = tick % 9 >= 6;
        const std::vector<QRect> dirty = renderer.refresh(*scene);
        const QImage full = Renderer::image(*scene, view);
        const QRectF f = pet->frame(); // y up
        const QRect petPixels =
            QRectF(f.left(), view.height() - f.bottom(), f.width(), f.height()).toAlignedRect();
        for (const QRect& r : dirty) {
            if (!pet->hidden && r.intersects(petPixels)) {
                EXPECT_FALSE(renderer.drawsAlone(r)) << "tick " << tick;
            }
            if (!renderer.drawsAlone(r)) continue;
            QImage part(r.size(), QImage::Format_ARGB32_Premultiplied);
            part.fill(QColor(1, 2, 3, 4)); // drawn over whatever the picture held
            ASSERT_TRUE(renderer.drawAlone(part, r));
            ASSERT_EQ(part, full.copy(r)) << "tick " << tick << " alone at " << r.x() << "," << r.y();
            ++drawnAlone;
        }
        renderer.redraw(canvas, dirty);
        ASSERT_EQ(canvas, full) << "tick " << tick;
    }
    // Most rectangles were drawn so; the others (at the pet) by the painter.
    EXPECT_GT(renderer.drawnDirectly(), 80u * 10);
    EXPECT_GT(drawnAlone, 80 * 10);
    // Stars and the pet that came and went were put into the list kept, never a new one.
    EXPECT_EQ(renderer.listCounts().built, 1u);
    EXPECT_GT(renderer.listCounts().itemsDropped, 10u);
}
