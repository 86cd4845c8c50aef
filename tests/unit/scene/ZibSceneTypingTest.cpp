#include "SceneFixture.h"

#include "kit/LabelNode.h"
#include "scene/Lines.h"
#include "services/Achievements.h"
#include "services/Defaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

class Typing : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        if (HasFatalFailure()) return;
        input->setKeyCount(1000);
        scene->now = std::ceil(scene->now); // whole seconds: quarter-second ticks then add up exactly
        scene->tickTyping(0.25);            // the first tick only takes the counters
    }
    // One typing tick of exactly `seconds` in which `keys` keys were pressed.
    void type(qint64 keys, double seconds = 0.25) {
        input->setKeyCount(input->keyCount() + quint32(keys));
        scene->now += seconds;
        scene->tickTyping(seconds);
    }
};

} // namespace

TEST_F(Typing, KeysArePointsAndTheFirstTickGivesNone) {
    EXPECT_EQ(scene->typing.points, 0);
    type(25);
    EXPECT_EQ(scene->typing.points, 25);
    EXPECT_EQ(scene->typing.earned, 25);
    EXPECT_DOUBLE_EQ(scene->typing.kps, 30);
    EXPECT_EQ(scene->memory->data.keysToday, 25);
    EXPECT_EQ(Defaults::shared().integer("points"), 25);
    EXPECT_TRUE(scene->typing.scoreLabel->text.startsWith("25 pts  |  Lv 1"));
}

TEST_F(Typing, PointsAreWrittenAtMostOnceASecondAndAllAtQuit) {
    // What a restart would read: the settings file itself.
    auto pointsOnDisk = [] {
        QFile file(Defaults::shared().path());
        if (!file.open(QIODevice::ReadOnly)) return qint64(-1);
        return QJsonDocument::fromJson(file.readAll()).object().value("points").toInteger(-1);
    };
    type(10);
    EXPECT_EQ(pointsOnDisk(), 10);
    type(5);
    type(5);
    type(5);
    EXPECT_EQ(pointsOnDisk(), 10) << "three more ticks within the second write nothing";
    type(5); // 1.0 s after the first write: still within it
    EXPECT_EQ(pointsOnDisk(), 10);
    type(0); // 1.25 s
    EXPECT_EQ(pointsOnDisk(), 30);
    EXPECT_EQ(scene->typing.points, 30);

    // Keys typed after the last tick, then a quit: all of them are kept.
    type(3);
    input->setKeyCount(input->keyCount() + 4);
    scene->savePoints();
    EXPECT_EQ(scene->typing.points, 37);
    EXPECT_EQ(pointsOnDisk(), 37);
    EXPECT_EQ(Defaults::shared().integer("earned"), 37);
}

TEST_F(Typing, CountersWrapAndJumpsAreIgnored) {
    input->setKeyCount(0xFFFFFFF0u);
    scene->tickTyping(0.25); // a jump of 500 or more is ignored
    EXPECT_EQ(scene->typing.points, 0);
    input->setKeyCount(0x0000000Au);
    scene->now += 0.25;
    scene->tickTyping(0.25);
    EXPECT_EQ(scene->typing.points, 26);
}

TEST_F(Typing, LevelAndMilestoneLines) {
    struct Case {
        qint64 from, to;
        QString line;
    };
    const Case cases[] = {{399, 401, "Level 2. Not bad."},
                          {990, 1010, "1000 points earned. Nice."},
                          {3990, 4010, "Level 5. Not bad."},
                          {1010, 1020, ""}};
    for (const auto& c : cases) {
        scene->typing.earned = c.from;
        scene->me->bubble.reset();
        scene->mode = ZibScene::Mode::idle;
        type(c.to - c.from);
        EXPECT_EQ(bubbleText(), c.line) << c.from;
        if (!c.line.isEmpty()) {
            EXPECT_EQ(scene->mode, ZibScene::Mode::air) << "a back flip";
        }
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(ZibScene::level(399), 1);
    EXPECT_EQ(ZibScene::level(400), 2);
    EXPECT_EQ(ZibScene::level(2400), 4);
}

TEST_F(Typing, WordsPerMinuteDuringABurst) {
    for (int i = 0; i < 24; ++i)
        type(i < 4 ? 3 : 2, 0.25); // 52 keys in 6 s
    ASSERT_TRUE(scene->typing.wpmNow);
    EXPECT_EQ(*scene->typing.wpmNow, 104);
    for (int i = 0; i < 16; ++i)
        type(i % 2 ? 2 : 3, 0.25); // 40 keys in the next 4 s
    // Ten seconds in, the last 10 s count: all 92 keys, 92 / 5 x 6 = 110.4 words a minute.
    ASSERT_TRUE(scene->typing.wpmNow);
    EXPECT_EQ(*scene->typing.wpmNow, 110);
    EXPECT_TRUE(scene->typing.scoreLabel->text.endsWith("  |  110 wpm"));
}

TEST_F(Typing, FromTenSecondsOnFortyKeysAreNeeded) {
    struct Case {
        int keys;             // in 39 ticks of 0.25 s, then a 40th: the burst is 10 s old
        qint64 before, after; // words a minute shown after the 39th and after the 40th tick
    };
    // 74 keys in 9.75 s are 91 wpm; with the 40th tick 75 keys in the last 10 s are 90. 39 keys in
    // 9.75 s are 48 wpm, and 39 in the last 10 s are too few to count: it stays.
    for (const Case c : {Case{75, 91, 90}, Case{39, 48, 48}}) {
        SCOPED_TRACE(c.keys);
        type(0, 3); // a silence: the next keys start a new burst
        ASSERT_FALSE(scene->typing.burstStart);
        int left = c.keys;
        for (int i = 0; i < 40; ++i) {
            const int keys = c.keys == 75 ? (i < 35 ? 2 : 1) : (i < 39 ? 1 : 0);
            left -= keys;
            type(keys);
            if (i == 38) {
                ASSERT_TRUE(scene->typing.wpmNow);
                EXPECT_EQ(*scene->typing.wpmNow, c.before);
            }
        }
        EXPECT_EQ(left, 0);
        ASSERT_TRUE(scene->typing.wpmNow);
        EXPECT_EQ(*scene->typing.wpmNow, c.after);
    }
}

TEST_F(Typing, BurstRecordsAndStickers) {
    scene->memory->data.bestWPM = 81.2;
    for (int i = 0; i < 40; ++i)
        type(i < 28 ? 2 : 1, 0.25); // 68 keys in 10 s: 81.6 wpm
    EXPECT_DOUBLE_EQ(scene->typing.burstBest, 81.6);
    scene->now += 3;
    scene->tickTyping(0.25); // the silence ends the burst
    EXPECT_FALSE(scene->typing.burstStart);
    auto& stickers = Achievements::shared();
    EXPECT_TRUE(stickers.earned().contains("wpm60"));
    EXPECT_TRUE(stickers.earned().contains("wpm80"));
    EXPECT_FALSE(stickers.earned().contains("wpm100"));
    EXPECT_DOUBLE_EQ(*scene->memory->data.bestWPM, 81.2); // 81.6 does not beat it by more than 0.5
    EXPECT_DOUBLE_EQ(*scene->memory->data.bestWPMToday, 81.6);
}

TEST_F(Typing, NapsAfterThreeMinutesAndTypingWakesHim) {
    scene->now += 181;
    scene->tickTyping(0.25);
    EXPECT_EQ(scene->mode, ZibScene::Mode::sleep);
    EXPECT_EQ(bubbleText(), "I'm going to have a nap.");
    scene->now += 5;
    scene->tickTyping(0.25);
    type(5);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    EXPECT_TRUE(Lines::woken.contains(bubbleText()));
}

TEST_F(Typing, DistanceText) {
    EXPECT_EQ(ZibScene::distance(std::nullopt), "0 m");
    EXPECT_EQ(ZibScene::distance(12.34), "12.3 m");
    EXPECT_EQ(ZibScene::distance(1500), "1.50 km");
}

TEST_F(Typing, PointerTravelCountsOnlySensibleSteps) {
    scene->typing.metresPerPoint = 0.001;
    scene->typing.lastPointer = QPointF(0, 0);
    scene->cursor = QPointF(3000, 0); // a jump: ignored
    scene->trackMouse();
    EXPECT_FALSE(scene->memory->data.mouseMetresToday);
    scene->cursor = QPointF(3000, 400);
    scene->trackMouse();
    EXPECT_DOUBLE_EQ(*scene->memory->data.mouseMetresToday, 0.4);
    // After a restart at 350 m today the next remark waits for 400 m.
    scene->memory->data.mouseMetresToday = 350;
    scene->typing.lastMouseMilestone = 0;
    scene->trackMouse();
    EXPECT_EQ(scene->typing.lastMouseMilestone, 3);
}

TEST(TypingLevel, ANegativeCountIsTheFirstLevel) {
    // Below zero the formula's root is NaN; turning that into an int is undefined.
    for (const qint64 earned : {qint64(-1), qint64(-50), std::numeric_limits<qint64>::min()})
        EXPECT_EQ(ZibScene::level(earned), 1) << earned;
}
