#include "VisitsFixture.h"

#include "services/Settings.h"
#include "visits/Postcard.h"

#include <QMenu>

namespace {

class VisitsGuestTest : public VisitsFixture {
protected:
    int countThings(const QString& key) const {
        int n = 0;
        for (const auto& t : scene->things->all)
            n += t->kind.key == key;
        return n;
    }
    void holdHimStill() {
        scene->memory->data.hunger = 0;
        scene->mode = ZibScene::Mode::idle;
        scene->timer = 1e6;
    }
    // The guest's menu rows: title and whether it can be chosen.
    std::vector<std::pair<QString, bool>> menuRows() {
        std::unique_ptr<QMenu> menu(visits->guestMenu());
        std::vector<std::pair<QString, bool>> rows;
        for (auto* action : menu->actions())
            rows.push_back({action->isSeparator() ? QString("--") : action->text(), action->isEnabled()});
        return rows;
    }
    void choose(const QString& prefix) {
        std::unique_ptr<QMenu> menu(visits->guestMenu());
        for (auto* action : menu->actions())
            if (action->text().startsWith(prefix)) return action->trigger();
        FAIL() << "no row " << prefix.toStdString();
    }
};

TEST_F(VisitsGuestTest, GiftAndNoteAtFiveSecondsThenTheAlbum) {
    FarEnd far;
    hostGuest(far, knock("Lovely to see you", "biscuit"));
    runUntilStay(4.9);
    EXPECT_FALSE(visits->state->delivered);
    EXPECT_EQ(countThings("biscuit"), 0);
    runUntilStay(5.1);
    EXPECT_TRUE(visits->state->delivered);
    EXPECT_EQ(guestBubble(), "Brought you something.");
    EXPECT_EQ(countThings("biscuit"), 1);
    const auto cards = Postcard::all();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].from, "Sam");
    EXPECT_EQ(cards[0].pet, "Rex");
    EXPECT_EQ(cards[0].note, "Lovely to see you");
    runUntilStay(7.1);
    EXPECT_EQ(window->count("cards"), 0);
    runUntilStay(7.4);
    EXPECT_EQ(window->count("cards"), 1);
}

TEST_F(VisitsGuestTest, NoteWithoutGiftIsAPostcard) {
    FarEnd far;
    hostGuest(far, knock("hi"));
    runUntilStay(5.1);
    EXPECT_EQ(guestBubble(), "Got a postcard for you.");
}

TEST_F(VisitsGuestTest, NickPrankTakesTheNearestNickableThingHomeAndAPickedUpThingIsSafe) {
    FarEnd far;
    hostGuest(far, knock({}, {}, QString("nick")));
    runUntilStay(14.1);
    EXPECT_EQ(guestBubble(), "Nothing worth nicking. Shame.");
    visits->sendGuestHome();
    visits->sendReply(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(far.sent.size(), 2u);
    EXPECT_FALSE(far.last().took);

    makeVisits();
    FarEnd second;
    hostGuest(second, knock({}, {}, QString("nick")));
    holdHimStill(); // he would eat the biscuits himself
    const QPointF g = visits->state->guest->actor.pos;
    auto near = scene->things->spawn("biscuit", {g.x() + 200, g.y()});
    auto far2 = scene->things->spawn("biscuit", {g.x() + 600, g.y()});
    near->resting = far2->resting = true;
    near->node->position = {g.x() + 200, scene->locomotion.floorY};
    far2->node->position = {g.x() + 600, scene->locomotion.floorY};
    runUntilStay(14.1);
    ASSERT_EQ(visits->state->nicking, near);
    runUntilStay(30);
    EXPECT_TRUE(near->gone);
    EXPECT_FALSE(far2->gone);
    EXPECT_EQ(visits->state->took, "biscuit");
    visits->sendGuestHome();
    visits->sendReply(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(second.last().kind, "home");
    EXPECT_EQ(second.last().took, "biscuit");
    EXPECT_EQ(second.last().events, QStringList{"sentHome"});
}

TEST_F(VisitsGuestTest, ThingPickedUpOnTheWayCancelsTheTheft) {
    FarEnd far;
    hostGuest(far, knock({}, {}, QString("nick")));
    holdHimStill();
    const QPointF g = visits->state->guest->actor.pos;
    auto thing = scene->things->spawn("biscuit", {g.x() + 500, scene->locomotion.floorY});
    thing->resting = true;
    runUntilStay(14.1);
    ASSERT_EQ(visits->state->nicking, thing);
    thing->held = true;
    run(0.1);
    EXPECT_FALSE(visits->state->nicking);
    EXPECT_FALSE(thing->gone);
}

TEST_F(VisitsGuestTest, ShootPrankLaunchesHimOnceAndNotWhileInTheCannon) {
    FarEnd far;
    hostGuest(far, knock({}, {}, QString("shoot")));
    runUntilStay(13.95);
    const double mood = scene->memory->data.mood;
    runUntilStay(14.1);
    EXPECT_TRUE(visits->state->pranked);
    for (int i = 0; i < 60 && !scene->reactions.koPending; ++i)
        run(1.0 / 30);
    ASSERT_TRUE(scene->reactions.koPending) << "the bullet never hit";
    EXPECT_EQ(guestBubble(), "Sorry about this.");
    EXPECT_NEAR(scene->memory->data.mood, mood - 25, 0.5);
    EXPECT_EQ(scene->mode, ZibScene::Mode::air);
    EXPECT_EQ(bubbleText(), "OW!");
    ASSERT_TRUE(scene->reactions.koEvent);
    EXPECT_EQ(scene->reactions.koEvent->fallback, "He SHOT me. In my own house.");

    makeVisits();
    FarEnd second;
    hostGuest(second, knock({}, {}, QString("shoot")));
    runUntilStay(13.9);
    scene->mode = ZibScene::Mode::inCannon;
    scene->reactions.lastCannon = scene->now;
    const double before = scene->memory->data.mood;
    runUntilStay(14.1);
    EXPECT_TRUE(visits->state->pranked); // played, and never retried
    run(1);
    EXPECT_NEAR(scene->memory->data.mood, before, 0.5);
    EXPECT_FALSE(scene->reactions.koPending);
}

TEST_F(VisitsGuestTest, GoodbyeAt85sAndThePlainReplyNinetySecondsLater) {
    FarEnd far;
    hostGuest(far, knock("hi"));
    runUntilStay(84.9);
    EXPECT_FALSE(visits->state->leaving);
    runUntilStay(85.1);
    EXPECT_TRUE(visits->state->leaving);
    ASSERT_EQ(window->count("reply"), 1);
    EXPECT_EQ(window->calls.back().name, "Sam's Rex");
    EXPECT_EQ(window->calls.back().title, "Goodbye");
    const double goodbye = scene->now;
    while (scene->now < goodbye + 89.8)
        run(1.0 / 30);
    EXPECT_EQ(far.sent.size(), 1u);
    run(0.4);
    ASSERT_EQ(far.sent.size(), 2u);
    const auto& reply = far.last();
    EXPECT_EQ(reply.kind, "home");
    EXPECT_TRUE(reply.owner.isEmpty());
    EXPECT_FALSE(reply.note);
    EXPECT_FALSE(reply.gift);
    EXPECT_EQ(reply.events, QStringList());
    EXPECT_TRUE(far.link->closed());
    EXPECT_EQ(window->count("closeReply"), 1);
    EXPECT_FALSE(visits->state->guest);
    EXPECT_EQ(bubbleText(), "Quiet again.");
}

TEST_F(VisitsGuestTest, MenuRowsPricesAndBlocking) {
    FarEnd far;
    hostGuest(far, knock(), QString("ABC123"));
    scene->typing.points = 100;
    const std::vector<std::pair<QString, bool>> expected = {
        {"Sam's Rex", false},
        {"🍪 Feed him a biscuit  (50)", true},
        {"🍺 Give him a pint  (120)", false},
        {"🔫 Shoot him  (100)", true},
        {"🚪 Send him home", true},
        {"--", true},
        {"🚫 Send him home and block them", true},
    };
    EXPECT_EQ(menuRows(), expected);

    makeVisits();
    FarEnd local;
    hostGuest(local, knock());
    EXPECT_EQ(menuRows().size(), 5u); // no blocking without a relay code
}

TEST_F(VisitsGuestTest, TreatsArePaidOnceAndGoHomeAsEvents) {
    FarEnd far;
    hostGuest(far, knock());
    scene->typing.points = 200;
    choose("🍪");
    EXPECT_EQ(scene->typing.points, 150);
    choose("🍺");
    EXPECT_EQ(scene->typing.points, 30);
    choose("🍺"); // cannot pay: nothing
    EXPECT_EQ(scene->typing.points, 30);
    EXPECT_EQ(guestBubble(), "Cheersh.");
    visits->sendGuestHome();
    EXPECT_EQ(window->count("reply"), 1);
    visits->sendReply(QString("Come again"), QString("biscuit"), std::nullopt);
    visits->sendReply(QString("Again"), QString("biscuit"), std::nullopt);
    ASSERT_EQ(far.sent.size(), 2u);
    EXPECT_EQ(far.last().events, (QStringList{"fed", "pint", "sentHome"}));
    EXPECT_EQ(far.last().note, "Come again");
    // The biscuit costs more than the 30 points left: it stays out of the reply, unpaid.
    EXPECT_FALSE(far.last().gift);
    EXPECT_EQ(scene->typing.points, 30);
}

TEST_F(VisitsGuestTest, GiftIsPaidOnceAndAStrangerGetsOnlyTheCard) {
    FarEnd far;
    hostGuest(far, knock(), QString("XYZ789"), true);
    scene->typing.points = 1000;
    visits->beginGoodbye();
    EXPECT_TRUE(window->calls.back().stranger);
    qint64 price = 0;
    for (const auto& row : VisitMessage::gifts())
        if (row.key == "biscuit") price = row.cost;
    visits->sendReply(QString("my number is 555"), QString("biscuit"), 3);
    visits->sendReply(QString("again"), QString("biscuit"), 3);
    EXPECT_EQ(scene->typing.points, 1000 - price);
    ASSERT_EQ(far.sent.size(), 2u);
    EXPECT_FALSE(far.last().note);
    EXPECT_EQ(far.last().preset, 3);
    EXPECT_EQ(far.last().gift, "biscuit");
}

TEST_F(VisitsGuestTest, BlockingSendsThePlainReplyAtOnceAndStoresTheCode) {
    FarEnd far;
    hostGuest(far, knock(), QString("ABC123"));
    choose("🚫");
    EXPECT_TRUE(visits->state->relay->friendList().blocked().contains("ABC123"));
    ASSERT_EQ(far.sent.size(), 2u);
    EXPECT_EQ(far.last().kind, "home");
    EXPECT_EQ(far.last().events, QStringList{"sentHome"});
    EXPECT_EQ(window->count("reply"), 0);
    FarEnd again;
    visits->knocked(again.link, knock(), QString("ABC123"), false, false);
    ASSERT_EQ(again.sent.size(), 1u);
    EXPECT_EQ(again.last().accepted, false);
}

TEST_F(VisitsGuestTest, DevelopersVisitShowersGiftsAndLeavesWithoutADialog) {
    auto record = knock("From the developer");
    record.shower = true;
    record.dev = true;
    FarEnd far;
    makeVisits();
    visits->knocked(far.link, record, std::nullopt, false, true); // a dropped visit: trusted
    visits->answerDoor(true);
    ASSERT_TRUE(visits->state->guest);
    EXPECT_EQ(menuRows().size(), 5u); // the developer's visitor cannot be blocked
    runUntilStay(4.2);
    EXPECT_EQ(countThings("coin"), 18);
    for (const char* key : {"goldbiscuit", "dinner", "pint", "biscuit"})
        EXPECT_EQ(countThings(key), 1) << key;
    EXPECT_EQ(Postcard::all().at(0).from, "The developer");
    runUntilStay(22.1);
    EXPECT_TRUE(visits->state->leaving);
    EXPECT_EQ(guestBubble(), "Right. Lots of doors to get to.");
    runUntilStay(28.9);
    EXPECT_EQ(far.sent.size(), 1u);
    runUntilStay(29.2);
    EXPECT_EQ(far.sent.size(), 2u);
    EXPECT_EQ(window->count("reply"), 0);
}

TEST_F(VisitsGuestTest, HardThrowOfTheGuestIsAnEvent) {
    FarEnd far;
    hostGuest(far, knock());
    runUntilStay(2);
    const QPointF g = visits->state->guest->actor.pos;
    pointAt({g.x(), g.y() + 28});
    scene->mouseDown(10);
    ASSERT_EQ(scene->pointer.held, ZibScene::Held::guest);
    pointAt({g.x() + 100, g.y() + 200});
    scene->mouseDragged(10.05);
    scene->mouseUp(10.06);
    EXPECT_EQ(visits->state->guest->mode, Rival::Mode::air);
    EXPECT_EQ(visits->state->events, QStringList{"thrown"});
}

} // namespace
