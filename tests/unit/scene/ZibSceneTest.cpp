#include "SceneFixture.h"

#include "tools/Lab.h"

TEST_F(SceneFixture, FallsInFromNearTheTopAndLandsOnThePanel) {
    auto& s = make();
    s.start();
    EXPECT_EQ(s.me->pos, QPointF(960, 1000));
    EXPECT_EQ(s.mode, ZibScene::Mode::air);
    // From 970 points above the floor: about sqrt(2 * 970 / 1800) = 1.04 s of scene time.
    run(1.0);
    EXPECT_EQ(s.mode, ZibScene::Mode::air);
    ASSERT_TRUE(settle(0.3));
    EXPECT_EQ(s.me->pos.y(), 30);
    EXPECT_FALSE(s.locomotion.riding);
    EXPECT_TRUE(s.me->rig->squash->hasActions()); // the landing squash
    EXPECT_TRUE(s.me->bubble);                    // the greeting
    s.start();                                    // a second showing sets nothing up again
    EXPECT_EQ(s.locomotion.stages.size(), 1u);
}

TEST_F(SceneFixture, TimeStepsAreCappedAndTheFirstIsASixtieth) {
    auto& s = make();
    s.start();
    s.frame(500);
    EXPECT_DOUBLE_EQ(s.now, 1.0 / 60);
    s.frame(500.3);
    EXPECT_DOUBLE_EQ(s.now, 1.0 / 60 + 0.05);
    s.frame(500.32);
    EXPECT_NEAR(s.now, 1.0 / 60 + 0.07, 1e-9);
    s.frame(400); // a clock running backwards advances nothing
    EXPECT_NEAR(s.now, 1.0 / 60 + 0.07, 1e-9);
}

TEST_F(SceneFixture, ClicksGoThroughExceptOnHim) {
    auto& s = make();
    std::vector<bool> through;
    s.onClickThrough = [&](bool b) { through.push_back(b); };
    s.start();
    ASSERT_TRUE(settle());
    desktop->setPointer({960, 1080 - 60}); // 30 above his feet, y down
    run(1.0 / 30);
    EXPECT_FALSE(through.back());
    desktop->setPointer({960 + 60, 1080 - 60});
    run(1.0 / 30);
    EXPECT_TRUE(through.back());
}

TEST_F(SceneFixture, BodyHitTest) {
    auto& s = make();
    s.start();
    s.me->pos = {500, 100};
    const std::vector<std::pair<QPointF, bool>> cases = {{{500, 128}, true},
                                                         {{545.9, 128}, true},
                                                         {{546, 128}, false},
                                                         {{500, 82.5}, true},
                                                         {{500, 174}, false}};
    for (const auto& [p, hit] : cases)
        EXPECT_EQ(ZibScene::bodyHit(*s.me, p), hit) << p.x() << "," << p.y();
    s.me->rig->setScale(2);
    EXPECT_TRUE(ZibScene::bodyHit(*s.me, {500, 200}));
}

TEST_F(SceneFixture, PoseFollowsModeAndMood) {
    auto& s = make();
    s.start();
    ASSERT_TRUE(settle());
    auto eyes = [&] { return s.me->rig->eyes->texture; };
    s.memory->data.mood = -50;
    run(1.0 / 30);
    const auto livid = eyes();
    s.memory->data.mood = 30;
    run(1.0 / 30);
    EXPECT_NE(eyes(), livid);
    s.sootUntil = s.rageUntil = s.now + 10;
    run(1.0 / 30);
    EXPECT_EQ(s.me->rig->skin, 2); // soot wins over rage
}
