#include "kit/PaintNode.h"
#include "kit/Renderer.h"
#include "kit/Scene.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// A scene with one painted node: a 2 by 1 picture (red | the time's grey) over 20 by 10 points.
struct Painted {
    Scene::Ptr scene = Scene::make({40, 20});
    PaintNode::Ptr node;
    std::vector<double> times;
    bool fresh = true;

    Painted() {
        node = PaintNode::make(QSize(2, 1), QSizeF(20, 10), [this](QImage& picture, double seconds) {
            times.push_back(seconds);
            picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
            const int grey = int(seconds * 100) % 256;
            picture.setPixel(1, 0, qRgba(grey, grey, grey, 255));
            return fresh;
        });
        node->anchorPoint = {0, 0};
        node->position = {10, 5};
        scene->addChild(node);
    }
};

} // namespace

TEST(PaintNodeTest, PaintsEveryFrameOnSceneTimeAndStretchesCellsWithoutSmoothing) {
    Painted p;
    p.scene->frame(100);       // first frame: 1/60 s
    p.scene->frame(100 + 0.5); // then the interval, capped at 0.05 s
    ASSERT_EQ(p.times.size(), 2u);
    EXPECT_NEAR(p.times[0], 1.0 / 60, 1e-9);
    EXPECT_NEAR(p.times[1], 1.0 / 60 + 0.05, 1e-9);
    EXPECT_EQ(p.node->painted(), 2);

    const QImage out = Renderer::image(*p.scene, QRectF(0, 0, 40, 20));
    const int grey = int(p.times[1] * 100) % 256;
    // The node covers x 10..30 and (y up) 5..15: view rows 5..14. Each cell is a flat 10 by 10 block.
    for (int y = 5; y < 15; ++y) {
        EXPECT_EQ(out.pixel(10, y), qRgba(255, 0, 0, 255));
        EXPECT_EQ(out.pixel(19, y), qRgba(255, 0, 0, 255));
        EXPECT_EQ(out.pixel(20, y), qRgba(grey, grey, grey, 255));
        EXPECT_EQ(out.pixel(29, y), qRgba(grey, grey, grey, 255));
    }
    EXPECT_EQ(qAlpha(out.pixel(9, 10)), 0);
    EXPECT_EQ(qAlpha(out.pixel(30, 10)), 0);
    EXPECT_EQ(qAlpha(out.pixel(15, 4)), 0);
}

TEST(PaintNodeTest, APictureThatDidNotChangeKeepsTheTextureAndTheViewStill) {
    Painted p;
    p.scene->frame(1);
    Renderer renderer(QRectF(0, 0, 40, 20));
    EXPECT_FALSE(renderer.update(*p.scene).isEmpty());
    const TexturePtr kept = p.node->texture;

    p.fresh = false;
    p.scene->frame(1.02);
    EXPECT_EQ(p.node->texture, kept);
    EXPECT_EQ(p.node->painted(), 1);
    EXPECT_TRUE(renderer.update(*p.scene).isEmpty());

    p.fresh = true;
    p.scene->frame(1.04);
    EXPECT_NE(p.node->texture, kept);
    EXPECT_EQ(renderer.update(*p.scene).boundingRect(), QRect(9, 4, 22, 12)); // the node, one pixel round
}

TEST(PaintNodeTest, OutOfTheSceneItIsNotPainted) {
    Painted p;
    p.node->removeFromParent();
    p.node->advanceActions(0.1);
    EXPECT_TRUE(p.times.empty());
}

TEST(BlendModeTest, AddSumsPremultipliedColoursAndAlphaBlendCoversThem) {
    struct Case {
        BlendMode mode;
        double alpha;
        QRgb want;
    };
    // A half-transparent red sprite, (128, 0, 0, 128) premultiplied, over opaque (0, 100, 50).
    for (const Case& c : {Case{BlendMode::add, 1, qRgba(128, 100, 50, 255)},
                          Case{BlendMode::add, 0.5, qRgba(64, 100, 50, 255)},
                          Case{BlendMode::alpha, 1, qRgba(128, 50, 25, 255)}}) {
        auto scene = Scene::make({4, 4});
        scene->backgroundColour = QColor(0, 100, 50);
        auto sprite = SpriteNode::make(QColor(255, 0, 0, 128), QSizeF(4, 4));
        sprite->anchorPoint = {0, 0};
        sprite->blendMode = c.mode;
        sprite->alpha = c.alpha;
        scene->addChild(sprite);
        const QImage out = Renderer::image(*scene, QRectF(0, 0, 4, 4));
        const QRgb got = out.pixel(2, 2);
        EXPECT_NEAR(qRed(got), qRed(c.want), 2) << int(c.mode) << " " << c.alpha;
        EXPECT_NEAR(qGreen(got), qGreen(c.want), 2) << int(c.mode) << " " << c.alpha;
        EXPECT_NEAR(qBlue(got), qBlue(c.want), 2) << int(c.mode) << " " << c.alpha;
    }
}

TEST(BlendModeTest, ChangingOnlyTheBlendModeRepaints) {
    auto scene = Scene::make({10, 10});
    auto sprite = SpriteNode::make(QColor(255, 0, 0), QSizeF(4, 4));
    sprite->position = {5, 5};
    scene->addChild(sprite);
    Renderer renderer(QRectF(0, 0, 10, 10));
    renderer.update(*scene);
    EXPECT_TRUE(renderer.update(*scene).isEmpty());
    sprite->blendMode = BlendMode::add;
    EXPECT_FALSE(renderer.update(*scene).isEmpty());
}
