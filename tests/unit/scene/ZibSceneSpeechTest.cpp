#include "SceneFixture.h"

#include "kit/LabelNode.h"
#include "scene/Lines.h"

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

} // namespace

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
