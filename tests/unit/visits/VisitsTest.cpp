#include "VisitsFixture.h"

#include "services/Settings.h"

#include <QJsonArray>

namespace {

class VisitsTest : public VisitsFixture {};

TEST_F(VisitsTest, VisitIdIsKeptOrMadeWhenMissingOrEmpty) {
    Settings::visitID.set("KEPT-ID");
    EXPECT_EQ(VisitState::visitID(Defaults::shared()), "KEPT-ID");
    for (const QString& stored : {QString(""), QString()}) {
        if (stored.isNull())
            Defaults::shared().remove(Settings::visitID.name());
        else
            Settings::visitID.set(stored);
        const QString made = VisitState::visitID(Defaults::shared());
        EXPECT_FALSE(QUuid::fromString(made).isNull()) << made.toStdString();
        EXPECT_EQ(Settings::visitID.value(), made);
        EXPECT_EQ(VisitState::visitID(Defaults::shared()), made);
    }
}

TEST_F(VisitsTest, LocalVisitsSwitchStartsAndStopsTheServiceButLeavesAVisitAlone) {
    Settings::visits.set(false);
    makeVisits();
    visits->setUpVisits();
    EXPECT_FALSE(visits->state->net->running());
    visits->setVisitsAllowed(true);
    EXPECT_TRUE(visits->state->net->running());
    EXPECT_EQ(Settings::visits.value(), true);
    FarEnd far;
    hostGuest(far, knock());
    visits->setVisitsAllowed(false);
    EXPECT_FALSE(visits->state->net->running());
    EXPECT_FALSE(far.link->closed());
    EXPECT_TRUE(visits->state->guest);
}

TEST_F(VisitsTest, SetUpRunsAtTheFirstShowingAndStartsTheServiceByDefault) {
    make();
    makeVisits();
    scene->start();
    EXPECT_TRUE(visits->state->net->running());
    EXPECT_FALSE(visits->state->relay->running()); // online visits are off until switched on
    const auto [owner, pet] = visits->state->net->identity();
    EXPECT_EQ(owner, "");
    EXPECT_EQ(pet, "Pemmet");
}

TEST_F(VisitsTest, DroppedVisitKnocksAfterFiftySecondsTheFirstTimeElseTwo) {
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        makeVisits();
        visits->setUpVisits();
        Settings::visits.set(false); // a dropped visit is trusted all the same
        FarEnd far;
        visits->state->relay->onDrop(far.link, knock(), first);
        const double wait = first ? 50 : 2;
        const double start = scene->now;
        while (scene->now < start + wait - 0.2)
            run(1.0 / 30);
        EXPECT_FALSE(visits->state->caller);
        run(0.4);
        EXPECT_TRUE(visits->state->caller);
        EXPECT_TRUE(far.sent.empty());
        visits->answerDoor(false);
        Settings::visits.set(true);
    }
}

TEST_F(VisitsTest, LookRecordHasShadesShoesColourAndTheFirstHatThatApplies) {
    makeVisits();
    auto& rig = *scene->me->rig;
    rig.shades = true;
    QJsonObject look = visits->look();
    EXPECT_EQ(look, (QJsonObject{{"shades", true}, {"shoes", false}}));
    Settings::bodyColour.set(0x3366CC);
    scene->ownsHat = scene->hatOn = true;
    look = visits->look();
    EXPECT_EQ(look.value("colour").toInteger(), 0x3366CC);
    EXPECT_EQ(look.value("hat").toString(), "party");
    rig.crown = true;
    EXPECT_EQ(visits->look().value("hat").toString(), "crown");
    calendar = QDateTime(QDate(2024, 12, 20), QTime(14, 0));
    EXPECT_EQ(visits->look().value("hat").toString(), "santa");
}

TEST_F(VisitsTest, PresenceLines) {
    makeVisits();
    Settings::petName.set("Pip");
    for (const auto& [earned, line] : std::vector<std::pair<qint64, QString>>{
             {0, "Pip, level 1"}, {200, "Pip, level 1"}, {400, "Pip, level 2"}}) {
        scene->typing.earned = earned;
        EXPECT_EQ(visits->presenceDetails(), line);
    }
    scene->memory->data.mood = 0;
    scene->memory->data.hunger = 10;
    EXPECT_EQ(visits->presenceState(), "Grumpy, as usual");
    scene->memory->data.mood = 30;
    EXPECT_EQ(visits->presenceState(), "Suspiciously content");
    scene->rageUntil = scene->now + 10;
    EXPECT_EQ(visits->presenceState(), "Absolutely livid");
    scene->memory->data.hunger = 90;
    EXPECT_EQ(visits->presenceState(), "Starving");
    FarEnd far;
    hostGuest(far, knock());
    EXPECT_EQ(visits->presenceState(), "Has a visitor round");
    scene->mode = ZibScene::Mode::away;
    EXPECT_EQ(visits->presenceState(), "Out visiting a friend");
    visits->state->destination = VisitNet::Peer{"id", "Sam", "Rex", {}, {}};
    EXPECT_EQ(visits->presenceState(), "Out visiting Rex");
}

TEST_F(VisitsTest, PresenceIsUpdatedEveryFifteenSeconds) {
    makeVisits();
    visits->state->nextDiscord = scene->now + 1;
    run(1.1);
    const double next = visits->state->nextDiscord;
    EXPECT_NEAR(next, scene->now + 15, 0.1);
    run(10);
    EXPECT_EQ(visits->state->nextDiscord, next);
}

TEST_F(VisitsTest, SharedStateMovesThePointsAndAnOlderRevisionIsIgnored) {
    makeVisits();
    qint64 shown = -1;
    scene->onPoints = [&](qint64 p) { shown = p; };
    scene->typing.points = 100;
    // 400 shared, and the 100 earned here that have not been sent yet.
    visits->applyShared({{"code", "ABC123"}, {"rev", 5}, {"points", 400}});
    EXPECT_EQ(scene->typing.points, 500);
    EXPECT_EQ(shown, 500);
    EXPECT_EQ(Settings::points.value(), 500);
    visits->applyShared({{"code", "ABC123"}, {"rev", 4}, {"points", 10}});
    EXPECT_EQ(scene->typing.points, 500);
    EXPECT_EQ(visits->state->syncRevision, 5);
}

} // namespace
