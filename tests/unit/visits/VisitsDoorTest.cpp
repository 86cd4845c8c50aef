#include "VisitsFixture.h"

#include "gfx/PixelDraw.h"
#include "services/Settings.h"

namespace {

class VisitsDoorTest : public VisitsFixture {};

bool isRefusal(const VisitMessage& m) {
    // The record on the wire is cleaned: an empty pet name reads as "Pemmet" there.
    return m.kind == "answer" && m.accepted == false && m.owner.isEmpty() && !m.note && !m.gift;
}

TEST_F(VisitsDoorTest, KnocksAreRefusedInOrderAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(Visits&)> arrange;
        std::optional<QString> code;
        bool trusted;
    };
    std::vector<std::unique_ptr<FarEnd>> earlier;
    const std::vector<Case> cases = {
        {"a door already knocking",
         [&](Visits& v) {
             earlier.push_back(std::make_unique<FarEnd>());
             v.knocked(earlier.back()->link, knock(), {}, false, false);
         },
         {},
         false},
        {"a guest in the room",
         [&](Visits& v) {
             earlier.push_back(std::make_unique<FarEnd>());
             v.knocked(earlier.back()->link, knock(), {}, false, false);
             v.answerDoor(true);
             ASSERT_TRUE(v.state->guest);
         },
         {},
         false},
        {"on his way out", [](Visits& v) { v.state->leavingBy = 1e9; }, {}, false},
        {"blocked code", [](Visits& v) { v.state->relay->friendList().block("ABC123"); }, QString("ABC123"),
         false},
        {"away", [this](Visits&) { scene->mode = ZibScene::Mode::away; }, {}, false},
        {"local visits off", [](Visits&) { Settings::visits.set(false); }, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeVisits();
        scene->mode = ZibScene::Mode::idle;
        Settings::visits.set(true);
        c.arrange(*visits);
        const auto callerBefore = visits->state->caller;
        FarEnd far;
        visits->knocked(far.link, knock("hi"), c.code, false, c.trusted);
        ASSERT_EQ(far.sent.size(), 1u);
        EXPECT_TRUE(isRefusal(far.last()));
        EXPECT_TRUE(far.link->closed());
        EXPECT_EQ(visits->state->caller, callerBefore);
        if (callerBefore) {
            EXPECT_NE(visits->state->inbound, far.link);
        }
    }
}

TEST_F(VisitsDoorTest, DroppedVisitIsLetThroughWithLocalVisitsOffAndBlockingOnlyCountsRelayCodes) {
    makeVisits();
    Settings::visits.set(false);
    FarEnd dropped;
    visits->knocked(dropped.link, knock(), {}, false, true);
    EXPECT_TRUE(dropped.sent.empty());
    EXPECT_TRUE(visits->state->caller);

    makeVisits();
    Settings::visits.set(true);
    visits->state->relay->friendList().block("ABC123");
    FarEnd local;
    visits->knocked(local.link, knock(), {}, false, false);
    EXPECT_TRUE(local.sent.empty()); // the same pet over the local network is not blocked
    EXPECT_TRUE(visits->state->caller);
}

TEST_F(VisitsDoorTest, DoorGoesOnTheFarSideWithButtonsAndBannerAndHeRemarks) {
    makeVisits();
    scene->me->pos.setX(300); // left of the middle
    FarEnd far;
    visits->knocked(far.link, knock(), {}, false, false);
    const auto& s = *visits->state;
    ASSERT_TRUE(s.door);
    const double x = 960 + 0.22 * 1920;
    EXPECT_DOUBLE_EQ(s.door->position.x(), x);
    EXPECT_EQ(s.doorFloor, scene->world.screens.front().floor);
    ASSERT_EQ(s.buttons.size(), 3u);
    EXPECT_TRUE(s.buttons[0].accept);
    EXPECT_FALSE(s.buttons[1].accept);
    EXPECT_EQ(s.buttons[2].node->name, "sign");
    const double y = s.doorFloor + 142;
    const double wL = s.buttons[0].node->frame().width(), wN = s.buttons[1].node->frame().width();
    EXPECT_EQ(s.buttons[0].node->position, QPointF(x - wN / 2 - 4, y));
    EXPECT_EQ(s.buttons[1].node->position, QPointF(x + wL / 2 + 4, y));
    EXPECT_EQ(s.buttons[2].node->position, QPointF(x, y + 54));
    EXPECT_EQ(s.buttons[2].node->zPosition, 70);
    EXPECT_TRUE(s.door->hasAction("knocking"));
    EXPECT_EQ(bubbleText(), "Someone's at the door.");
    EXPECT_TRUE(far.sent.empty());
}

// Strangers by the hundred, each knocking and going again at once: he remarks on the first, and on no
// more than anything else he would say, one in each chat gap.
TEST_F(VisitsDoorTest, AFloodOfKnocksGetsNoMoreRemarksThanTheChatGapAllows) {
    makeVisits();
    int remarks = 0;
    ZibScene::onSpeak = [&remarks](bool pet, const QString& line) {
        if (pet && line == "Someone's at the door.") ++remarks;
    };
    auto knockAndGo = [this](int i) {
        FarEnd far;
        visits->knocked(far.link, knock(), QString("STR%1").arg(i), true, false);
        run(1.0 / 30);
        far.link->remoteClosed(std::nullopt);
        EXPECT_FALSE(visits->state->caller) << "caller " << i << " went";
    };
    ASSERT_EQ(scene->speech.chatGap, 75);
    const double start = scene->now;
    for (int i = 0; i < 300; ++i) // ten seconds of knocks
        knockAndGo(i);
    EXPECT_EQ(remarks, 1);
    while (scene->now < start + 74)
        run(1.0);
    knockAndGo(300);
    EXPECT_EQ(remarks, 1) << "still within the chat gap of the first";
    while (scene->now < start + 76)
        run(1.0);
    knockAndGo(301);
    EXPECT_EQ(remarks, 2);
    ZibScene::onSpeak = nullptr;
}

TEST_F(VisitsDoorTest, KnockingStopsAfter113SecondsAndTheRefusalGoesAt120) {
    makeVisits();
    FarEnd far;
    visits->knocked(far.link, knock(), {}, false, false);
    const auto door = visits->state->door;
    const double start = scene->now;
    while (scene->now < start + 113.0)
        run(1.0 / 30);
    EXPECT_TRUE(door->hasAction("knocking"));
    while (scene->now < start + 113.4)
        run(1.0 / 30);
    EXPECT_FALSE(door->hasAction("knocking"));
    while (scene->now < start + 119.9)
        run(1.0 / 30);
    EXPECT_TRUE(far.sent.empty());
    run(0.2);
    ASSERT_EQ(far.sent.size(), 1u);
    EXPECT_TRUE(isRefusal(far.last()));
    EXPECT_TRUE(far.link->closed());
    EXPECT_FALSE(visits->state->caller);
    EXPECT_FALSE(visits->state->door);
}

TEST_F(VisitsDoorTest, ClicksOnTheBannerDoNothingOnTheDoorLetHimIn) {
    makeVisits();
    Settings::userName.set("Jo");
    Settings::petName.set("Pip");
    FarEnd far;
    visits->knocked(far.link, knock(), {}, false, false);
    const auto& s = *visits->state;
    const QPointF sign = s.buttons[2].node->position;
    EXPECT_FALSE(visits->visitHover(sign));
    EXPECT_FALSE(visits->visitClick(sign));
    EXPECT_FALSE(s.guest);
    const QPointF door = s.door->frame().center();
    EXPECT_TRUE(visits->visitHover(door));
    pointAt(door);
    scene->mouseDown(1); // through the scene's own press handling
    ASSERT_TRUE(s.guest);
    ASSERT_EQ(far.sent.size(), 1u);
    EXPECT_EQ(far.last().kind, "answer");
    EXPECT_EQ(far.last().accepted, true);
    EXPECT_EQ(far.last().owner, "Jo");
    EXPECT_EQ(far.last().pet, "Pip");
    EXPECT_FALSE(far.link->closed());
    EXPECT_TRUE(s.buttons.empty());
    EXPECT_EQ(s.tag->text, "Sam's Rex");
    EXPECT_EQ(guestBubble(), "Hello. I'm Sam's.");
    EXPECT_EQ(Achievements::shared().count("guests"), 1);
    EXPECT_DOUBLE_EQ(s.nextChat, s.arrivedAt + 16);
}

TEST_F(VisitsDoorTest, NotNowSendsTheRefusalAndForgetsTheCaller) {
    makeVisits();
    FarEnd far;
    visits->knocked(far.link, knock(), {}, false, false);
    const auto door = visits->state->door;
    EXPECT_TRUE(visits->visitClick(visits->state->buttons[1].node->position));
    ASSERT_EQ(far.sent.size(), 1u);
    EXPECT_TRUE(isRefusal(far.last()));
    EXPECT_FALSE(visits->state->caller);
    EXPECT_FALSE(visits->state->inbound);
    EXPECT_FALSE(door->hasAction("knocking"));
    // A late click or time-out finds nobody to answer.
    visits->answerDoor(true);
    EXPECT_EQ(far.sent.size(), 1u);
}

TEST_F(VisitsDoorTest, StrangersBringOnlyTheCannedCardAndNoPresents) {
    makeVisits();
    auto record = knock("call me on 555");
    record.preset = 2;
    record.shower = true;
    record.dev = true;
    FarEnd far;
    visits->knocked(far.link, record, QString("XYZ789"), true, false);
    ASSERT_TRUE(visits->state->caller);
    EXPECT_EQ(visits->state->caller->note, VisitMessage::presetText(2));
    EXPECT_FALSE(visits->state->caller->shower);
    EXPECT_TRUE(visits->state->callerStranger);

    makeVisits();
    FarEnd other;
    record.preset = 99;
    visits->knocked(other.link, record, QString("XYZ789"), true, false);
    EXPECT_FALSE(visits->state->caller->note);
}

TEST_F(VisitsDoorTest, DefaultColouredGuestAtADefaultColouredHostIsGreen) {
    FarEnd far;
    hostGuest(far, knock());
    EXPECT_EQ(visits->state->guest->actor.rig->tint, PixelDraw::shades(0x6FD08A));

    auto coloured = knock();
    coloured.colour = 0x3366CC;
    coloured.hat = "crown";
    coloured.shades = true;
    makeVisits();
    FarEnd second;
    hostGuest(second, coloured);
    const auto& rig = *visits->state->guest->actor.rig;
    EXPECT_EQ(rig.tint, PixelDraw::shades(0x3366CC));
    EXPECT_TRUE(rig.crown);
    EXPECT_TRUE(rig.shades);
    EXPECT_FALSE(rig.hatOn);
}

TEST_F(VisitsDoorTest, CallerClosingMidVisitTakesTheGuestAwayWithoutAReply) {
    FarEnd far;
    hostGuest(far, knock("hello", "biscuit"));
    const auto rig = visits->state->guest->actor.rig;
    const qint64 points = scene->typing.points;
    far.link->remoteClosed(std::nullopt);
    EXPECT_FALSE(visits->state->guest);
    EXPECT_FALSE(visits->state->caller);
    EXPECT_EQ(rig->parent(), nullptr);
    EXPECT_EQ(window->count("closeReply"), 1);
    EXPECT_EQ(far.sent.size(), 1u); // only the acceptance
    EXPECT_EQ(scene->visitHooks.guest, nullptr);
    run(10);
    EXPECT_EQ(scene->typing.points, points);
    // The door is free for the next caller.
    FarEnd next;
    visits->knocked(next.link, knock(), {}, false, false);
    EXPECT_TRUE(next.sent.empty());
}

} // namespace
