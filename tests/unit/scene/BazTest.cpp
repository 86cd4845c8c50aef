#include "SceneFixture.h"

#include "services/Achievements.h"
#include "services/Settings.h"
#include "support/FakeChatServer.h"

namespace {

class Baz : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startQuiet();
        if (HasFatalFailure()) return;
        scene->me->pos = {960, 30};
        scene->shop.today = [] { return QDate(2026, 6, 1); };
    }
    // Baz on screen, idle at x, with no chat coming for a while.
    Rival& bazAt(double x) {
        scene->summonRival();
        auto& rival = *scene->baz.rival;
        rival.actor.pos = {x, 30};
        rival.mode = Rival::Mode::idle;
        rival.timer = 1000;
        scene->baz.nextBanter = scene->now + 1000;
        scene->me->bubble.reset();
        return rival;
    }
    QString bazSays() const {
        const auto& bubble = scene->baz.rival->actor.bubble;
        if (!bubble) return {};
        auto label = std::dynamic_pointer_cast<kit::LabelNode>(bubble->children().back());
        return label ? label->text : QString();
    }
};

} // namespace

TEST_F(Baz, ComesStaysLeavesAndComesBackLater) {
    EXPECT_GE(scene->baz.nextRivalVisit, 600);
    EXPECT_LE(scene->baz.nextRivalVisit, 1500);
    scene->memory->data.boredom = 50;
    scene->baz.nextRivalVisit = scene->now + 0.5;
    run(1);
    ASSERT_TRUE(scene->baz.rival);
    EXPECT_EQ(bubbleText(), "Oh no. It's Baz.");
    EXPECT_NEAR(scene->memory->data.boredom, 20, 0.1); // needs drift a little per frame
    const double came = scene->baz.rivalLeavesAt - 240;
    EXPECT_NEAR(scene->baz.nextBanter, came + 9, 1e-9);

    // His stay is over: he says so once and walks out through his edge.
    scene->baz.nextBanter = scene->now + 1000;
    scene->baz.rivalLeavesAt = scene->now;
    run(0.1);
    EXPECT_EQ(bazSays(), "Right, I'm off.");
    EXPECT_EQ(scene->baz.rival->mode, Rival::Mode::leaving);
    EXPECT_GT(scene->baz.rivalLeavesAt, scene->now + 900);
    for (int i = 0; i < 30 * 20 && scene->baz.rival; ++i)
        run(1.0 / 30);
    ASSERT_FALSE(scene->baz.rival);
    EXPECT_GE(scene->baz.nextRivalVisit, scene->now + 900 - 1);
    EXPECT_LE(scene->baz.nextRivalVisit, scene->now + 1800);
}

TEST_F(Baz, StaysAwayWhenSwitchedOffButCanBeInvited) {
    Settings::visitBaz.set(false);
    scene->baz.nextRivalVisit = 0;
    run(1);
    EXPECT_FALSE(scene->baz.rival);
    scene->toggleRival();
    ASSERT_TRUE(scene->baz.rival);
    scene->baz.rival->mode = Rival::Mode::idle;
    scene->toggleRival();
    EXPECT_EQ(scene->baz.rival->mode, Rival::Mode::leaving);
    EXPECT_EQ(scene->baz.rival->target, scene->baz.rival->exitX);
}

TEST_F(Baz, DoesNotLeaveMidChatAndDropsTheRestWhenGone) {
    auto& rival = bazAt(1100);
    scene->beginConvo(std::nullopt);
    scene->baz.rivalLeavesAt = scene->now;
    run(0.5);
    EXPECT_NE(rival.mode, Rival::Mode::leaving);
    EXPECT_FALSE(scene->baz.convo.empty());

    // Sent home during the chat: the lines left go with him.
    scene->toggleRival();
    for (int i = 0; i < 30 * 20 && scene->baz.rival; ++i)
        run(1.0 / 30);
    ASSERT_FALSE(scene->baz.rival);
    EXPECT_TRUE(scene->baz.convo.empty());
}

TEST_F(Baz, CannedChatsNeverRepeatTheLastAndAreRemembered) {
    bazAt(1100);
    scene->baz.lastBazChat = 3;
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) {
        const int before = *scene->baz.lastBazChat;
        scene->beginConvo(std::nullopt);
        ASSERT_NE(*scene->baz.lastBazChat, before);
        seen.insert(*scene->baz.lastBazChat);
        EXPECT_EQ(Settings::lastBazChat.value(), *scene->baz.lastBazChat);
        EXPECT_EQ(scene->baz.convo, Lines::bazChats()[size_t(*scene->baz.lastBazChat)]);
    }
    EXPECT_EQ(seen.size(), 8u);

    // A new scene starts from the stored chat.
    Settings::lastBazChat.set(5);
    auto next = std::make_shared<ZibScene>(QSizeF(1920, 1080));
    EXPECT_EQ(next->baz.lastBazChat, 5);
}

TEST_F(Baz, ChatIsPlayedLineByLineThenTheyMayScrap) {
    auto& rival = bazAt(1100);
    scene->beginConvo(std::vector<std::pair<int, QString>>{{1, "Alright?"}, {0, "No."}});
    scene->baz.scuffleAfter = true;
    run(0.5);
    EXPECT_EQ(bazSays(), "");
    run(0.2); // 0.6 s in
    EXPECT_EQ(bazSays(), "Alright?");
    EXPECT_EQ(scene->me->rig->facing, 1); // he looks at Baz
    run(2.1 + 0.04 * 8 - 0.2);
    EXPECT_EQ(bubbleText(), "");
    run(0.3);
    EXPECT_EQ(bubbleText(), "No.");
    ASSERT_TRUE(scene->baz.scuffleAt);
    // Set when the last line was said, within the last 0.3 s.
    EXPECT_NEAR(*scene->baz.scuffleAt - scene->now, 2.1 + 0.04 * 3 - 0.15, 0.16);
    run(2.5);
    EXPECT_FALSE(scene->baz.scuffleAt);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_LT(scene->me->vel.x(), 0); // he is left of Baz: thrown left
    EXPECT_EQ(rival.mode, Rival::Mode::air);
    EXPECT_GT(rival.actor.vel.x(), 0);
    ASSERT_TRUE(scene->locomotion.landingRemark);
    EXPECT_EQ(scene->locomotion.landingRemark->fallback, "And stay down.");
    EXPECT_TRUE(Achievements::shared().earned().contains("scrap"));
}

TEST_F(Baz, EatsHisFoodOnlyWithinReachAndHeFumes) {
    auto& rival = bazAt(1100);
    auto far = scene->things->spawn("biscuit", {1140, 30});
    far->resting = true;
    auto high = scene->things->spawn("biscuit", {1105, 40}); // 10 above his feet
    high->resting = true;
    scene->memory->data.mood = -90;
    run(0.1);
    EXPECT_FALSE(far->gone || high->gone);

    auto near = scene->things->spawn("dinner", {1120, 30});
    near->resting = true;
    run(0.1);
    EXPECT_TRUE(near->gone);
    EXPECT_NEAR(scene->memory->data.mood, -100, 0.1);
    EXPECT_GT(scene->rageUntil, scene->now + 5);
    EXPECT_EQ(bubbleText(), "THAT WAS MINE.");
    EXPECT_TRUE(Achievements::shared().earned().contains("robbed"));
    EXPECT_EQ(rival.mode, Rival::Mode::idle);
}

TEST_F(Baz, FlyingThingsKnockHimOverUnlessTheyAreLight) {
    auto& rival = bazAt(1100);
    scene->reactions.hitQuiet = 0;
    // Light: nothing happens.
    auto light = scene->things->spawn("biscuit", {1100, 60}, {600, 0});
    scene->rivalAndThings(rival, false);
    EXPECT_EQ(rival.mode, Rival::Mode::idle);
    scene->things->remove(light, false);

    auto ball = scene->things->spawn("ball", {1100, 60}, {600, 0});
    scene->rivalAndThings(rival, true); // hits count while they talk too
    EXPECT_EQ(rival.mode, Rival::Mode::air);
    EXPECT_EQ(rival.actor.vel, QPointF(300, 380));
    EXPECT_EQ(rival.actor.spin, -6);
    EXPECT_EQ(ball->vel.x(), -240);
    EXPECT_TRUE(Achievements::shared().earned().contains("hatTrick"));
}

TEST_F(Baz, MakesRoomBesideHimUnlessHeIsIndoors) {
    struct Case {
        double me, baz, rise; // his x, Baz's feet (x, height above his)
        bool indoors;
        std::optional<double> target; // where Baz walks, none: he stays idle
    };
    const Case cases[] = {
        {960, 990, 0, false, 1030},   {960, 930, 0, false, 890}, {960, 960, 0, false, 1030},
        {960, 1012, 0, false, {}},    {960, 990, 24, false, {}}, {960, 990, 23, false, 1030},
        {1860, 1870, 0, false, 1790}, {60, 50, 0, false, 130},   {960, 990, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.me << " " << c.baz << " " << c.rise << " " << c.indoors);
        scene->mode = ZibScene::Mode::idle;
        scene->me->pos = {c.me, 30};
        scene->extras.indoors = c.indoors;
        if (scene->baz.rival) scene->baz.rival->actor.remove();
        auto& rival = bazAt(c.baz);
        rival.actor.pos.setY(30 + c.rise);
        rival.target = -1;
        scene->keepApart(rival);
        if (c.target) {
            EXPECT_EQ(rival.mode, Rival::Mode::walk);
            EXPECT_EQ(rival.target, *c.target);
        } else {
            EXPECT_EQ(rival.mode, Rival::Mode::idle);
            EXPECT_EQ(rival.target, -1);
        }
    }
}

TEST_F(Baz, SnowballsAreThrownAtHimWhileHeIsOnScreen) {
    Settings::christmas.set(true);
    const auto weight = [this] {
        for (const auto& b : scene->behaviours())
            if (QLatin1String(b.name) == QLatin1String("snowball")) return b.weight;
        return 0.0;
    };
    const auto thrown = [this] {
        auto ball = scene->things->first("snowball");
        EXPECT_TRUE(ball);
        return ball ? std::pair{ball->node->position.x(), ball->vel.x()} : std::pair{0.0, 0.0};
    };
    pointAt({1700, 60});
    run(1.0 / 30);
    EXPECT_EQ(weight(), 7);
    scene->throwSnowball(); // at the pointer, to his right
    auto [x, vx] = thrown();
    EXPECT_EQ(x, scene->me->pos.x() + 20);
    EXPECT_GE(vx, 650);
    EXPECT_LE(vx, 950);
    EXPECT_EQ(scene->me->rig->facing, 1);
    scene->things->remove(scene->things->first("snowball"), false);

    bazAt(400);
    EXPECT_EQ(weight(), 22);
    scene->throwSnowball(); // at Baz, to his left, whatever the pointer does
    std::tie(x, vx) = thrown();
    EXPECT_EQ(x, scene->me->pos.x() - 20);
    EXPECT_LE(vx, -650);
    EXPECT_GE(vx, -950);
    EXPECT_EQ(scene->me->rig->facing, -1);
}

TEST_F(Baz, PickedUpAndThrownWithThePointer) {
    auto& rival = bazAt(1300);
    pointAt({1300, 60});
    run(1.0 / 30);
    scene->mouseDown(10);
    EXPECT_EQ(scene->pointer.held, ZibScene::Held::rival);
    EXPECT_EQ(rival.mode, Rival::Mode::grabbed);
    EXPECT_FALSE(bazSays().isEmpty());
    pointAt({1400, 300});
    scene->mouseDragged(10.05);
    EXPECT_EQ(rival.actor.pos, QPointF(1400, 270));
    scene->mouseUp(10.06);
    EXPECT_EQ(rival.mode, Rival::Mode::air);
    EXPECT_TRUE(rival.thrown);
    EXPECT_GT(rival.actor.vel.x(), 0);
    EXPECT_FALSE(scene->pointer.held);
}

TEST_F(Baz, OverlayTakesClicksOverBaz) {
    bool through = true;
    scene->onClickThrough = [&](bool t) { through = t; };
    bazAt(1500);
    pointAt({1500, 60});
    run(1.0 / 30);
    EXPECT_FALSE(through);
    pointAt({1500, 400});
    run(1.0 / 30);
    EXPECT_TRUE(through);
}

TEST_F(Baz, ExchangeComesFromTheLanguageModelAndFallsBackQuietly) {
    testchat::FakeServer server;
    bool hold = false;
    QString reply =
        "PEMMET: You again.\nBAZ: Me again.\nsomething else\nPEMMET: Fine.\nBAZ: Cheers.\nPEMMET: Extra.";
    server.respond =
        [&](const testchat::FakeServer::Request& r) -> std::optional<testchat::FakeServer::Answer> {
        if (r.json().value("max_tokens").toInt() != 130)
            return testchat::FakeServer::Answer{200, testchat::chatReply("Hm.")};
        if (hold) return std::nullopt;
        return testchat::FakeServer::Answer{200, testchat::chatReply(reply)};
    };
    auto& rival = bazAt(1100);
    scene->brain = std::make_unique<Brain>(Defaults::shared(), server.url());
    scene->startBanter(rival);
    EXPECT_TRUE(scene->baz.waitingExchange);
    ASSERT_TRUE(testchat::spinUntil([&] { return !scene->baz.waitingExchange; }));
    const std::vector<std::pair<int, QString>> expected = {
        {0, "You again."}, {1, "Me again."}, {0, "Fine."}, {1, "Cheers."}};
    EXPECT_EQ(scene->baz.convo, expected);
    const QJsonObject sent = server.seen.back().json();
    EXPECT_EQ(sent["messages"].toArray()[0].toObject()["content"].toString(), Brain::exchangePrompt());
    EXPECT_TRUE(sent["messages"].toArray()[1].toObject()["content"].toString().contains(
        "You and Baz have stopped for a chat."));

    // An empty reply: a canned chat.
    scene->baz.convo.clear();
    reply = "";
    scene->brain->busy = false;
    scene->startBanter(rival);
    ASSERT_TRUE(testchat::spinUntil([&] { return !scene->baz.waitingExchange; }));
    ASSERT_TRUE(scene->baz.lastBazChat);
    EXPECT_EQ(scene->baz.convo, Lines::bazChats()[size_t(*scene->baz.lastBazChat)]);

    // A reply after Baz has gone is dropped.
    scene->baz.convo.clear();
    reply = "PEMMET: Late.\nBAZ: Very.";
    hold = true;
    scene->startBanter(rival);
    ASSERT_TRUE(testchat::spinUntil([&] { return server.held() == 1; }));
    scene->baz.rival->gone = true;
    run(1.0 / 30);
    ASSERT_FALSE(scene->baz.rival);
    server.release({200, testchat::chatReply(reply)});
    ASSERT_TRUE(testchat::spinUntil([&] { return !scene->baz.waitingExchange; }));
    EXPECT_TRUE(scene->baz.convo.empty());
}
