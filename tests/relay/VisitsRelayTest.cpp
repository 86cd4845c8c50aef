// A whole visit over our real relay server on loopback: the scene's visits, with online visits
// switched on, host the practice friend who knocks by our friend code.

#include "support/RelayProcess.h"
#include "unit/visits/VisitsFixture.h"

#include "services/Settings.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// `pemmet --fake-friend --online` with a settings folder of its own, and the lines it printed.
class OnlineFriend {
public:
    OnlineFriend(const relaytest::RelayProcess& relay, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PEMMET_RELAY", relay.url());
        env.insert("XDG_CONFIG_HOME", config_.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        process_.setProgram(PEMMET_BINARY);
        process_.setArguments(QStringList{"--fake-friend", "--online"} + args);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(5000)) << process_.errorString().toStdString();
    }
    ~OnlineFriend() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
    QString line(const QString& prefix) const {
        for (const QString& l : lines)
            if (l.startsWith(prefix)) return l;
        return {};
    }
    QStringList lines;

private:
    QTemporaryDir config_;
    QProcess process_;
};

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

    OnlineFriend gerald(relay, {"--as", "b", "--knock-code", *relayClient.code()});
    ASSERT_TRUE(relaytest::spinUntil([&] { return visits->state->caller.has_value(); }, 15000))
        << gerald.lines.join('\n').toStdString();
    EXPECT_TRUE(visits->state->callerCode);
    EXPECT_TRUE(visits->state->callerStranger);
    EXPECT_EQ(visits->state->caller->pet, "Gerald");
    ASSERT_EQ(visits->state->buttons.size(), 3u);

    EXPECT_TRUE(visits->visitClick(visits->state->buttons[0].node->position));
    ASSERT_TRUE(visits->state->guest);
    ASSERT_TRUE(relaytest::spinUntil([&] { return !gerald.line("answer:").isEmpty(); }, 10000))
        << gerald.lines.join('\n').toStdString();
    EXPECT_TRUE(gerald.line("answer:").startsWith("answer: accepted=true"));

    run(1);
    visits->sendGuestHome();
    visits->sendReply(QString("not for strangers"), std::nullopt, 2);
    ASSERT_TRUE(relaytest::spinUntil([&] { return !gerald.line("home:").isEmpty(); }, 10000))
        << gerald.lines.join('\n').toStdString();
    EXPECT_EQ(gerald.line("home:"),
              "home: accepted=- events=[\"sentHome\"] note=- preset=2 gift=- from=Pemmet");
    EXPECT_FALSE(visits->state->guest);
    visits->setOnlineVisits(false);
    qunsetenv("PEMMET_RELAY");
}

} // namespace
