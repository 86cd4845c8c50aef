// A whole visit over our real relay server on loopback: the scene's visits, with online visits
// switched on, host the practice friend who knocks by our friend code.

#include "support/OnlinePracticeFriend.h"
#include "support/RelayProcess.h"
#include "unit/visits/VisitsFixture.h"

#include "services/Settings.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

class VisitsRelay : public VisitsFixture {};

TEST_F(VisitsRelay, PracticeFriendKnocksByCodeIsLetInAndGoesHomeWithTheReply) {
    relaytest::RelayProcess relay;
    qputenv("PEMMET_RELAY", relay.url().toUtf8());
    Settings::openDoor.set(true);
    makeVisits();
    visits->setUpVisits();
    visits->setOnlineVisits(true);
    auto& relayClient = *visits->state->relay;
    ASSERT_TRUE(relaytest::spinUntil([&] { return relayClient.code().has_value(); }, 10000))
        << "the relay never welcomed us";

    QTemporaryDir geraldsConfig;
    relaytest::OnlinePracticeFriend gerald(relay, geraldsConfig.path(),
                                           {"--as", "b", "--knock-code", *relayClient.code()});
    ASSERT_TRUE(relaytest::spinUntil([&] { return visits->state->caller.has_value(); }, 15000))
        << gerald.lines().join('\n').toStdString();
    EXPECT_TRUE(visits->state->callerCode);
    EXPECT_TRUE(visits->state->callerStranger);
    EXPECT_EQ(visits->state->caller->pet, "Gerald");
    ASSERT_EQ(visits->state->buttons.size(), 3u);

    EXPECT_TRUE(visits->visitClick(visits->state->buttons[0].node->position));
    ASSERT_TRUE(visits->state->guest);
    ASSERT_TRUE(relaytest::spinUntil([&] { return !gerald.line("answer:").isEmpty(); }, 10000))
        << gerald.lines().join('\n').toStdString();
    EXPECT_TRUE(gerald.line("answer:").startsWith("answer: accepted=true"));

    run(1);
    visits->sendGuestHome();
    visits->sendReply(QString("not for strangers"), std::nullopt, 2);
    ASSERT_TRUE(relaytest::spinUntil([&] { return !gerald.line("home:").isEmpty(); }, 10000))
        << gerald.lines().join('\n').toStdString();
    EXPECT_EQ(gerald.line("home:"),
              "home: accepted=- events=[\"sentHome\"] note=- preset=2 gift=- from=Pemmet");
    EXPECT_FALSE(visits->state->guest);
    visits->setOnlineVisits(false);
    qunsetenv("PEMMET_RELAY");
}

} // namespace
