#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "kit/SpriteNode.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {
class RecordingScene : public Scene {
public:
    using Scene::Scene;
    std::vector<std::pair<double, double>> updates; // (currentTime, action time then)
    void update(double currentTime) override { updates.emplace_back(currentTime, actionTime()); }
};
} // namespace

TEST(KitScene, FrameStepsAreCappedAndTheFirstIsFixed) {
    auto scene = std::make_shared<RecordingScene>(QSizeF(10, 10));
    std::vector<double> steps;
    auto node = Node::make();
    scene->addChild(node);
    double last = 0;
    node->run(Action::custom(100, [&](Node&, double elapsed) {
        steps.push_back(elapsed - last);
        last = elapsed;
    }));
    scene->frame(500.0);
    scene->frame(500.02);
    scene->frame(510.0); // a long stall
    scene->frame(509.0); // the clock went back
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_NEAR(steps[0], scene->firstStep, 1e-9);
    EXPECT_NEAR(steps[1], 0.02, 1e-9);
    EXPECT_NEAR(steps[2], scene->maxStep, 1e-9);
    EXPECT_NEAR(steps[3], 0, 1e-9);
    // update() runs before the actions of its frame.
    ASSERT_EQ(scene->updates.size(), 4u);
    EXPECT_EQ(scene->updates[0], std::make_pair(500.0, 0.0));
    EXPECT_NEAR(scene->updates[2].second, scene->firstStep + 0.02, 1e-9);
    EXPECT_NEAR(scene->actionTime(), scene->firstStep + 0.02 + scene->maxStep, 1e-9);
}

TEST(KitNode, TreeMovesAndRefusesCycles) {
    auto scene = Scene::make(QSizeF(10, 10));
    auto a = Node::make();
    auto b = Node::make();
    auto c = Node::make();
    c->name = "c";
    scene->addChild(a);
    scene->addChild(b);
    a->addChild(c);
    EXPECT_EQ(c->scene(), scene.get());
    b->addChild(c); // moves
    EXPECT_TRUE(a->children().empty());
    EXPECT_EQ(c->parent(), b.get());
    EXPECT_EQ(b->childNamed("c"), c);
    c->addChild(b); // b is c's ancestor
    EXPECT_EQ(b->parent(), scene.get());
    scene->insertChild(b, 0);
    EXPECT_EQ(scene->children().front(), b);
    EXPECT_EQ(scene->children().size(), 2u);
    c->removeFromParent();
    EXPECT_EQ(c->scene(), nullptr);
    EXPECT_FALSE(c->isDescendant(scene.get()));
}

TEST(KitNode, TransformsAndFrames) {
    auto scene = Scene::make(QSizeF(100, 100));
    auto parent = Node::make();
    parent->position = {10, 20};
    parent->setScale(2);
    auto sprite = SpriteNode::make(QColor(Qt::red), QSizeF(4, 2));
    sprite->anchorPoint = {0, 0};
    sprite->position = {1, 1};
    sprite->xScale = -1;
    parent->addChild(sprite);
    scene->addChild(parent);

    EXPECT_EQ(sprite->frame(), QRectF(-3, 1, 4, 2));
    EXPECT_EQ(sprite->convertToScene(QPointF(1, 0)), QPointF(10, 22));
    EXPECT_EQ(parent->convert(QPointF(1, 0), *sprite), QPointF(0, 1));
    EXPECT_EQ(sprite->convertFromScene(QPointF(10, 22)), QPointF(1, 0));

    auto shape = ShapeNode::circle(2);
    shape->lineWidth = 2;
    shape->position = {5, 0};
    parent->addChild(shape);
    EXPECT_EQ(shape->frame(), QRectF(2, -3, 6, 6));
    EXPECT_EQ(parent->frame(), QRectF());
    // Children in the parent's coordinates, then through the parent's own transform.
    EXPECT_EQ(parent->accumulatedFrame(), QRectF(10 - 6, 20 - 6, 22, 12));
    shape->hidden = true;
    EXPECT_EQ(parent->accumulatedFrame(), QRectF(4, 22, 8, 4));
}
