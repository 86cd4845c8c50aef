#include "support/RelayProcess.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using relaytest::RelayProcess;

namespace {

// One practice friend process with a settings folder of its own, and the lines it printed.
class PracticeFriend {
public:
    PracticeFriend(const RelayProcess& relay, const QString& config, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PEMMET_RELAY", relay.url());
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        process_.setProgram(PEMMET_BINARY);
        process_.setArguments(QStringList{"--fake-friend", "--online"} + args);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(5000)) << process_.errorString().toStdString();
    }
    ~PracticeFriend() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }

    // Waits for a line starting with `prefix`; answers it, or empty on time-out.
    QString waitFor(const QString& prefix, int ms) {
        QString found;
        relaytest::spinUntil(
            [&] {
                for (const QString& line : lines_) {
                    if (line.startsWith(prefix)) found = line;
                }
                return !found.isEmpty();
            },
            ms);
        return found;
    }
    QStringList lines() const { return lines_; }

    // The friend code from "online as Sam's Gerald, code X".
    QString code(int ms = 10000) { return waitFor("online as Sam's Gerald, code ", ms).section(' ', -1); }

private:
    QProcess process_;
    QStringList lines_;
};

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
