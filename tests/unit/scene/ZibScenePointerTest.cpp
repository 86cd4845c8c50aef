#include "SceneFixture.h"

namespace {

class Pointer : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->me->pos = {500, 30};
    }
};

} // namespace

TEST_F(Pointer, PressOnHimPicksHimUp) {
    pointAt({580, 30});
    scene->mouseDown(1);
    EXPECT_FALSE(scene->pointer.held);
    pointAt({500, 70}); // 12 from his body centre
    scene->mouseDown(1);
    ASSERT_EQ(scene->pointer.held, ZibScene::Held::me);
    EXPECT_EQ(scene->mode, ZibScene::Mode::grabbed);
    EXPECT_EQ(scene->pointer.grabOffset, QPointF(0, -40));
    EXPECT_TRUE(scene->me->bubble);
    pointAt({700, 300});
    scene->mouseDragged(1.05);
    EXPECT_EQ(scene->me->pos, QPointF(700, 260));
    pointAt({700, 20}); // never below the floor
    scene->mouseDragged(1.1);
    EXPECT_EQ(scene->me->pos, QPointF(700, 30));
}

TEST_F(Pointer, PressWhileAwayTakesNothing) {
    scene->mode = ZibScene::Mode::away;
    pointAt({500, 70});
    scene->mouseDown(1);
    EXPECT_FALSE(scene->pointer.held);
}

TEST_F(Pointer, SamplesKeepTheNewestFive) {
    pointAt({500, 70});
    scene->mouseDown(1);
    for (int i = 1; i <= 5; ++i) {
        pointAt({500.0 + i, 70});
        scene->mouseDragged(1 + i * 0.01);
    }
    ASSERT_EQ(scene->pointer.samples.size(), 5u);
    EXPECT_EQ(scene->pointer.samples.front().point, QPointF(501, 70));
}

TEST_F(Pointer, ReleaseVelocityRules) {
    struct Case {
        const char* what;
        double dx, span, releaseAfter;
        double expected;
    };
    const Case cases[] = {
        {"fast flick is clamped", 300, 0.1, 0.05, 2600},
        {"moderate throw", 100, 0.1, 0.05, 1000},
        {"very short drag uses 16 ms", 8, 0.001, 0.01, 500},
        {"rested before letting go", 300, 0.1, 0.2, 0},
    };
    for (const auto& c : cases) {
        scene->pointer.samples = {{{0, 0}, 10}, {{c.dx, 0}, 10 + c.span}};
        EXPECT_NEAR(scene->releaseVelocity(10 + c.span + c.releaseAfter).x(), c.expected, 1e-6) << c.what;
    }
    scene->pointer.samples.clear();
    EXPECT_EQ(scene->releaseVelocity(3), QPointF());
}

TEST_F(Pointer, HardThrowIsRememberedGentleOneIsNot) {
    for (const auto& [dx, hard] : std::vector<std::pair<double, bool>>{{50, false}, {200, true}}) {
        scene->me->pos = {500, 30};
        scene->mode = ZibScene::Mode::idle;
        const qint64 before = scene->memory->data.doneToday.value("thrown");
        const double boredom = scene->memory->data.boredom = 50;
        pointAt({500, 70});
        scene->mouseDown(1);
        pointAt({500 + dx, 70});
        scene->mouseDragged(1.1);
        scene->mouseUp(1.12);
        EXPECT_FALSE(scene->pointer.held);
        EXPECT_EQ(scene->mode, ZibScene::Mode::air);
        EXPECT_TRUE(scene->locomotion.thrown);
        EXPECT_NEAR(scene->me->vel.x(), dx * 10, 1e-6);
        EXPECT_NEAR(scene->me->spin, dx * 10 / -180, 1e-9);
        EXPECT_EQ(scene->memory->data.doneToday.value("thrown"), before + (hard ? 1 : 0));
        EXPECT_EQ(scene->memory->data.boredom, boredom - (hard ? 10 : 0));
        ASSERT_TRUE(settle());
    }
}

TEST_F(Pointer, ThingsArePickedUpAndThrownByTheirMass) {
    struct Case {
        const char* key;
        double share; // of the release velocity the thing keeps
    };
    for (const Case& c : {Case{"ball", 1.0}, Case{"piano", 0.35}, Case{"portal_a", 0.0}}) {
        auto thing = scene->things->spawn(c.key, {900, 400});
        thing->resting = true;
        const QPointF at = thing->node->position;
        pointAt(at + QPointF(0, 2));
        scene->mouseDown(1);
        ASSERT_EQ(scene->pointer.held, ZibScene::Held::thing) << c.key;
        EXPECT_TRUE(thing->held);
        pointAt(at + QPointF(20, 2));
        scene->mouseDragged(1.1);
        EXPECT_NEAR(thing->node->position.x(), at.x() + 20, 1e-9) << c.key;
        scene->mouseUp(1.12);
        EXPECT_FALSE(scene->pointer.held);
        EXPECT_FALSE(thing->held);
        EXPECT_NEAR(thing->vel.x(), 200 * c.share, 1e-6) << c.key;
        EXPECT_EQ(thing->resting, c.share == 0) << c.key;
        scene->things->remove(thing, false);
    }
}
