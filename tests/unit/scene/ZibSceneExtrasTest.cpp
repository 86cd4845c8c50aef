#include "SceneFixture.h"

#include "desk/FileShell.h"
#include "gfx/DailyCard.h"
#include "gfx/PixelDraw.h"
#include "kit/SpriteNode.h"
#include "services/Settings.h"
#include "services/Stats.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

class Extras : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startQuiet();
    }
    // The gold banners on the first display, top first.
    std::vector<kit::SpriteNode::Ptr> toasts() const {
        std::vector<kit::SpriteNode::Ptr> out;
        for (const auto& child : scene->locomotion.ownRoot->children())
            if (auto sprite = std::dynamic_pointer_cast<kit::SpriteNode>(child);
                sprite && sprite->zPosition == 80)
                out.push_back(sprite);
        return out;
    }
    Thing::Ptr coinAt(QPointF p) {
        auto coin = scene->things->spawn("coin", p);
        coin->resting = true;
        return coin;
    }
};

TEST_F(Extras, StickerRewardsArePaidOnceIncludingThoseUnlockedBeforeTheHandler) {
    // Earned while no reward handler listened (as every sticker was before it existed).
    scene.reset();
    Achievements::reloadShared();
    auto& early = Achievements::shared();
    early.unlock("drunk");
    early.unlock("orchard");
    const qint64 owed = Achievements::find("drunk")->reward + Achievements::find("orchard")->reward;
    Settings::points.set(1000);

    make();
    scene->start();
    EXPECT_EQ(scene->typing.points, 1000 + owed);
    EXPECT_EQ(Settings::points.value(), 1000 + owed);
    ASSERT_EQ(toasts().size(), 1u);

    Achievements::shared().unlock("firstBite");
    const qint64 bite = Achievements::find("firstBite")->reward;
    EXPECT_EQ(scene->typing.points, 1000 + owed + bite);
    EXPECT_EQ(toasts().size(), 2u);
    Achievements::shared().unlock("firstBite"); // earned already: nothing more
    EXPECT_EQ(scene->typing.points, 1000 + owed + bite);

    // A restart pays nothing again.
    scene.reset();
    Achievements::reloadShared();
    make();
    scene->start();
    EXPECT_EQ(scene->typing.points, 1000 + owed + bite);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(Extras, ToastsStackDownwardsAndEachLeavesAfterItsOwnTime) {
    scene->toast({"ONE"});
    scene->toast({"TWO"});
    run(0.2);
    scene->toast({"THREE"});
    EXPECT_EQ(scene->extras.toasts, 3);
    run(0.4); // all at rest
    const auto banners = toasts();
    ASSERT_EQ(banners.size(), 3u);
    const double top = 1080;
    EXPECT_NEAR(banners[0]->position.y(), top - 80, 0.01);
    EXPECT_NEAR(banners[1]->position.y(), top - 80 - (banners[0]->size.height() + 8), 0.01);
    EXPECT_NEAR(banners[2]->position.y(), top - 80 - 2 * (banners[0]->size.height() + 8), 0.01);
    EXPECT_EQ(banners[0]->position.x(), 960);

    run(3.8); // 4.4 s after the first two: all still there
    EXPECT_EQ(toasts().size(), 3u);
    run(0.25); // each leaves 4.55 s after it came
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_EQ(scene->extras.toasts, 1);
    run(0.2);
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(scene->extras.toasts, 0);
}

TEST_F(Extras, CoinsAreCollectedWithinReachAndTheFiftiethEarnsTheSticker) {
    const QPointF middle = scene->me->pos + QPointF(0, 28);
    const qint64 before = scene->typing.points;
    Achievements::shared().bump("coins", 48);
    auto near = coinAt(middle + QPointF(25, -10));
    auto far = coinAt(middle + QPointF(60, -10));
    auto held = coinAt(middle + QPointF(-5, -10));
    held->held = true;
    run(1.0 / 30);
    // The coin's centre is its bottom plus half its height.
    const bool nearInReach = std::hypot(25, -10 + near->height / 2) < 34;
    ASSERT_TRUE(nearInReach);
    EXPECT_TRUE(near->gone);
    EXPECT_FALSE(far->gone);
    EXPECT_FALSE(held->gone);
    EXPECT_EQ(scene->typing.points, before + 10);
    EXPECT_EQ(Settings::points.value(), before + 10);
    EXPECT_FALSE(Achievements::shared().earned().contains("coins"));

    coinAt(middle + QPointF(0, -10));
    run(1.0 / 30);
    EXPECT_TRUE(Achievements::shared().earned().contains("coins"));
    EXPECT_EQ(Achievements::shared().count("coins"), 50);

    // Indoors nothing is picked up.
    auto left = coinAt(middle + QPointF(0, -10));
    scene->mode = ZibScene::Mode::sleep;
    scene->extras.indoors = true;
    run(1.0 / 30);
    EXPECT_FALSE(left->gone);
}

TEST_F(Extras, TheChooserWalksHimToACoinAndItGoes) {
    // He chooses the coin, walks to it and the pickup takes it: the coin does not stay for ever.
    auto coin = coinAt({scene->me->pos.x() + 300, scene->me->pos.y()});
    scene->pickBehaviour([](double) { return 0.0; }); // the first candidate: the coin
    for (int i = 0; i < 5 * 30 && !coin->gone; ++i)
        run(1.0 / 30);
    EXPECT_TRUE(coin->gone);
}

TEST_F(Extras, CoinRainStartsAtFiftyWordsAMinuteAndWaitsWhileEightCoinsLie) {
    const auto coins = [this] {
        return std::count_if(scene->things->all.begin(), scene->things->all.end(),
                             [](const Thing::Ptr& t) { return t->kind.key == "coin"; });
    };
    scene->me->pos.setX(100); // coins fall about 320 either side of him, far from a quick pickup
    scene->typing.wpmNow = 49;
    scene->extras.coinAccum = 0;
    run(3);
    EXPECT_EQ(coins(), 0);

    scene->typing.wpmNow = 50;
    run(1.2);
    EXPECT_EQ(coins(), 0);
    for (int i = 0; i < 10 && coins() == 0; ++i)
        run(1.0 / 30);
    EXPECT_EQ(coins(), 1);
    EXPECT_GT(scene->extras.coinAccum, -1) << "just reset";
    EXPECT_LT(scene->extras.coinAccum, 0.04);
    const auto rained = scene->things->all.back();
    EXPECT_DOUBLE_EQ(*rained->expires, scene->now + 18) << "expires 18 s after it fell";
    EXPECT_EQ(rained->node->position.y(), 1080 - 60) << "from the top of the world";

    for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
        scene->things->remove(t, false);
    for (int i = 0; i < 8; ++i)
        coinAt({1500.0 + 20 * i, 30});
    scene->extras.coinAccum = 0;
    run(3);
    EXPECT_EQ(coins(), 8);
    EXPECT_GT(scene->extras.coinAccum, 2.9);
    scene->things->remove(scene->things->all.front(), false);
    run(1.0 / 30);
    EXPECT_EQ(coins(), 8) << "the next coin falls at once";
}

TEST_F(Extras, TheNapTakesHimToHisHouseOrBed) {
    struct Case {
        const char* furniture;
        double x;
        ZibScene::Mode mode;
        bool indoors;
        double mood;
    };
    for (const Case& c : {Case{"house", 1500, ZibScene::Mode::sleep, true, 8},
                          Case{"bed", 400, ZibScene::Mode::sleep, false, 5}}) {
        SCOPED_TRACE(c.furniture);
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        auto place = scene->things->spawn(c.furniture, {c.x, 30});
        place->resting = true;
        scene->extras.indoors = false;
        scene->me->rig->hidden = false;
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 100;
        scene->memory->data.mood = 0;
        scene->typing.napAnnounced = false;
        scene->typing.lastTyped = scene->now - 181;
        scene->extras.lastMouseMove = scene->now;
        run(0.3);
        EXPECT_EQ(scene->mode, ZibScene::Mode::walk);
        EXPECT_EQ(scene->locomotion.walkTarget, c.x);
        EXPECT_EQ(scene->locomotion.walkSpeed, 90);
        for (int i = 0; i < 20 * 30 && scene->mode == ZibScene::Mode::walk; ++i)
            run(1.0 / 30);
        run(1.0 / 30);
        EXPECT_EQ(scene->mode, c.mode);
        EXPECT_EQ(scene->extras.indoors, c.indoors);
        EXPECT_EQ(scene->me->rig->hidden, c.indoors);
        EXPECT_NEAR(scene->memory->data.mood, c.mood, 0.5); // the needs tick moves it a little
    }
    // Woken, he comes out of the house.
    scene->mode = ZibScene::Mode::idle;
    run(1.0 / 30);
    EXPECT_FALSE(scene->extras.indoors);
}

TEST_F(Extras, StayPutSwitchedOnWhileDraggedTakesTheSpotWhereHeLands) {
    scene->me->pos = {500, 30};
    pointAt({500, 60});
    scene->mouseDown(0);
    ASSERT_EQ(scene->mode, ZibScene::Mode::grabbed);
    scene->toggleStay();
    EXPECT_TRUE(scene->extras.stay);
    EXPECT_TRUE(Settings::stayPut.value());
    EXPECT_FALSE(scene->extras.staySpot);
    EXPECT_EQ(bubbleText(), "Fine. I'll stay here.");
    pointAt({1300, 400});
    scene->mouseDragged(0.1);
    scene->mouseUp(0.5);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(scene->extras.staySpot);
    EXPECT_NEAR(scene->extras.staySpot->x(), 1300, 1);
    EXPECT_EQ(Settings::stayX.value(), scene->extras.staySpot->x());

    scene->toggleStay();
    EXPECT_FALSE(scene->extras.stay);
    EXPECT_FALSE(scene->extras.staySpot);
    EXPECT_EQ(bubbleText(), "Right. I'm off.");
}

TEST_F(Extras, AStoredStaySpotOffEveryDisplayIsDropped) {
    scene.reset();
    Defaults::shared().set({Settings::stayPut(true), Settings::stayX(5000.0), Settings::stayY(30.0)});
    make();
    scene->start();
    EXPECT_TRUE(scene->extras.stay);
    EXPECT_FALSE(scene->extras.staySpot);

    scene.reset();
    Defaults::shared().set({Settings::stayX(700.0), Settings::stayY(30.0)});
    make();
    scene->start();
    ASSERT_TRUE(scene->extras.staySpot);
    EXPECT_EQ(*scene->extras.staySpot, QPointF(700, 30));
}

TEST_F(Extras, TheHourlyStretchComesAfterAnHourOfWorkOnly) {
    scene->extras.workedSince = scene->now - 3599;
    scene->mode = ZibScene::Mode::idle;
    scene->timer = 100;
    run(1.1);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    run(1.1);
    EXPECT_EQ(scene->mode, ZibScene::Mode::dance);
    EXPECT_EQ(bubbleText(), "That's an hour. Stretch your legs.");

    // A break of over 300 s starts the hour again.
    scene->mode = ZibScene::Mode::idle;
    scene->timer = 100;
    scene->extras.workedSince = scene->now - 4000;
    scene->typing.napAnnounced = true;
    scene->typing.lastTyped = scene->now - 301;
    scene->extras.lastMouseMove = scene->now - 301;
    run(1.1);
    EXPECT_NEAR(scene->extras.workedSince, scene->now, 1.1);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
}

TEST_F(Extras, DeleteHammeringNeedsFourteenInEightSecondsAndComesEvery150) {
    auto& stats = Stats::shared();
    const auto press = [&](int n) {
        stats.deletes.clear();
        for (int i = 0; i < n; ++i)
            stats.deletes.push_back(QDateTime::currentDateTime());
    };
    scene->mode = ZibScene::Mode::idle;
    scene->timer = 100;
    press(13);
    run(1.1);
    EXPECT_EQ(bubbleText(), "");
    press(14);
    run(1.1);
    EXPECT_EQ(bubbleText(), "That's a lot of deleting.");
    scene->me->bubble.reset();
    scene->speech.lastSay = -1000;
    run(1.1);
    EXPECT_EQ(bubbleText(), "") << "not again within 150 s";
    stats.deletes.clear();
}

TEST_F(Extras, AWrittenCardIsShownCopiedAndAnnounced) {
    auto pretend = std::make_unique<desk::PretendFileShell>();
    auto* shell = pretend.get();
    desk::FileShell::install(std::move(pretend));
    const QString path = dataDir.filePath("card.png");
    QImage(4, 4, QImage::Format_ARGB32).save(path);

    scene->finishCard(std::nullopt, "DISK FULL");
    EXPECT_TRUE(shell->revealed.isEmpty());
    EXPECT_TRUE(shell->copied.empty());
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0]->texture->image(),
              PixelDraw::bannerImage({"CARD NOT SAVED", "DISK FULL"}, PixelDraw::gold()));

    scene->finishCard(path);
    EXPECT_EQ(shell->revealed, QStringList{path});
    ASSERT_EQ(shell->copied.size(), 1u);
    EXPECT_EQ(shell->copied[0].size(), QSize(4, 4));
    EXPECT_EQ(toasts().size(), 2u);

    // Unreadable: shown and announced, not copied.
    scene->finishCard(dataDir.filePath("not-a-picture.png"));
    EXPECT_EQ(shell->copied.size(), 1u);
    EXPECT_EQ(toasts().size(), 3u);
    desk::FileShell::install(nullptr);
}

// With no desktop folder, the card from his menu makes it and lands there.
TEST_F(Extras, TodaysCardMakesTheMissingDesktopFolder) {
    QTemporaryDir home; // never the user's own desktop
    const QByteArray userHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    auto pretend = std::make_unique<desk::PretendFileShell>();
    auto* shell = pretend.get();
    desk::FileShell::install(std::move(pretend));
    scene->makeCard();
    qputenv("HOME", userHome);
    const QStringList revealed = shell->revealed;
    desk::FileShell::install(nullptr);

    ASSERT_EQ(revealed.size(), 1);
    EXPECT_TRUE(revealed[0].startsWith(home.path() + "/Desktop/Pemmet ")) << revealed[0].toStdString();
    EXPECT_TRUE(QFileInfo(revealed[0]).isFile());
    EXPECT_EQ(toasts().back()->texture->image(),
              PixelDraw::bannerImage({"CARD SAVED", "ON YOUR DESKTOP", "AND COPIED"}, PixelDraw::gold()));
}

TEST_F(Extras, TheCollectionsAreAwardedByWhatStands) {
    auto& stickers = Achievements::shared();
    for (const char* key : {"plant", "bed"})
        scene->things->spawn(key, {300, 30});
    scene->checkCollections();
    EXPECT_FALSE(stickers.earned().contains("collector"));
    scene->things->spawn("tv", {300, 30});
    scene->things->spawn("house", {300, 30});
    scene->checkCollections();
    EXPECT_TRUE(stickers.earned().contains("collector"));
    EXPECT_TRUE(stickers.earned().contains("home"));
    EXPECT_FALSE(stickers.earned().contains("engineer"));
}

TEST_F(Extras, TheWelcomeGreetingUsesTheNameOnlyWhenThereIsOne) {
    scene->welcomed();
    EXPECT_EQ(bubbleText(), "Right then. Hello.");
    scene->me->bubble.reset();
    Settings::userName.set("Ada");
    scene->welcomed();
    EXPECT_EQ(bubbleText(), "Right then. Hello, Ada.");
}

TEST_F(Extras, NightOwlNeedsAKeyPressedInTheLastHalfMinuteAtThree) {
    const auto earned = [] { return Achievements::shared().earned().contains("night"); };
    const auto forget = [] {
        Defaults::shared().remove(Settings::stickers.name());
        Achievements::reloadShared();
    };
    // A run started at 03:20 earns nothing before a key is pressed, however long it stays on.
    scene.reset();
    forget();
    calendar = QDateTime(QDate(2024, 5, 1), QTime(3, 20));
    make();
    scene->start();
    run(5);
    EXPECT_FALSE(earned());

    struct Case {
        int hourAtCheck;
        double keyAgo; // seconds from the last key to the hour's check
        bool earned;
    };
    for (const Case c : {Case{3, 28, true}, Case{3, 32, false}, Case{2, 1, false}, Case{4, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.hourAtCheck << " " << c.keyAgo);
        forget();
        calendar = QDateTime(QDate(2024, 5, 1), QTime(1, 0)); // no checks count while he types
        input->setKeyCount(input->keyCount() + 5);
        run(c.keyAgo);
        forget();
        calendar = QDateTime(QDate(2024, 5, 1), QTime(c.hourAtCheck, 59));
        run(1.1); // one pass of the once-a-second checks
        EXPECT_EQ(earned(), c.earned);
    }
}

// The once-a-second checks at their edges: the stretch after 3600 s of work, a break over 300 s, night
// after 240 s idle and day within 5 s of the user, the delete remark 150 s apart.
TEST_F(Extras, OnceASecondChecksAtTheirEdges) {
    auto& stats = Stats::shared();
    struct Case {
        const char* name;
        std::function<void()> arrange; // as of the next frame
        std::function<void()> check;
    };
    const double frame = 1.0 / 30;
    const auto idleFor = [&](double s) {
        scene->typing.lastTyped = scene->now + frame - s;
        scene->extras.lastMouseMove = scene->now + frame - s;
    };
    const auto worked = [&](double s) { scene->extras.workedSince = scene->now + frame - s; };
    const auto deletes = [&](double agoSeconds) {
        stats.deletes.clear();
        for (int i = 0; i < 14; ++i)
            stats.deletes.push_back(QDateTime::currentDateTime().addMSecs(qint64(-agoSeconds * 1000)));
    };
    const Case cases[] = {
        {"3600.1 s of work", [&] { worked(3600.1); },
         [&] {
             EXPECT_EQ(scene->mode, ZibScene::Mode::dance);
             EXPECT_NEAR(scene->timer, 5, 1e-9);
             ASSERT_FALSE(remarks.empty());
             EXPECT_EQ(remarks.back().situation,
                       "They have been working for a solid hour without a break. You "
                       "are having a stretch and think they should too.");
             EXPECT_NEAR(scene->extras.workedSince, scene->now, 1e-9);
         }},
        {"3599.9 s of work", [&] { worked(3599.9); }, [&] { EXPECT_EQ(scene->mode, ZibScene::Mode::idle); }},
        {"a break of 300.1 s",
         [&] {
             worked(100);
             idleFor(300.1);
         },
         [&] { EXPECT_NEAR(scene->extras.workedSince, scene->now, 1e-9); }},
        {"a break of 299.9 s",
         [&] {
             worked(100);
             idleFor(299.9);
         },
         [&] { EXPECT_NEAR(scene->extras.workedSince, scene->now - 100, 1e-9); }},
        {"idle 240.1 s", [&] { idleFor(240.1); }, [&] { EXPECT_TRUE(scene->extras.night); }},
        {"idle 239.9 s", [&] { idleFor(239.9); }, [&] { EXPECT_FALSE(scene->extras.night); }},
        {"back 4.9 s ago at night",
         [&] {
             scene->nightFalls();
             idleFor(4.9);
         },
         [&] { EXPECT_FALSE(scene->extras.night); }},
        {"back 5.1 s ago at night",
         [&] {
             scene->nightFalls();
             idleFor(5.1);
         },
         [&] { EXPECT_TRUE(scene->extras.night); }},
        {"14 deletes, the last remark 150.1 s ago",
         [&] {
             deletes(0);
             scene->extras.lastWince = scene->now + frame - 150.1;
         },
         [&] {
             ASSERT_EQ(floating("oof").size(), 1u);
             EXPECT_EQ(floating("oof").front()->fontColour, QColor(Qt::white));
             ASSERT_FALSE(remarks.empty());
             EXPECT_EQ(remarks.back().situation,
                       "They have just hammered the delete key over and over, undoing a "
                       "lot of what they typed.");
         }},
        {"14 deletes, the last remark 149.9 s ago",
         [&] {
             deletes(0);
             scene->extras.lastWince = scene->now + frame - 149.9;
         },
         [&] { EXPECT_TRUE(floating("oof").empty()); }},
        {"14 deletes 7.5 s ago", [&] { deletes(7.5); }, [&] { EXPECT_EQ(floating("oof").size(), 1u); }},
        {"14 deletes 8.5 s ago", [&] { deletes(8.5); }, [&] { EXPECT_TRUE(floating("oof").empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& label : floating("oof"))
            label->removeFromParent();
        if (scene->extras.night) scene->dayBreaks();
        stats.deletes.clear();
        remarks.clear();
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 100;
        scene->typing.napAnnounced = true;
        idleFor(0);
        worked(0);
        scene->extras.lastWince = -1000;
        scene->speech.lastSay = -1000;
        scene->me->bubble.reset();
        c.arrange();
        scene->extras.slowAccum = 1;
        run(frame);
        c.check();
    }
    stats.deletes.clear();
}

// A sticker earned is a toast of its title and reward with a fanfare; the toast drops in from 60 above
// the top to rest 80 below it, stays 4 s and is gone.
TEST_F(Extras, TheStickerToastAndItsMoves) {
    Achievements::shared().unlock("piano");
    const Sticker* sticker = Achievements::find("piano");
    ASSERT_TRUE(sticker);
    EXPECT_TRUE(sounds.contains("fanfare"));
    auto banners = toasts();
    ASSERT_EQ(banners.size(), 1u);
    auto banner = banners.front();
    const auto expected =
        PixelDraw::banner({"STICKER EARNED", sticker->title, "+" + QString::number(sticker->reward) + " PTS"},
                          PixelDraw::gold());
    EXPECT_EQ(banner->texture->image(), expected->texture->image());
    EXPECT_EQ(banner->position.y(), 1080 + 60);
    const double rest = 1080 - 80;
    run(0.5);
    EXPECT_EQ(banner->position.y(), rest);
    run(3.5);
    EXPECT_EQ(banner->position.y(), rest);
    run(1.0);
    EXPECT_TRUE(toasts().empty());
}

} // namespace
