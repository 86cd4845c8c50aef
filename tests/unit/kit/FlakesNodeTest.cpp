#include "kit/FlakesNode.h"
#include "FallingSnow.h"
#include "kit/Renderer.h"
#include "kit/Scene.h"
#include "kit/SpriteNode.h"
#include "kit/Texture.h"

#include <gtest/gtest.h>
#include <random>

using namespace kit;

namespace {

struct Square {
    QPointF centre;
    double side, alpha;
};

// Flakes at fractional places (edges on and near half pixels), at the alphas snow has (0.9 and 0.65 while
// falling, anything while fading, a trace of one at the end), some over one another and over a sprite
// that is partly transparent, some reaching out of the view.
const std::vector<Square> kSquares = {
    {{20.3, 50}, 3, 0.65},       {{21.5, 51.5}, 3, 0.9},    {{40.25, 30.75}, 6, 0.9},
    {{43.0, 33.0}, 6, 0.65},     {{60.5, 60.5}, 3, 0.37},   {{61.49, 70.51}, 3, 0.013},
    {{80.123, 20.877}, 6, 1.0},  {{100.7, 45.2}, 3, 0.5},   {{101.2, 45.9}, 6, 0.2},
    {{1.0, 50}, 6, 0.9},         {{150, 99.5}, 6, 0.65},    {{119.999, 10.001}, 3, 0.65},
    {{130.5, 80.25}, 2.5, 0.77}, {{55.5, 45.5}, 3, 0.0001},
};

// A scene with a partly transparent sprite and, over it, the snow's parent at `parentAlpha`.
std::pair<Scene::Ptr, Node::Ptr> sceneWithSnowParent(double parentAlpha) {
    auto scene = Scene::make(QSizeF(160, 100));
    auto under = SpriteNode::make(QColor(200, 30, 30, 140), QSizeF(70, 40));
    under->position = {70, 45};
    scene->addChild(under);
    auto snow = Node::make();
    snow->alpha = parentAlpha;
    scene->addChild(snow);
    return {scene, snow};
}

// The same squares as sprites of their own, as snow was drawn before it had a node of its own.
Scene::Ptr asSprites(double parentAlpha) {
    auto [scene, snow] = sceneWithSnowParent(parentAlpha);
    for (const Square& s : kSquares) {
        auto sprite = SpriteNode::make(QColor(Qt::white), QSizeF(s.side, s.side));
        sprite->position = s.centre;
        sprite->alpha = s.alpha;
        snow->addChild(sprite);
    }
    return scene;
}

Scene::Ptr asFlakes(double parentAlpha) {
    auto [scene, snow] = sceneWithSnowParent(parentAlpha);
    auto flakes = FlakesNode::make();
    for (const Square& s : kSquares)
        flakes->change().push_back({s.centre, s.side, s.alpha, flakes->newId()});
    snow->addChild(flakes);
    return scene;
}

// A painter with a clip of its own leaves the picture to the painter (no pixels written directly).
QImage drawn(const Scene& scene, double scale, bool painterClips = false) {
    Renderer renderer(QRectF(0, 0, 160, 100), scale);
    QImage image(QSize(160, 100) * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (painterClips) painter.setClipRect(QRectF(0, 0, 150 * scale, 90 * scale));
    renderer.render(scene, painter);
    return image;
}

} // namespace

// One node of flakes draws the very pixels the flakes drew as sprites: at whole and doubled scale,
// under a parent's alpha, straight into the picture and through a painter that clips.
TEST(KitFlakesNode, DrawsThePixelsOfASpriteForEachFlake) {
    struct Case {
        const char* name;
        double scale, parentAlpha;
        bool painter;
    };
    const Case cases[] = {
        {"whole pixels", 1, 1, false},
        {"doubled", 2, 1, false},
        {"under a faded parent", 1, 0.8, false},
        {"through a painter that clips", 1, 1, true},
        {"doubled, through a painter that clips", 2, 0.8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = drawn(*asSprites(c.parentAlpha), c.scale, c.painter);
        const QImage actual = drawn(*asFlakes(c.parentAlpha), c.scale, c.painter);
        ASSERT_EQ(actual.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x)
                if (actual.pixel(x, y) != expected.pixel(x, y) && differing++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << actual.pixel(x, y)
                                  << " not " << expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(actual, drawn(*asSprites(0.5), c.scale, c.painter)) << "the flakes show";
    }
}

// Each flake that changed dirties its own old and new pixels, exactly: a small step one rectangle
// over both places, a long one two, a fading one its place, a gone one where it was and a new one where
// it is; flakes that stayed dirty nothing. The same whether the renderer remakes only the snow's item or
// builds its list whole (something else came at the same time).
TEST(KitFlakesNode, MovedFlakesDirtyTheirExactOldAndNewPixels) {
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "built whole" : "remade");
        auto scene = Scene::make(QSizeF(200, 100));
        auto flakes = FlakesNode::make();
        flakes->ambient = true;
        scene->addChild(flakes);
        // View pixels (y down from 100): a 3-point flake at (20.3, 50) fills x 19-21, y 49-51.
        const quint64 small = flakes->newId(), far = flakes->newId(), fading = flakes->newId(),
                      gone = flakes->newId(), stays = flakes->newId();
        flakes->change() = {
            {{20.3, 50}, 3, 0.65, small},  {{100, 80.5}, 6, 0.9, far}, {{150, 20}, 3, 0.65, fading},
            {{60.5, 10.5}, 3, 0.65, gone}, {{180, 50}, 6, 0.9, stays},
        };
        Renderer renderer(QRectF(0, 0, 200, 100));
        renderer.refresh(*scene);
        ASSERT_TRUE(renderer.refresh(*scene).empty());

        const quint64 added = flakes->newId();
        flakes->change() = {
            {{20.3, 48}, 3, 0.65, small}, {{100, 20.5}, 6, 0.9, far},  {{150, 20}, 3, 0.3, fading},
            {{180, 50}, 6, 0.9, stays},   {{30.5, 90}, 3, 0.9, added},
        };
        auto other = SpriteNode::make(QColor(Qt::red), QSizeF(4, 4));
        other->position = {10, 10};
        if (whole) scene->addChild(other); // pixels 8-11, 88-91, with the margin of a sprite
        const std::vector<QRect>& dirty = renderer.refresh(*scene);
        const QRegion expected = QRegion(19, 49, 3, 5)                           // small: 49-51 then 51-53
                                 + QRegion(97, 17, 6, 6) + QRegion(97, 77, 6, 6) // far: two places
                                 + QRegion(149, 79, 3, 3)                        // fading
                                 + QRegion(59, 88, 3, 3)                         // gone
                                 + QRegion(29, 9, 3, 3)                          // added
                                 + (whole ? QRegion(7, 87, 6, 6) : QRegion());
        QRegion got;
        for (const QRect& r : dirty) {
            EXPECT_FALSE(got.intersects(r)) << "disjoint";
            got += r;
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(renderer.ambientOnly(), !whole);
    }
}

// Snow falling, fading, coming and going over other things for many frames: the picture kept and
// repainted where the renderer says it changed is the picture drawn whole. With a picture walking over
// the snow, the rectangles it dirties copy it rather than blend it wherever no flake lies under it.
TEST(KitFlakesNode, RepaintingWhatChangedKeepsThePictureAFullRenderDraws) {
    for (const bool walker : {false, true}) {
        SCOPED_TRACE(walker ? "a picture walking over the snow" : "snow alone");
        auto scene = Scene::make(QSizeF(160, 130));
        auto pillar = SpriteNode::make(QColor(0, 0, 255, 200), QSizeF(30, 120));
        pillar->position = {80, 65};
        scene->addChild(pillar);
        auto flakes = FlakesNode::make();
        flakes->zPosition = 1;
        scene->addChild(flakes);
        auto over = SpriteNode::make(QColor(0, 200, 0, 128), QSizeF(160, 8));
        over->position = {80, 40};
        over->zPosition = 2;
        scene->addChild(over);
        auto walking = holedSprite({24, 30}, {8, 10, 8, 10});
        walking->zPosition = 3;
        walking->hidden = !walker;
        scene->addChild(walking);
        FallingSnow snow; // 160 across from y 134, fading below 10
        Renderer renderer(QRectF(0, 0, 160, 130));
        QImage canvas(160, 130, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        for (int frame = 0; frame < 60; ++frame) {
            if (frame % 2 == 0) snow.add(*flakes, 3);
            snow.step(*flakes);
            if (frame == 30) flakes->hidden = true;
            if (frame == 32) flakes->hidden = false;
            // Steps of two or three pixels, down and across through the falling snow.
            walking->position = {10 + frame * 2.5, 110 - frame * 1.5};
            renderer.repaint(*scene, canvas);
            ASSERT_EQ(canvas, Renderer::image(*scene, QRectF(0, 0, 160, 130))) << "frame " << frame;
        }
    }
}
