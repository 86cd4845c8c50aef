#include "SceneFixture.h"

#include "kit/LabelNode.h"
#include "scene/Lines.h"
#include "services/Brain.h"
#include "support/FakeChatServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

class Speech : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
    }
};

// His remarks through a language model: a local chat server that answers, or holds its answer.
class SpeechWithModel : public Speech {
protected:
    void SetUp() override {
        Speech::SetUp();
        if (HasFatalFailure()) return;
        scene->brain = std::make_unique<Brain>(Defaults::shared(), server.url());
        scene->brain->serverTools = {};
        scene->brain->launch = [](const QString&, const QStringList&) {};
        ZibScene::onSpeak = [this](bool, const QString& text) { spoken << text; };
    }
    void TearDown() override {
        ZibScene::onSpeak = nullptr;
        Speech::TearDown();
    }
    // Runs the event loop until `done` holds or 10 s pass; then `done` once more.
    template <typename Pred> bool spinUntil(Pred done) {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    testchat::FakeServer server;
    QStringList spoken;
};

} // namespace

TEST_F(SpeechWithModel, TheReplyIsSaidAndTheCannedLineWhenBusy) {
    server.respond = [](const testchat::FakeServer::Request&) { return std::nullopt; }; // held
    scene->remark("They just fed you a biscuit.", "Ta.", true);
    ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
    EXPECT_TRUE(spoken.isEmpty()) << "nothing until the model answers";
    const QString told = server.seen.at(0).json()["messages"].toArray().at(1)["content"].toString();
    EXPECT_TRUE(told.contains("They just fed you a biscuit.")) << told.toStdString();

    // A second remark while the model is busy: the canned line, at once.
    scene->remark("They are typing fast.", "Go on then.", true);
    EXPECT_EQ(spoken, QStringList({"Go on then."}));

    server.release({200, testchat::chatReply("Biscuit. Finally.")});
    ASSERT_TRUE(spinUntil([&] { return spoken.size() == 2; }));
    EXPECT_EQ(spoken.back(), "Biscuit. Finally.");
    EXPECT_EQ(bubbleText(), "Biscuit. Finally.");
}

TEST_F(SpeechWithModel, AReplyAfterTheSceneIsGoneIsDropped) {
    server.respond = [](const testchat::FakeServer::Request&) { return std::nullopt; };
    scene->remark("They just dropped a piano on you.", "Mmph.", true);
    ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
    // The client outlives the scene here, so its answer does arrive.
    std::unique_ptr<Brain> brain = std::move(scene->brain);
    scene.reset();
    server.release({200, testchat::chatReply("Ow.")});
    EXPECT_TRUE(spinUntil([&] { return !brain->busy; })) << "the answer was handled";
    EXPECT_TRUE(spoken.isEmpty());
}

TEST_F(Speech, SpacingAndForce) {
    scene->remark("something", "First.", false);
    EXPECT_EQ(bubbleText(), "First.");
    scene->me->bubble.reset();
    scene->now += 10;
    scene->remark("something", "Second.", false); // within the chat gap
    EXPECT_EQ(bubbleText(), "");
    scene->remark("something", "Forced.", true);
    EXPECT_EQ(bubbleText(), "Forced.");
}

TEST_F(Speech, MutedShowsNothingAndTheLockScreenStopsRemarks) {
    std::vector<QString> spoken;
    ZibScene::onSpeak = [&](bool, const QString& line) { spoken.push_back(line); };
    scene->speech.muted = true;
    scene->remark("x", "No.", true);
    scene->say("No.", true);
    scene->speak(*scene->me, "No.");
    EXPECT_TRUE(spoken.empty());
    scene->speech.muted = false;
    desktop->setScreenLocked(true);
    scene->remark("x", "Locked.", true);
    EXPECT_TRUE(spoken.empty());
    scene->say("Still shows.", true);
    EXPECT_EQ(spoken, std::vector<QString>{"Still shows."});
    ZibScene::onSpeak = nullptr;
}

TEST_F(Speech, AwayHeSaysNothing) {
    scene->mode = ZibScene::Mode::away;
    scene->speak(*scene->me, "Hello?");
    EXPECT_FALSE(scene->me->bubble);
}

TEST_F(Speech, PickerNeverRepeatsForOneKey) {
    const QStringList two = {"a", "b"};
    QString last = Lines::pick(two, "test-two");
    for (int i = 0; i < 10; ++i) {
        const QString next = Lines::pick(two, "test-two");
        EXPECT_NE(next, last);
        last = next;
    }
    EXPECT_EQ(Lines::pick({}, "test-empty"), "");
    EXPECT_EQ(Lines::pick({"only"}, "test-one"), "only");
}

TEST_F(Speech, NoticesTheFrontApplicationOncePerTenMinutes) {
    desktop->setFrontApplication(desk::FrontApp{5, "Frobnicator", 999, "untitled"});
    scene->now = 40;
    scene->checkContext(3); // too early in the run: counted, not remarked
    EXPECT_EQ(scene->memory->data.appSeconds.value("Frobnicator"), 3);
    EXPECT_EQ(bubbleText(), "");
    scene->now = 100;
    scene->speech.lastContextKey.clear();
    scene->checkContext(3);
    const QStringList defaults = {"Frobnicator. Okay.", "Oh, Frobnicator.", "Frobnicator again."};
    EXPECT_TRUE(defaults.contains(bubbleText())) << bubbleText().toStdString();

    // Away and back within ten minutes: nothing more.
    scene->me->bubble.reset();
    desktop->setFrontApplication(desk::FrontApp{6, "Other", 998, ""});
    scene->now = 300;
    scene->checkContext(3);
    desktop->setFrontApplication(desk::FrontApp{5, "Frobnicator", 999, "untitled"});
    scene->now = 500;
    scene->checkContext(3);
    EXPECT_EQ(scene->speech.contextSeen.value("frobnicator", scene->speech.contextSeen.value("Frobnicator")),
              100);
}

TEST_F(Speech, SituationMessage) {
    scene->locomotion.riding = ZibScene::Riding{7, 0, "Firefox"};
    scene->ownsHat = scene->hatOn = true;
    const QString text = scene->situation("They poked you.");
    const QStringList lines = text.split('\n');
    EXPECT_TRUE(lines.front().startsWith("Time: "));
    EXPECT_TRUE(lines.contains("You are wearing: a party hat."));
    EXPECT_TRUE(lines.contains("Where you are: standing on top of their Firefox window"));
    EXPECT_EQ(lines.back(), "What just happened: They poked you.");
}
