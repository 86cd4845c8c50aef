#include "support/OnlinePracticeFriend.h"
#include "support/RelayProcess.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using relaytest::RelayProcess;

namespace {

using PracticeFriend = relaytest::OnlinePracticeFriend;

} // namespace

TEST(FakeFriendOnline, HostsAWholeVisitFromAnotherPracticeFriend) {
    RelayProcess relay;
    QTemporaryDir configA, configB;
    auto host = std::make_unique<PracticeFriend>(relay, configA.path(), QStringList{"--as", "a"});
    const QString hostCode = host->code();
    ASSERT_FALSE(hostCode.isEmpty()) << host->lines().join('\n').toStdString();

    // The same practice name keeps its identity, and so its code.
    host.reset();
    host =
        std::make_unique<PracticeFriend>(relay, configA.path(), QStringList{"--as", "a", "--pet", "Other"});
    EXPECT_EQ(host->code(), hostCode) << "one name, one identity";

    PracticeFriend guest(relay, configB.path(), QStringList{"--as", "b", "--knock-code", hostCode.toLower()});
    const QString guestCode = guest.code();
    ASSERT_FALSE(guestCode.isEmpty());
    EXPECT_NE(guestCode, hostCode);

    EXPECT_EQ(host->waitFor("via relay from", 5000), "via relay from " + guestCode + ", stranger=true");
    EXPECT_EQ(host->waitFor("knock from", 2000),
              "knock from Sam's Gerald: note=- preset=- gift=pint prank=snowball")
        << "a stranger's note is stripped on the way";
    EXPECT_EQ(guest.waitFor("answer:", 6000),
              "answer: accepted=true events=[] note=- preset=- gift=- from=Sam's Gerald");
    EXPECT_EQ(host->waitFor("let him in", 1000), "let him in");
    // The home record goes 24 s after the knock.
    EXPECT_EQ(guest.waitFor("home:", 26000),
              "home: accepted=- events=[\"fed\", \"pint\"] note=- preset=7 gift=biscuit from=Pemmet");
    EXPECT_EQ(host->waitFor("sent him home", 1000), "sent him home");
}

TEST(FakeFriendOnline, KnocksAtRandomWithTheCannedCardAndHearsTheHostsName) {
    RelayProcess relay;
    QTemporaryDir configA, configB;
    PracticeFriend host(relay, configA.path(), QStringList{"--as", "a", "--pet", "Rex"});
    ASSERT_FALSE(host.code().isEmpty());
    PracticeFriend shut(relay, configB.path(), QStringList{"--as", "c", "--shut"});
    ASSERT_FALSE(shut.code().isEmpty());
    PracticeFriend guest(relay, configB.path(),
                         QStringList{"--as", "b", "--knock-random", "--knock-code", "FOX-1234"});
    EXPECT_EQ(guest.waitFor("ringing", 10000), "ringing at a stranger's: Rex");
    EXPECT_EQ(host.waitFor("knock from", 3000),
              "knock from Sam's Gerald: note=- preset=3 gift=pint prank=snowball");
    EXPECT_TRUE(shut.waitFor("knock from", 300).isEmpty()) << "a shut door gets no random knocks";
}
