#include "SceneFixture.h"

namespace {

// A pet standing on the floor with the pointer at his middle, chasing it.
class Modes : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        pointAt({scene->me->pos.x(), scene->me->pos.y() + 50});
        scene->mischief = true;
        scene->modes.lastSteal = -1000;
        scene->mode = ZibScene::Mode::chase;
        scene->timer = 4;
    }
};

} // namespace

TEST_F(Modes, AButtonHeldInAnotherApplicationStopsTheTheft) {
    desktop->setPointerButtonDown(true); // e.g. dragging in a file manager
    run(1.0 / 30);
    EXPECT_EQ(bubbleText(), "Got you.");
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
}

TEST_F(Modes, TheTheftStartsWithNoButtonAndEndsWhenOneIsPressed) {
    run(1.0 / 30);
    ASSERT_EQ(bubbleText(), "MINE!");
    ASSERT_EQ(scene->mode, ZibScene::Mode::steal);
    run(0.5);
    EXPECT_EQ(scene->mode, ZibScene::Mode::steal); // 1.4 s of running off
    desktop->setPointerButtonDown(true);
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
}
