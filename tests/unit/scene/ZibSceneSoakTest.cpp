#include "SceneFixture.h"
#include "support/NodeCount.h"
#include "support/SoakStock.h"

#include <cmath>
#include <map>

namespace {

// Six hours of his life at 30 frames per second, with toys, food, furniture, a window to climb and
// the odd bomb, checking after every frame that nothing has drifted out of its bounds.
TEST_F(SceneFixture, SixHoursOnThePretendDesktop) {
    desktop->setWindows({window(7, QRectF(400, 500, 600, 400))});
    make();
    scene->start();
    ASSERT_TRUE(settle());
    // The tree's size at rest, measured the same way at the start and at the end.
    // A line he is saying and an animal visitor still about are not left behind: their nodes do not count.
    auto quietNodes = [&] {
        scene->extras.stay = true; // keeps him from starting anything new
        run(5);
        scene->extras.stay = false;
        int nodes = countNodes(*scene);
        if (scene->me->bubble) nodes -= countNodes(*scene->me->bubble);
        for (const auto& visitor : scene->extras.visitors)
            nodes -= countNodes(*visitor->node);
        return nodes;
    };
    const int baseline = quietNodes();
    auto& things = *scene->things;
    auto stock = [&] {
        const double w = 1920;
        restock(things, w, 30);
        if (!things.first("portal_a")) things.spawn("portal_a", {0.25 * w, 30})->resting = true;
        if (!things.first("portal_b")) things.spawn("portal_b", {0.85 * w, 330})->resting = true;
    };
    stock();

    const int frames = 6 * 3600 * 30;
    int unsupported = 0;     // frames in a row standing on nothing
    std::map<int, int> seen; // frames per mode
    for (int i = 0; i < frames; ++i) {
        if (i % (30 * 600) == 0) stock();
        if (i % (30 * 150) == 0)
            input->setKeyCount(input->keyCount() + 40); // typing now and then: no long naps
        if (i % (30 * 1800) == 900) {                   // a bomb every half hour, near him
            if (auto bomb = things.spawn("bomb", {scene->me->pos.x() + 150, 30})) bomb->fuse = scene->now + 2;
        }
        if (i % (30 * 2400) == 1200) // a piano now and then
            things.spawn("piano", {scene->me->pos.x(), 700});
        run(1.0 / 30);

        const auto& d = scene->memory->data;
        ASSERT_TRUE(d.hunger >= 0 && d.hunger <= 100) << i;
        ASSERT_TRUE(d.boredom >= 0 && d.boredom <= 100) << i;
        ASSERT_TRUE(d.mood >= -100 && d.mood <= 100) << i;
        const QPointF feet = scene->me->pos;
        ASSERT_TRUE(std::isfinite(feet.x()) && std::isfinite(feet.y())) << i;
        ASSERT_TRUE(feet.x() >= 0 && feet.x() <= 1920 && feet.y() >= 0 && feet.y() <= 1080) << i;
        const auto mode = scene->mode;
        ++seen[int(mode)];
        const bool aloft = mode == ZibScene::Mode::air || mode == ZibScene::Mode::grabbed ||
                           mode == ZibScene::Mode::inCannon || mode == ZibScene::Mode::away;
        const bool standing = std::abs(scene->world.below({feet.x(), feet.y() + 0.5}).y - feet.y()) <= 3.5;
        // A rider keeps his window a few points past its end (World::hold), where below() no longer sees it.
        const auto& riding = scene->locomotion.riding;
        const auto held = riding ? scene->world.hold(riding->id, feet.x()) : std::nullopt;
        const bool onHeldWindow = held && std::abs(held->y - feet.y()) <= 3.5;
        unsupported = (aloft || standing || onHeldWindow) ? 0 : unsupported + 1;
        ASSERT_LT(unsupported, 3) << "standing on nothing at frame " << i << " in mode " << int(mode);
        if (i % 300 == 0) {
            ASSERT_LT(countNodes(*scene), baseline + 900) << i;
        }
    }

    for (auto mode : {ZibScene::Mode::walk, ZibScene::Mode::air, ZibScene::Mode::ko, ZibScene::Mode::hobby,
                      ZibScene::Mode::inCannon})
        EXPECT_GT(seen[int(mode)], 0) << "never in mode " << int(mode);

    // With the things gone and a moment to finish what was on its way, the tree is back to its size.
    for (const auto& t : std::vector<Thing::Ptr>(things.all))
        things.remove(t, false);
    scene->settle();
    EXPECT_LE(quietNodes(), baseline);
}

} // namespace
