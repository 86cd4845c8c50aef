#include "support/Gerald.h"
#include "unit/scene/SceneFixture.h"
#include "unit/visits/PretendHost.h"
#include "unit/visits/RecordingWindow.h"

#include "services/Settings.h"
#include "visits/Postcard.h"
#include "visits/PretendDiscovery.h"
#include "visits/PretendRelayClock.h"
#include "visits/TripStory.h"
#include "visits/VisitTrip.h"
#include "visits/VisitWindow.h"
#include "visits/Visits.h"

#include <QAction>
#include <QMenu>

namespace {

using Mode = ZibScene::Mode;

// Gerald as a friend through the relay.
VisitNet::Peer relayGerald() {
    VisitNet::Peer p = gerald();
    p.code = "LAB-0000";
    return p;
}

class Trip : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        make();
        auto recording = std::make_unique<RecordingWindow>();
        window = recording.get();
        visits = std::make_unique<Visits>(
            *scene,
            std::make_unique<VisitState>(Defaults::shared(),
                                         std::make_unique<PretendDiscovery>(PretendDiscovery::makeNetwork()),
                                         relayClock),
            std::move(recording));
        visits->install();
        trip = std::make_unique<VisitTrip>(*visits);
        state = visits->state.get();
        scene->start();
        ASSERT_TRUE(settle());
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
        scene->typing.lastTyped = scene->now; // no nap
        scene->speech.lastSay = -1000;
        scene->typing.points = 1000;
        VisitTrip::pretendHost = [this](ZibScene& s) { return host.open(s); };
        VisitTrip::asDeveloper = false;
    }
    void TearDown() override {
        VisitTrip::pretendHost = nullptr;
        trip.reset();
        visits.reset();
        SceneFixture::TearDown();
    }
    bool send(const VisitNet::Peer& to = relayGerald(),
              std::optional<QString> note = QString("Hello from the lab"),
              std::optional<QString> gift = QString("biscuit"),
              std::optional<QString> prank = QString("none"), std::optional<qint64> preset = std::nullopt) {
        return trip->sendVisiting(to, note, gift, prank, preset);
    }
    // Frames until the condition holds, at most `limit` seconds; the scene time it took.
    double until(const std::function<bool()>& done, double limit) {
        const double start = scene->now;
        for (int i = 0; i < limit * 30 && !done(); ++i)
            run(1.0 / 30);
        return scene->now - start;
    }
    bool away() const { return scene->mode == Mode::away; }
    int trips() const { return int(Achievements::shared().count(Achievements::tripsKey)); }

    PretendHost host;
    PretendRelayClock relayClock;
    RecordingWindow* window = nullptr;
    std::unique_ptr<Visits> visits;
    std::unique_ptr<VisitTrip> trip;
    VisitState* state = nullptr;
};

} // namespace

TEST_F(Trip, GoesOutIsLetInAndComesHomeWithTheStory) {
    const double hunger = scene->memory->data.hunger = 60;
    const double mood = scene->memory->data.mood = 0;
    scene->memory->data.boredom = 70;
    ASSERT_TRUE(send());
    EXPECT_EQ(scene->typing.points, 1000 - 50); // the biscuit
    ASSERT_TRUE(state->ownDoor && state->leavingBy && state->carrying);
    EXPECT_DOUBLE_EQ(*state->leavingBy, scene->now + 6);
    EXPECT_EQ(std::abs(state->homeSpot.x() - scene->me->pos.x()), 90);
    EXPECT_EQ(state->carrying->kind, "knock");
    EXPECT_EQ(state->carrying->pet, "Pemmet");
    EXPECT_EQ(state->carrying->note, "Hello from the lab");
    EXPECT_FALSE(state->carrying->preset);
    EXPECT_EQ(state->carrying->gift, "biscuit");
    EXPECT_EQ(state->carrying->mischief, "none");
    EXPECT_EQ(state->carrying->shades, false);
    EXPECT_EQ(bubbleText(), "Right. Off to Sam's Gerald.");

    // He walks to his door after 1.6 s and steps through on arrival, before the deadline.
    run(1.5);
    EXPECT_NE(scene->mode, Mode::walk);
    run(0.2);
    EXPECT_EQ(scene->mode, Mode::walk);
    const double leftAt = until([&] { return away(); }, 6);
    ASSERT_TRUE(away());
    EXPECT_LT(leftAt, 4.4);
    EXPECT_FALSE(state->leavingBy);
    EXPECT_TRUE(state->outbound);
    EXPECT_DOUBLE_EQ(state->awaySince, scene->now);

    // Let in 2 s later, home 6 s after that.
    EXPECT_GT(until([&] { return state->letIn; }, 3), 1.9);
    EXPECT_FALSE(until([&] { return !away(); }, 7) < 5.9);
    ASSERT_EQ(scene->mode, Mode::air);
    EXPECT_FALSE(state->outbound || state->carrying);
    // His needs drift a little on their own meanwhile.
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(scene->me->pos.x(), state->homeSpot.x());
    EXPECT_FALSE(scene->me->rig->hidden);
    EXPECT_NEAR(scene->memory->data.hunger, hunger - 30, 1);
    EXPECT_NEAR(scene->memory->data.mood, mood + 22, 1);
    EXPECT_NEAR(scene->memory->data.boredom, 70 - 40, 1);
    EXPECT_DOUBLE_EQ(scene->drunkUntil, scene->now + 45);
    EXPECT_EQ(trips(), 1);
    EXPECT_FALSE(scene->things->first("biscuit"));

    run(1.05); // the story and the biscuit
    EXPECT_EQ(bubbleText(), "Home again. They fed me, they gave me a pint.");
    auto biscuit = scene->things->first("biscuit");
    ASSERT_TRUE(biscuit);
    EXPECT_TRUE(biscuit->gift);
    EXPECT_TRUE(Postcard::all().empty());
    run(2.5); // the postcard
    const auto cards = Postcard::all();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].from, "Sam");
    EXPECT_EQ(cards[0].pet, "Gerald");
    EXPECT_EQ(cards[0].note, "He was no trouble. Ate everything. Come again.");
    EXPECT_FALSE(cards[0].colour);
    EXPECT_EQ(window->count("cards"), 1);
}

TEST_F(Trip, RefusesInOrderWithoutTakingPoints) {
    const auto refused = [&] {
        const bool sent = send();
        EXPECT_EQ(scene->typing.points, 1000);
        EXPECT_FALSE(state->carrying || state->ownDoor);
        return !sent;
    };
    scene->mode = Mode::inCannon;
    EXPECT_TRUE(refused());
    scene->mode = Mode::away;
    EXPECT_TRUE(refused());
    scene->mode = Mode::idle;
    state->leavingBy = scene->now + 3;
    EXPECT_TRUE(refused());
    state->leavingBy.reset();
    state->caller = VisitMessage{};
    EXPECT_TRUE(refused());
    state->caller.reset();
    scene->typing.points = 49; // the biscuit costs 50
    EXPECT_FALSE(send());
    EXPECT_EQ(scene->typing.points, 49);
    EXPECT_FALSE(state->carrying || state->ownDoor);
    EXPECT_TRUE(send(relayGerald(), "hi", std::nullopt, "none")); // a free pack
    EXPECT_EQ(scene->typing.points, 49);
}

TEST_F(Trip, PickedUpOnTheWayHeStillLeavesAtSixSeconds) {
    ASSERT_TRUE(send());
    scene->mode = Mode::grabbed;
    scene->pointer.held = ZibScene::Held::me;
    const double took = until([&] { return away(); }, 8);
    EXPECT_TRUE(away());
    EXPECT_NEAR(took, 6, 0.05);
}

TEST_F(Trip, NobodyAnswersAfter150SecondsAndThePackedGiftComesBack) {
    host.answer.reset();
    host.reply.reset();
    ASSERT_TRUE(send());
    until([&] { return away(); }, 7);
    const double out = until([&] { return !away(); }, 152);
    EXPECT_NEAR(out, 150, 0.05);
    run(1.05);
    EXPECT_EQ(bubbleText(), "Nobody answered.");
    ASSERT_TRUE(scene->things->first("biscuit")); // paid for and brought back
    EXPECT_EQ(trips(), 0);
    EXPECT_EQ(scene->typing.points, 950); // paid once
}

TEST_F(Trip, LetInAndNeverSentHomeIsLostAfter420Seconds) {
    host.reply.reset();
    ASSERT_TRUE(send());
    until([&] { return away(); }, 7);
    const double out = until([&] { return !away(); }, 422);
    EXPECT_NEAR(out, 420, 0.05);
    run(1.05);
    EXPECT_EQ(bubbleText(), "Got a bit lost coming back.");
}

TEST_F(Trip, ALinkThatDropsEndsTheTripOnceWithTheRightStory) {
    const struct {
        double closeAfter;
        std::optional<QString> why;
        const char* said;
    } rows[] = {
        {1, QString("busy"), "They're busy with another visit."},
        {1, std::nullopt, "Nobody answered."},
        {3, QString("busy"), "Got a bit lost coming back."}, // after he was let in
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(send(relayGerald(), "hi", std::nullopt, "none"));
        until([&] { return away(); }, 7);
        run(row.closeAfter);
        host.link->remoteClosed(row.why);
        EXPECT_FALSE(away());
        run(1.05);
        EXPECT_EQ(bubbleText(), QString::fromUtf8(row.said));
        // The late farewell of the old link does nothing.
        until([&] { return scene->mode == Mode::idle; }, 10);
        const int before = trips();
        if (host.link->onMessage) host.link->onMessage(PretendHost::defaultReply());
        EXPECT_EQ(trips(), before);
        run(8);
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
    }
}

TEST_F(Trip, DeclinedOrAnAnswerWithoutAcceptedSendsHimStraightHome) {
    for (std::optional<bool> accepted : {std::optional<bool>(false), std::optional<bool>()}) {
        host.answer->accepted = accepted;
        ASSERT_TRUE(send(relayGerald(), "hi", std::nullopt, "none"));
        until([&] { return away(); }, 7);
        EXPECT_NEAR(until([&] { return !away(); }, 3), 2, 0.05);
        run(1.05);
        EXPECT_EQ(bubbleText(), "They wouldn't let me in.");
        until([&] { return scene->mode == Mode::idle; }, 10);
        run(8);
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
    }
}

TEST_F(Trip, StrangersGetTheCannedCardOnlyAndAreNamedOnceInside) {
    VisitNet::Peer stranger;
    stranger.id = "random";
    stranger.stranger = true;
    host.answer->owner = "Jo";
    host.answer->pet = "Pip";
    host.reply->note = "a secret message";
    host.reply->preset = 3;
    ASSERT_TRUE(send(stranger, "my own words", std::nullopt, "none", 5));
    EXPECT_FALSE(state->carrying->note);
    EXPECT_EQ(state->carrying->preset, 5);
    until([&] { return away(); }, 7);
    until([&] { return state->letIn; }, 3);
    ASSERT_TRUE(state->destination);
    EXPECT_FALSE(state->destination->stranger);
    EXPECT_EQ(state->destination->label(), "Jo's Pip");
    until([&] { return !away(); }, 7);
    run(3.6);
    const auto cards = Postcard::all();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].note, VisitMessage::presets()[3]);
    EXPECT_EQ(cards[0].from, "Jo");
}

TEST_F(Trip, CoinsBurstOutAndVanishAfterAMinute) {
    host.reply = VisitMessage{};
    host.reply->kind = "home";
    host.reply->gift = "coins";
    ASSERT_TRUE(send(relayGerald(), std::nullopt, std::nullopt, std::nullopt));
    until([&] { return !away() && !state->leavingBy; }, 20);
    run(1.05);
    auto coins = [&] {
        return std::count_if(scene->things->all.begin(), scene->things->all.end(),
                             [](const Thing::Ptr& t) { return t->kind.key == "coin"; });
    };
    EXPECT_EQ(coins(), 6);
    for (const auto& t : scene->things->all) {
        if (t->kind.key == "coin") {
            EXPECT_NEAR(*t->expires, scene->now + 60, 1.1);
        }
    }
}

TEST_F(Trip, TheSubmenuPacksForReachablePeersOnly) {
    VisitNet::Peer near = relayGerald();
    near.id = "near";
    near.code.reset();
    state->net->peers = {near};
    std::unique_ptr<QMenu> menu(scene->shopMenu());
    QMenu* sub = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == "🚪 Send him visiting") sub = a->menu();
    ASSERT_TRUE(sub);
    const auto rows = sub->actions();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[1]->data().toString(), "near");
    rows[1]->trigger();
    ASSERT_EQ(window->packs.size(), 1u);
    EXPECT_EQ(window->packs[0], near);

    trip->pickFriend("gone"); // no longer reachable: nothing
    EXPECT_EQ(window->packs.size(), 1u);
    trip->pickStranger();
    ASSERT_EQ(window->packs.size(), 2u);
    EXPECT_TRUE(window->packs[1].stranger);
    EXPECT_EQ(window->packs[1].id, "random");
    EXPECT_FALSE(window->packs[1].endpoint || window->packs[1].code);

    // While he is away the submenu only says where he is.
    scene->mode = Mode::away;
    state->destination = near;
    std::unique_ptr<QMenu> awayMenu(trip->visitMenu(nullptr));
    ASSERT_EQ(awayMenu->actions().size(), 1);
    EXPECT_EQ(awayMenu->actions()[0]->text(), "He's out at Sam's Gerald");
    EXPECT_FALSE(awayMenu->actions()[0]->isEnabled());
}

TEST_F(Trip, WithoutTheDialogPackingSendsHimWithTheStartingPack) {
    trip.reset();
    visits->window = std::make_unique<PlainVisitWindow>();
    trip = std::make_unique<VisitTrip>(*visits);
    VisitNet::Peer stranger;
    stranger.id = "random";
    stranger.stranger = true;
    visits->window->pack(stranger, "Send him visiting");
    ASSERT_TRUE(state->carrying);
    EXPECT_TRUE(state->leavingBy);
    EXPECT_EQ(state->carrying->preset, 0);
    EXPECT_EQ(state->carrying->mischief, "none");
    EXPECT_FALSE(state->carrying->gift || state->carrying->note);
    EXPECT_EQ(scene->typing.points, 1000);
}
