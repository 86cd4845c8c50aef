#include "SceneFixture.h"

#include "kit/LabelNode.h"
#include "services/Achievements.h"

#include <cmath>

namespace {

class Locomotion : public SceneFixture {
protected:
    // He stands on the floor of a started scene with an editor window whose top edge is at scene y 580.
    void SetUp() override {
        SceneFixture::SetUp();
        desktop->setWindows({window(7, QRectF(400, 500, 600, 400))});
        make();
        scene->start();
        ASSERT_TRUE(settle());
        run(1); // let the landing line's spacing pass
    }
};

} // namespace

TEST_F(Locomotion, WalkTargetsAreClampedToTheDesktop) {
    // On the floor, whatever he chose to do since landing (a ledge would bound his walk).
    scene->locomotion.riding.reset();
    scene->me->pos = {960, 30};
    scene->walk(5, 80);
    EXPECT_EQ(scene->locomotion.walkTarget, 30);
    scene->walk(5000, 80);
    EXPECT_EQ(scene->locomotion.walkTarget, 1890);
    scene->walk(1000, 80);
    int frames = 0;
    while (scene->mode == ZibScene::Mode::walk && frames++ < 100)
        run(1.0 / 30);
    EXPECT_EQ(scene->me->pos.x(), 1000);
}

TEST_F(Locomotion, LeapLandsOnTheLedgeInTheArcTime) {
    scene->me->pos = {700, 30};
    const double h = 550;
    const double t = 1.5 * std::sqrt(2 * h / 1800);
    scene->leap({700, 580});
    double elapsed = 0;
    while (scene->mode == ZibScene::Mode::air && elapsed < 3) {
        run(1.0 / 30);
        elapsed += 1.0 / 30;
    }
    EXPECT_NEAR(elapsed, t, 0.05);
    ASSERT_TRUE(scene->locomotion.riding);
    EXPECT_EQ(scene->locomotion.riding->id, 7);
    EXPECT_EQ(scene->me->pos.y(), 580);
}

TEST_F(Locomotion, RidingFollowsTheWindowAndFallsWhenItGoes) {
    scene->me->pos = {700, 30};
    scene->leap({700, 580});
    while (scene->mode == ZibScene::Mode::air)
        run(1.0 / 30);
    ASSERT_TRUE(scene->locomotion.riding);
    EXPECT_FALSE(Achievements::shared().earned().contains("rider"));

    desktop->setWindows({window(7, QRectF(410, 500, 600, 400))});
    run(0.2);
    EXPECT_NEAR(scene->me->pos.x(), 710, 1e-9);
    EXPECT_TRUE(Achievements::shared().earned().contains("rider"));

    desktop->setWindows({});
    run(0.2);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    ASSERT_TRUE(settle());
    EXPECT_EQ(scene->me->pos.y(), 30);
    ASSERT_TRUE(scene->me->bubble);
    auto label = std::dynamic_pointer_cast<kit::LabelNode>(scene->me->bubble->children().back());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "WHO MOVED MY WINDOW?");
}

TEST_F(Locomotion, ThrownLandingBouncesThenComplains) {
    scene->me->pos = {700, 40};
    scene->locomotion.thrown = true;
    scene->launch(100, -500, 2);
    run(1.0 / 30);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air); // bounced
    EXPECT_GT(scene->me->vel.y(), 0);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(scene->locomotion.thrown);
}

TEST_F(SceneFixture, NodesLiveUnderTheStageOfTheirDisplay) {
    // A second display to the right, top-aligned; its stage root is placed as the application does.
    desktop->setScreens({{"main", QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), 1050},
                         {"right", QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024), 1024}});
    auto& s = make({3200, 1080});
    const QRectF frame(1920, 56, 1280, 1024); // in scene points: its bottom is 56 above the main one's
    auto second = kit::Node::make();
    second->position = -frame.topLeft();
    s.locomotion.stages.push_back({frame, second});
    s.start();
    ASSERT_EQ(s.locomotion.stages.size(), 2u);
    auto marker = kit::Node::make();
    marker->position = {2000, 100};
    s.addChild(marker);
    EXPECT_EQ(marker->parent(), second.get());
    marker->position = {100, 100};
    run(1.0 / 30);
    EXPECT_EQ(marker->parent(), s.locomotion.ownRoot.get());

    ASSERT_TRUE(settle());
    s.me->pos = {2100, 56};
    run(1.0 / 30);
    EXPECT_EQ(s.me->rig->parent(), second.get());
    s.collectStages();
    EXPECT_EQ(s.me->rig->parent(), s.locomotion.ownRoot.get());
    EXPECT_EQ(s.locomotion.stages.size(), 1u);
}

TEST_F(SceneFixture, ADisplayGoingAwayBringsHimAndHisThingsOntoTheOneLeft) {
    desktop->setScreens({{"main", QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), 1050},
                         {"right", QRectF(1920, 0, 1440, 900), QRectF(1920, 0, 1440, 870), 870}});
    auto& s = make({3360, 1080});
    s.start();
    ASSERT_TRUE(settle());
    s.me->pos = {2800, 210};
    auto bed = s.things->spawn("bed", {3300, 210});
    auto marker = kit::Node::make(); // a node with no life of its own stays where it is
    marker->position = {2000, 500};
    s.addChild(marker);
    run(0.5);
    ASSERT_TRUE(bed->resting);

    desktop->setScreens({{"main", QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), 1050}});
    s.collectStages();
    s.screensChanged({0, 0});
    EXPECT_EQ(s.me->pos, QPointF(1880, 210));
    EXPECT_EQ(bed->node->position, QPointF(1920 - bed->width / 2, 210));
    EXPECT_FALSE(bed->resting);
    EXPECT_EQ(marker->position, QPointF(2000, 500));
    ASSERT_TRUE(settle());
    EXPECT_EQ(s.me->pos.y(), 30); // fell to the floor below
    EXPECT_LT(s.me->pos.x(), 1920);
    run(1.0);
    EXPECT_TRUE(bed->resting);
    EXPECT_EQ(bed->bottom(), 30);
}

TEST_F(Locomotion, ThePrimaryGettingShorterMovesNothing) {
    auto marker = kit::Node::make();
    marker->position = {500, 200};
    scene->addChild(marker);
    const QPointF feet = scene->me->pos;
    // 1920x1080 becomes 1680x1050 at the same top-left corner: its bottom edge, and with it the
    // desktop origin, comes 30 points up in global points.
    desktop->setScreens({{"main", QRectF(0, 0, 1680, 1050), QRectF(0, 0, 1680, 1020), 1020}});
    scene->screensChanged({0, 0});
    EXPECT_EQ(scene->world.screens[0].frame, QRectF(0, 0, 1680, 1050));
    EXPECT_EQ(marker->position, QPointF(500, 170));
    EXPECT_EQ(scene->me->pos, feet - QPointF(0, 30));
}

TEST_F(Locomotion, ScreenChangeKeepsEverythingInPlace) {
    auto marker = kit::Node::make();
    marker->position = {500, 200};
    scene->addChild(marker);
    // A thing resting on the editor window's ledge, riding it.
    scene->world.refresh();
    ASSERT_FALSE(scene->world.platforms.empty());
    const Surface ledge = scene->world.platforms.front();
    auto bed = scene->things->spawn("bed", {ledge.minX + 150, ledge.y});
    bed->resting = true;
    bed->riding = Thing::Ride{*ledge.id, ledge.originX};
    const QPointF bedAt = bed->node->position;

    const QPointF feet = scene->me->pos;
    scene->locomotion.riding = ZibScene::Riding{7, 400, "Editor"};
    scene->screensChanged({-100, 0}); // a display appeared 100 points to the left
    EXPECT_EQ(marker->position, QPointF(600, 200));
    EXPECT_EQ(scene->me->pos, feet + QPointF(100, 0));
    EXPECT_FALSE(scene->locomotion.riding);
    // The window itself did not move: the thing on it moves with the origin once, not twice.
    scene->world.refresh();
    scene->things->followWindows();
    EXPECT_EQ(bed->node->position, bedAt + QPointF(100, 0));
}
