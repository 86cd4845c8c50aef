#include "BazPeer.h"
#include "SceneFixture.h"

#include "services/Achievements.h"
#include "services/Settings.h"
#include "support/FakeChatServer.h"

namespace {

class BazTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startQuiet();
        if (HasFatalFailure()) return;
        scene->me->pos = {960, 30};
        scene->shop.today = [] { return QDate(2026, 6, 1); };
    }
    BazState& state() { return BazPeer::state(scene->baz()); }
    // Baz on screen, idle at x, with no chat coming for a while.
    Rival& bazAt(double x) {
        scene->baz().summon();
        auto& rival = *scene->baz().rival();
        rival.actor.pos = {x, 30};
        rival.mode = Rival::Mode::idle;
        rival.timer = 1000;
        state().nextBanter = scene->now + 1000;
        scene->me->bubble.reset();
        return rival;
    }
    QString bazSays() const {
        const auto& bubble = scene->baz().rival()->actor.bubble;
        if (!bubble) return {};
        auto label = std::dynamic_pointer_cast<kit::LabelNode>(bubble->children().back());
        return label ? label->text : QString();
    }
};

} // namespace

TEST_F(BazTest, ComesStaysLeavesAndComesBackLater) {
    EXPECT_GE(state().nextRivalVisit, 600);
    EXPECT_LE(state().nextRivalVisit, 1500);
    scene->memory->data.boredom = 50;
    scene->baz().visitAfter(scene->now + 0.5);
    run(1);
    ASSERT_TRUE(scene->baz().rival());
    EXPECT_EQ(bubbleText(), "Oh no. It's Baz.");
    EXPECT_NEAR(scene->memory->data.boredom, 20, 0.1); // needs drift a little per frame
    const double came = state().rivalLeavesAt - 240;
    EXPECT_NEAR(state().nextBanter, came + 9, 1e-9);

    // His stay is over: he says so once and walks out through his edge.
    state().nextBanter = scene->now + 1000;
    state().rivalLeavesAt = scene->now;
    run(0.1);
    EXPECT_EQ(bazSays(), "Right, I'm off.");
    EXPECT_EQ(scene->baz().rival()->mode, Rival::Mode::leaving);
    EXPECT_GT(state().rivalLeavesAt, scene->now + 900);
    for (int i = 0; i < 30 * 20 && scene->baz().rival(); ++i)
        run(1.0 / 30);
    ASSERT_FALSE(scene->baz().rival());
    EXPECT_GE(state().nextRivalVisit, scene->now + 900 - 1);
    EXPECT_LE(state().nextRivalVisit, scene->now + 1800);
}

TEST_F(BazTest, StaysAwayWhenSwitchedOffButCanBeInvited) {
    Settings::visitBaz.set(false);
    scene->baz().visitAfter(0);
    run(1);
    EXPECT_FALSE(scene->baz().rival());
    scene->baz().toggle();
    ASSERT_TRUE(scene->baz().rival());
    scene->baz().rival()->mode = Rival::Mode::idle;
    scene->baz().toggle();
    EXPECT_EQ(scene->baz().rival()->mode, Rival::Mode::leaving);
    EXPECT_EQ(scene->baz().rival()->target, scene->baz().rival()->exitX);
}

TEST_F(BazTest, DoesNotLeaveMidChatAndDropsTheRestWhenGone) {
    auto& rival = bazAt(1100);
    scene->baz().beginConvo(std::nullopt);
    state().rivalLeavesAt = scene->now;
    run(0.5);
    EXPECT_NE(rival.mode, Rival::Mode::leaving);
    EXPECT_FALSE(state().convo.empty());

    // Sent home during the chat: the lines left go with him.
    scene->baz().toggle();
    for (int i = 0; i < 30 * 20 && scene->baz().rival(); ++i)
        run(1.0 / 30);
    ASSERT_FALSE(scene->baz().rival());
    EXPECT_TRUE(state().convo.empty());
}

TEST_F(BazTest, CannedChatsNeverRepeatTheLastAndAreRemembered) {
    bazAt(1100);
    state().lastBazChat = 3;
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) {
        const int before = *state().lastBazChat;
        scene->baz().beginConvo(std::nullopt);
        ASSERT_NE(*state().lastBazChat, before);
        seen.insert(*state().lastBazChat);
        EXPECT_EQ(Settings::lastBazChat.value(), *state().lastBazChat);
        EXPECT_EQ(state().convo, Lines::bazChats()[size_t(*state().lastBazChat)]);
    }
    EXPECT_EQ(seen.size(), 8u);

    // A new scene starts from the stored chat.
    Settings::lastBazChat.set(5);
    auto next = std::make_shared<ZibScene>(QSizeF(1920, 1080));
    EXPECT_EQ(BazPeer::state(next->baz()).lastBazChat, 5);
}

TEST_F(BazTest, ChatIsPlayedLineByLineThenTheyMayScrap) {
    auto& rival = bazAt(1100);
    scene->baz().beginConvo(std::vector<std::pair<int, QString>>{{1, "Alright?"}, {0, "No."}});
    state().scuffleAfter = true;
    run(0.5);
    EXPECT_EQ(bazSays(), "");
    run(0.2); // 0.6 s in
    EXPECT_EQ(bazSays(), "Alright?");
    EXPECT_EQ(scene->me->rig->facing, 1); // he looks at Baz
    run(2.1 + 0.04 * 8 - 0.2);
    EXPECT_EQ(bubbleText(), "");
    run(0.3);
    EXPECT_EQ(bubbleText(), "No.");
    ASSERT_TRUE(state().scuffleAt);
    // Set when the last line was said, within the last 0.3 s.
    EXPECT_NEAR(*state().scuffleAt - scene->now, 2.1 + 0.04 * 3 - 0.15, 0.16);
    run(2.5);
    EXPECT_FALSE(state().scuffleAt);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_LT(scene->me->vel.x(), 0); // he is left of Baz: thrown left
    EXPECT_EQ(rival.mode, Rival::Mode::air);
    EXPECT_GT(rival.actor.vel.x(), 0);
    ASSERT_TRUE(scene->locomotion.landingRemark);
    EXPECT_EQ(scene->locomotion.landingRemark->fallback, "And stay down.");
    EXPECT_TRUE(Achievements::shared().earned().contains("scrap"));
}

TEST_F(BazTest, EatsHisFoodOnlyWithinReachAndHeFumes) {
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

TEST_F(BazTest, FlyingThingsKnockHimOverUnlessTheyAreLight) {
    auto& rival = bazAt(1100);
    scene->reactions.hitQuiet = 0;
    // Light: nothing happens.
    auto light = scene->things->spawn("biscuit", {1100, 60}, {600, 0});
    BazPeer::rivalAndThings(scene->baz(), rival, false);
    EXPECT_EQ(rival.mode, Rival::Mode::idle);
    scene->things->remove(light, false);

    auto ball = scene->things->spawn("ball", {1100, 60}, {600, 0});
    BazPeer::rivalAndThings(scene->baz(), rival, true); // hits count while they talk too
    EXPECT_EQ(rival.mode, Rival::Mode::air);
    EXPECT_EQ(rival.actor.vel, QPointF(300, 380));
    EXPECT_EQ(rival.actor.spin, -6);
    EXPECT_EQ(ball->vel.x(), -240);
    EXPECT_TRUE(Achievements::shared().earned().contains("hatTrick"));
}

TEST_F(BazTest, MakesRoomBesideHimUnlessHeIsIndoors) {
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
        if (scene->baz().rival()) scene->baz().rival()->actor.remove();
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

TEST_F(BazTest, SnowballsAreThrownAtHimWhileHeIsOnScreen) {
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

TEST_F(BazTest, PickedUpAndThrownWithThePointer) {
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

TEST_F(BazTest, OverlayTakesClicksOverBaz) {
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

TEST_F(BazTest, ExchangeComesFromTheLanguageModelAndFallsBackQuietly) {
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
    bazAt(1100);
    scene->brain = std::make_unique<Brain>(Defaults::shared(), server.url());
    scene->baz().startBanter();
    EXPECT_TRUE(state().waitingExchange);
    ASSERT_TRUE(testchat::spinUntil([&] { return !state().waitingExchange; }));
    const std::vector<std::pair<int, QString>> expected = {
        {0, "You again."}, {1, "Me again."}, {0, "Fine."}, {1, "Cheers."}};
    EXPECT_EQ(state().convo, expected);
    const QJsonObject sent = server.seen.back().json();
    EXPECT_EQ(sent["messages"].toArray()[0].toObject()["content"].toString(), Brain::exchangePrompt());
    EXPECT_TRUE(sent["messages"].toArray()[1].toObject()["content"].toString().contains(
        "You and Baz have stopped for a chat."));

    // An empty reply: a canned chat.
    state().convo.clear();
    reply = "";
    scene->brain->busy = false;
    scene->baz().startBanter();
    ASSERT_TRUE(testchat::spinUntil([&] { return !state().waitingExchange; }));
    ASSERT_TRUE(state().lastBazChat);
    EXPECT_EQ(state().convo, Lines::bazChats()[size_t(*state().lastBazChat)]);

    // A reply after Baz has gone is dropped.
    state().convo.clear();
    reply = "PEMMET: Late.\nBAZ: Very.";
    hold = true;
    scene->baz().startBanter();
    ASSERT_TRUE(testchat::spinUntil([&] { return server.held() == 1; }));
    scene->baz().rival()->gone = true;
    run(1.0 / 30);
    ASSERT_FALSE(scene->baz().rival());
    server.release({200, testchat::chatReply(reply)});
    ASSERT_TRUE(testchat::spinUntil([&] { return !state().waitingExchange; }));
    EXPECT_TRUE(state().convo.empty());
}
