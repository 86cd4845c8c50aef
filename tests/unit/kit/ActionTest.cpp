#include "kit/Action.h"
#include "kit/Scene.h"
#include "kit/SpriteNode.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

struct Stage {
    Scene::Ptr scene = Scene::make(QSizeF(100, 100));
    Node::Ptr node = Node::make();
    Stage() { scene->addChild(node); }
    void steps(int count, double dt) {
        for (int i = 0; i < count; ++i)
            scene->evaluateActions(dt);
    }
};

} // namespace

TEST(KitAction, SequenceCarriesLeftoverTime) {
    Stage s;
    s.node->run(Action::sequence({Action::moveBy(10, 0, 0.06), Action::scaleXY(2, 3, 0.09)}));
    s.steps(14, 0.01);
    EXPECT_TRUE(s.node->hasActions());
    s.steps(1, 0.01);
    EXPECT_FALSE(s.node->hasActions());
    EXPECT_DOUBLE_EQ(s.node->position.x(), 10);
    EXPECT_DOUBLE_EQ(s.node->xScale, 2);
    EXPECT_DOUBLE_EQ(s.node->yScale, 3);

    // Coarse steps: the second step ends the move 0.04 s early, and the scaling gets those 0.04 s.
    Stage c;
    c.node->run(Action::sequence({Action::moveBy(10, 0, 0.06), Action::scaleXY(2, 3, 0.09)}));
    c.steps(2, 0.05);
    EXPECT_DOUBLE_EQ(c.node->position.x(), 10);
    EXPECT_NEAR(c.node->xScale, 1 + 0.04 / 0.09, 1e-9);
    c.steps(1, 0.05);
    EXPECT_FALSE(c.node->hasActions());
}

TEST(KitAction, FinalValuesAndMidpoints) {
    struct Case {
        const char* what;
        Action action;
        double x, y, xScale, yScale, alpha, rotation; // after half the time
        double endX, endY, endXScale, endYScale, endAlpha, endRotation;
    };
    // The node starts at (10, 20), scale 2, alpha 0.5, rotation 1.
    Case cases[] = {
        {"moveBy", Action::moveBy(4, -2, 1), 12, 19, 2, 2, 0.5, 1, 14, 18, 2, 2, 0.5, 1},
        {"moveTo", Action::moveTo({0, 0}, 1), 5, 10, 2, 2, 0.5, 1, 0, 0, 2, 2, 0.5, 1},
        {"moveToX", Action::moveToX(30, 1), 20, 20, 2, 2, 0.5, 1, 30, 20, 2, 2, 0.5, 1},
        {"moveToY", Action::moveToY(30, 1), 10, 25, 2, 2, 0.5, 1, 10, 30, 2, 2, 0.5, 1},
        {"scaleTo", Action::scaleTo(4, 1), 10, 20, 3, 3, 0.5, 1, 10, 20, 4, 4, 0.5, 1},
        {"scaleBy", Action::scaleBy(3, 1), 10, 20, 4, 4, 0.5, 1, 10, 20, 6, 6, 0.5, 1},
        {"scaleXY", Action::scaleXY(-2, 4, 1), 10, 20, 0, 3, 0.5, 1, 10, 20, -2, 4, 0.5, 1},
        {"fadeIn", Action::fadeIn(1), 10, 20, 2, 2, 0.75, 1, 10, 20, 2, 2, 1, 1},
        {"fadeOut", Action::fadeOut(1), 10, 20, 2, 2, 0.25, 1, 10, 20, 2, 2, 0, 1},
        {"fadeAlphaBy", Action::fadeAlphaBy(-0.4, 1), 10, 20, 2, 2, 0.3, 1, 10, 20, 2, 2, 0.1, 1},
        {"rotateBy", Action::rotateBy(2, 1), 10, 20, 2, 2, 0.5, 2, 10, 20, 2, 2, 0.5, 3},
        {"rotateTo", Action::rotateTo(-1, 1), 10, 20, 2, 2, 0.5, 0, 10, 20, 2, 2, 0.5, -1},
        {"group", Action::group({Action::moveBy(2, 0, 0.5), Action::fadeOut(1)}), 12, 20, 2, 2, 0.25, 1, 12,
         20, 2, 2, 0, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        s.node->position = {10, 20};
        s.node->setScale(2);
        s.node->alpha = 0.5;
        s.node->zRotation = 1;
        s.node->run(c.action);
        s.steps(5, 0.1);
        EXPECT_NEAR(s.node->position.x(), c.x, 1e-9);
        EXPECT_NEAR(s.node->position.y(), c.y, 1e-9);
        EXPECT_NEAR(s.node->xScale, c.xScale, 1e-9);
        EXPECT_NEAR(s.node->yScale, c.yScale, 1e-9);
        EXPECT_NEAR(s.node->alpha, c.alpha, 1e-9);
        EXPECT_NEAR(s.node->zRotation, c.rotation, 1e-9);
        s.steps(5, 0.1);
        EXPECT_FALSE(s.node->hasActions());
        EXPECT_DOUBLE_EQ(s.node->position.x(), c.endX);
        EXPECT_DOUBLE_EQ(s.node->position.y(), c.endY);
        EXPECT_DOUBLE_EQ(s.node->xScale, c.endXScale);
        EXPECT_DOUBLE_EQ(s.node->yScale, c.endYScale);
        EXPECT_NEAR(s.node->alpha, c.endAlpha, 1e-12);
        EXPECT_NEAR(s.node->zRotation, c.endRotation, 1e-12);
    }
}

TEST(KitAction, TimingCurves) {
    struct Case {
        Timing timing;
        double quarter, half;
    } cases[] = {{Timing::linear, 25, 50},
                 {Timing::easeIn, 6.25, 25},
                 {Timing::easeOut, 43.75, 75},
                 {Timing::easeInEaseOut, 15.625, 50}};
    for (const auto& c : cases) {
        Stage s;
        s.node->run(Action::moveToX(100, 1).withTiming(c.timing));
        s.steps(1, 0.25);
        EXPECT_NEAR(s.node->position.x(), c.quarter, 1e-9);
        s.steps(1, 0.25);
        EXPECT_NEAR(s.node->position.x(), c.half, 1e-9);
        s.steps(2, 0.25);
        EXPECT_DOUBLE_EQ(s.node->position.x(), 100);
        EXPECT_FALSE(s.node->hasActions());
    }
    // A curve on a sequence bends the sequence's clock as a whole.
    Stage s;
    s.node->run(Action::sequence({Action::moveBy(50, 0, 0.5), Action::moveBy(50, 0, 0.5)}).easeIn());
    s.steps(1, 0.5);
    EXPECT_NEAR(s.node->position.x(), 25, 1e-9);
    s.steps(1, 0.5);
    EXPECT_NEAR(s.node->position.x(), 100, 1e-9);
    EXPECT_FALSE(s.node->hasActions());
}

TEST(KitAction, RepeatsWaitsAndSpeed) {
    Stage s;
    s.node->run(Action::repeat(Action::moveBy(1, 0, 0.1), 3));
    s.steps(5, 0.05);
    EXPECT_NEAR(s.node->position.x(), 2.5, 1e-9);
    s.steps(1, 0.05);
    EXPECT_NEAR(s.node->position.x(), 3, 1e-9);
    EXPECT_FALSE(s.node->hasActions());

    int ticks = 0;
    s.node->run(Action::repeatForever(Action::sequence({Action::wait(0.1), Action::run([&] { ++ticks; })})));
    s.steps(20, 0.05);
    EXPECT_EQ(ticks, 10);
    s.steps(1, 0.35); // one long step catches up on every pass it spans
    EXPECT_EQ(ticks, 13);

    // A pass that takes no time runs once per step rather than forever.
    int instant = 0;
    s.node->removeAllActions();
    s.node->run(Action::repeatForever(Action::run([&] { ++instant; })));
    s.steps(3, 0.1);
    EXPECT_EQ(instant, 3);

    Stage fast;
    fast.node->run(Action::moveBy(10, 0, 1).withSpeed(2));
    EXPECT_DOUBLE_EQ(Action::moveBy(10, 0, 1).withSpeed(2).duration(), 0.5);
    fast.steps(5, 0.1);
    EXPECT_FALSE(fast.node->hasActions());
    EXPECT_DOUBLE_EQ(fast.node->position.x(), 10);
    fast.node->speed = 0.5;
    fast.node->run(Action::moveBy(10, 0, 1));
    fast.steps(10, 0.1);
    EXPECT_NEAR(fast.node->position.x(), 15, 1e-9);
}

TEST(KitAction, RandomWaitIsSeededAndInRange) {
    auto finishTime = [] {
        Stage s;
        s.node->run(Action::wait(1, 0.5));
        int steps = 0;
        while (s.node->hasActions() && steps < 1000) {
            s.steps(1, 0.001);
            ++steps;
        }
        return steps;
    };
    Action::seed(42);
    int first = finishTime();
    int second = finishTime();
    Action::seed(42);
    EXPECT_EQ(finishTime(), first);
    EXPECT_NE(first, second); // each run draws afresh
    EXPECT_GE(first, 750);
    EXPECT_LE(first, 1250);
}

TEST(KitAction, KeysCustomAndInstantActions) {
    Stage s;
    s.node->run(Action::moveBy(10, 0, 1), "walk");
    s.steps(5, 0.1);
    s.node->run(Action::moveBy(0, 10, 1), "walk"); // replaces the first
    EXPECT_TRUE(s.node->hasAction("walk"));
    s.steps(10, 0.1);
    EXPECT_NEAR(s.node->position.x(), 5, 1e-9);
    EXPECT_NEAR(s.node->position.y(), 10, 1e-9);
    EXPECT_FALSE(s.node->hasAction("walk"));

    s.node->run(Action::moveBy(10, 0, 1), "a");
    s.node->run(Action::moveBy(10, 0, 1), "b");
    s.node->removeAction("a");
    EXPECT_FALSE(s.node->hasAction("a"));
    EXPECT_TRUE(s.node->hasAction("b"));
    s.node->removeAllActions();
    EXPECT_FALSE(s.node->hasActions());

    std::vector<double> seen;
    s.node->run(Action::custom(0.1, [&](Node&, double elapsed) { seen.push_back(elapsed); }));
    s.steps(4, 0.04);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 0.04, 1e-12);
    EXPECT_NEAR(seen[1], 0.08, 1e-12);
    EXPECT_DOUBLE_EQ(seen[2], 0.1);

    // Zero-length actions finish in the step that starts them, even a step of no time.
    s.node->run(Action::sequence({Action::moveTo({7, 8}, 0), Action::hide()}));
    s.steps(1, 0);
    EXPECT_EQ(s.node->position, QPointF(7, 8));
    EXPECT_TRUE(s.node->hidden);
    EXPECT_FALSE(s.node->hasActions());
    s.node->run(Action::unhide());
    s.steps(1, 0.01);
    EXPECT_FALSE(s.node->hidden);

    s.node->run(Action::sequence({Action::wait(0.1), Action::removeFromParent()}));
    s.steps(1, 0.05);
    EXPECT_EQ(s.node->parent(), s.scene.get());
    s.steps(1, 0.05);
    EXPECT_EQ(s.node->parent(), nullptr);
}

TEST(KitAction, CallbacksMayRemoveNodesAndActions) {
    Stage s;
    Node* self = s.node.get();
    auto sibling = SpriteNode::make(QColor(Qt::red), QSizeF(1, 1));
    auto nephew = Node::make();
    sibling->addChild(nephew);
    s.scene->addChild(sibling);
    sibling->run(Action::moveBy(5, 0, 0.1));
    nephew->run(Action::moveBy(5, 0, 0.1));
    std::weak_ptr<Node> watch = s.node;
    s.node->run(Action::run([&] {
        self->removeFromParent(); // drops the scene's reference: the last one but ours
        sibling->removeFromParent();
    }));
    s.node.reset();
    s.steps(1, 0.05);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(sibling->position.x(), 0); // left the scene before its turn
    EXPECT_EQ(nephew->position.x(), 0);
    EXPECT_TRUE(s.scene->children().empty());

    // Nodes that a callback lets go of (their last owner the tree) stay alive until the step ends and
    // are freed then: emptied out of the scene, or moved under a parent that is dropped at once.
    auto first = Node::make(), second = Node::make(), third = Node::make();
    for (const auto& n : {first, second, third}) {
        s.scene->addChild(n);
        n->run(Action::moveBy(1, 0, 1));
    }
    std::weak_ptr<Node> watchSecond = second, watchThird = third;
    first->run(Action::run([&s, later = third.get()] {
        Node::make()->addChild(later->shared_from_this());
        s.scene->removeAllChildren();
    }));
    second.reset();
    third.reset();
    s.steps(1, 0.05);
    EXPECT_TRUE(watchSecond.expired());
    EXPECT_TRUE(watchThird.expired());
    EXPECT_DOUBLE_EQ(first->position.x(), 0.05); // its own turn came first
    EXPECT_TRUE(s.scene->children().empty());

    // Clearing a node's own actions from inside one of them stops the rest at once.
    auto node = Node::make();
    s.scene->addChild(node);
    node->run(Action::sequence({Action::run([&] { node->removeAllActions(); }), Action::moveBy(9, 0, 0)}));
    node->run(Action::moveBy(0, 9, 0));
    s.steps(1, 0.01);
    EXPECT_EQ(node->position, QPointF(0, 0));
    EXPECT_FALSE(node->hasActions());

    // Starting actions from inside a callback: they begin with the next step.
    node->run(Action::run([&] { node->run(Action::moveBy(3, 0, 0), "k"); }), "k");
    s.steps(1, 0.01);
    EXPECT_TRUE(node->hasAction("k"));
    s.steps(1, 0.01);
    EXPECT_EQ(node->position, QPointF(3, 0));
    EXPECT_FALSE(node->hasActions());
}

// A callback may step the tree again (Scene::evaluateActions from inside a step). The nested step runs the
// same actions again, and what finishes there (the callback's own action, the sequence's child the outer
// step is still inside) is not freed before the outer step has left it.
TEST(KitAction, CallbackThatStepsTheTreeAgain) {
    Stage s;
    bool nested = false;
    auto again = [&] {
        if (nested) return;
        nested = true;
        s.scene->evaluateActions(0.05);
    };
    // The nested step finishes the callback and starts the move (2 of 4 points); the outer step then
    // finishes the sequence with the move as its child, as it always has.
    s.node->run(Action::sequence({Action::run(again), Action::moveBy(4, 0, 0.1)}));
    s.steps(1, 0.05);
    EXPECT_DOUBLE_EQ(s.node->position.x(), 2);
    EXPECT_FALSE(s.node->hasActions());

    // A lone callback finished by the nested step, and a repeat whose pass finishes there.
    nested = false;
    s.node->run(Action::run(again));
    s.node->run(Action::repeat(Action::sequence({Action::run(again), Action::moveBy(0, 1, 0)}), 2));
    s.steps(1, 0.05);
    EXPECT_TRUE(nested);
    EXPECT_DOUBLE_EQ(s.node->position.y(), 2);
    EXPECT_FALSE(s.node->hasActions());
}
