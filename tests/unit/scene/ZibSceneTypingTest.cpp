#include "BazPeer.h"
#include "SceneFixture.h"

#include "kit/LabelNode.h"
#include "kit/ShapeNode.h"
#include "kit/SpriteNode.h"
#include "scene/Lines.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Settings.h"
#include "services/Sound.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <set>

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
        Sound::onPlay = [this](const QString& name) { sounds << name; };
    }
    void TearDown() override {
        Sound::onPlay = nullptr;
        SceneFixture::TearDown();
    }
    // One typing tick of exactly `seconds` in which `keys` keys were pressed.
    void type(qint64 keys, double seconds = 0.25) {
        input->setKeyCount(input->keyCount() + quint32(keys));
        scene->now += seconds;
        scene->tickTyping(seconds);
    }
    // The words floating up from him with this text.
    std::vector<kit::LabelNode::Ptr> labels(const QString& text) const {
        return find<kit::LabelNode>([&](const kit::LabelNode& l) { return l.text == text; });
    }
    QStringList sounds;
};

} // namespace

TEST_F(Typing, KeysArePointsAndTheFirstTickGivesNone) {
    EXPECT_EQ(scene->typing.points, 0);
    type(25);
    EXPECT_EQ(scene->typing.points, 25);
    EXPECT_EQ(scene->typing.earned, 25);
    EXPECT_DOUBLE_EQ(scene->typing.kps, 30);
    EXPECT_EQ(scene->memory->data.keysToday, 25);
    type(0);
    EXPECT_DOUBLE_EQ(scene->typing.kps, 21) << "without keys the rate decays by 0.7 a tick";
    EXPECT_EQ(Defaults::shared().integer("points"), 25);
    EXPECT_EQ(scene->typing.scoreLabel->text, "25 pts  |  Lv 1");
    // The points float up from him in gold, except while he is away visiting.
    const auto plus = labels("+25");
    ASSERT_EQ(plus.size(), 1u);
    EXPECT_EQ(plus[0]->fontColour, QColor::fromRgbF(1, 0.9, 0.3));
    scene->mode = ZibScene::Mode::away;
    type(7);
    EXPECT_EQ(scene->typing.points, 32);
    EXPECT_TRUE(labels("+7").empty());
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
    type(499);
    EXPECT_EQ(scene->typing.points, 525);
    type(500);
    EXPECT_EQ(scene->typing.points, 525) << "500 keys in a quarter second are a jump";
}

TEST_F(Typing, LevelAndMilestoneLines) {
    struct Case {
        qint64 from, to;
        QString line;
    };
    const Case cases[] = {{399, 401, "Level 2. Not bad."},
                          {990, 1010, "1000 points earned. Nice."},
                          {3990, 4010, "Level 5. Not bad."},
                          {1499, 1500, "1500 points earned. Nice."},
                          {1000, 1001, ""},
                          {1010, 1020, ""}};
    for (const auto& c : cases) {
        scene->typing.earned = c.from;
        scene->me->bubble.reset();
        scene->mode = ZibScene::Mode::idle;
        type(c.to - c.from);
        EXPECT_EQ(bubbleText(), c.line) << c.from;
        if (!c.line.isEmpty()) {
            // A back flip: one whole turn backward in the 7/9 s a hop of 700 lasts.
            EXPECT_EQ(scene->mode, ZibScene::Mode::air);
            EXPECT_EQ(scene->me->vel, QPointF(0, 700));
            EXPECT_NEAR(scene->me->spin, -2 * std::numbers::pi * scene->me->rig->facing / (7.0 / 9.0), 1e-9);
            EXPECT_EQ(sounds.count("jump"), 1);
        } else {
            EXPECT_EQ(sounds.count("jump"), 0);
        }
        sounds.clear();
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
    EXPECT_EQ(scene->typing.scoreLabel->text, "92 pts  |  Lv 1  |  110 wpm");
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
    EXPECT_DOUBLE_EQ(scene->timer, 1.5);
    EXPECT_TRUE(Lines::woken.contains(bubbleText()));
}

TEST_F(Typing, TheNapWaitsForMoreThanThreeMinutesOfQuiet) {
    for (const auto& [silence, naps] : {std::pair{180.0, false}, std::pair{180.5, true}}) {
        SCOPED_TRACE(silence);
        ASSERT_TRUE(settle());
        scene->mode = ZibScene::Mode::idle;
        scene->typing.napAnnounced = false;
        scene->now += 0.25;
        scene->typing.lastTyped = scene->now - silence;
        scene->tickTyping(0.25);
        EXPECT_EQ(scene->typing.napAnnounced, naps);
        EXPECT_EQ(scene->mode == ZibScene::Mode::sleep, naps);
    }
}

TEST_F(Typing, SpeedStickersAtTheirSpeedsAndARecordNeedsHalfAWordMore) {
    struct Case {
        double best, old; // this burst's best and the stored best, words a minute
        QStringList stickers;
        double kept; // the stored best afterwards
    };
    for (const Case& c :
         {Case{59.9, 0, {}, 59.9}, Case{60, 0, {"wpm60"}, 60}, Case{80, 0, {"wpm60", "wpm80"}, 80},
          Case{100, 0, {"wpm60", "wpm80", "wpm100"}, 100}, Case{50.5, 50, {}, 50},
          Case{50.53, 50, {}, 50.53}}) {
        SCOPED_TRACE(c.best);
        Defaults::shared().remove(Settings::stickers.name());
        Achievements::reloadShared();
        scene->memory->data.bestWPM = c.old;
        scene->typing.burstBest = c.best;
        scene->typing.burstStart = scene->now - 20;
        scene->typing.lastKeyAt = scene->now - 3; // the next tick finds the quiet that ends the burst
        type(0);
        ASSERT_FALSE(scene->typing.burstStart);
        for (const char* id : {"wpm60", "wpm80", "wpm100"})
            EXPECT_EQ(Achievements::shared().earned().contains(id), c.stickers.contains(id)) << id;
        EXPECT_DOUBLE_EQ(*scene->memory->data.bestWPM, c.kept);
    }
}

TEST_F(Typing, NoNapInTheMiddleOfAChatWithBaz) {
    BazPeer::state(scene->baz()).convo = {{1, "Alright?"}, {0, "Go away."}};
    scene->now += 181;
    scene->tickTyping(0.25);
    EXPECT_EQ(scene->mode, ZibScene::Mode::idle);
    EXPECT_FALSE(scene->typing.napAnnounced);
    BazPeer::state(scene->baz()).convo.clear();
    scene->now += 0.25;
    scene->tickTyping(0.25);
    EXPECT_EQ(scene->mode, ZibScene::Mode::sleep);
    EXPECT_EQ(bubbleText(), "I'm going to have a nap.");
}

TEST_F(Typing, ClicksCountUpTo199ATick) {
    using B = desk::InputCounters::Button;
    const auto clicks = [this](quint32 left, quint32 right) {
        input->setClickCount(B::left, input->clickCount(B::left) + left);
        input->setClickCount(B::right, input->clickCount(B::right) + right);
        type(0);
        return scene->memory->data.clicksToday.value_or(0);
    };
    scene->memory->data.clicksToday.reset();
    const qint64 before = 0;
    EXPECT_EQ(clicks(100, 99), before + 199);
    EXPECT_EQ(clicks(150, 50), before + 199) << "200 in a tick is a jump, not clicks";
    EXPECT_EQ(clicks(1, 0), before + 200) << "counting goes on from the new value";
}

TEST_F(Typing, FastTypingCheersOnceAMinuteAndHopsHim) {
    struct Case {
        qint64 keys;        // in one quarter-second tick, from a standstill
        double lastHypeAgo; // seconds
        bool cheers;
    };
    // Keys a second are smoothed: 0.3 x keys / 0.25 s, so 5 keys give 6 and 6 keys 7.2.
    for (const Case c :
         {Case{5, 1000, false}, Case{6, 1000, true}, Case{6, 60, false}, Case{6, 60.5, true}}) {
        SCOPED_TRACE(testing::Message() << c.keys << " keys, last cheer " << c.lastHypeAgo << " s ago");
        ASSERT_TRUE(settle());
        scene->mode = ZibScene::Mode::idle;
        scene->typing.kps = 0;
        scene->typing.pollAccum = 0;
        scene->typing.lastHype = scene->now + 0.25 - c.lastHypeAgo;
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        remarks.clear();
        type(c.keys);
        EXPECT_EQ(scene->mode == ZibScene::Mode::air, c.cheers);
        if (!c.cheers) continue;
        EXPECT_EQ(scene->me->vel, QPointF(0, 420));
        EXPECT_EQ(scene->me->spin, 0);
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_EQ(remarks[0].situation, "They are typing really fast and your points are going up.");
        EXPECT_TRUE(Lines::fast.contains(remarks[0].fallback));
        EXPECT_EQ(scene->typing.lastHype, scene->now);
    }
    EXPECT_EQ(Lines::fast, (QStringList{"Go on.", "Look at you go.", "Points. Lovely.", "Keep that up."}));
}

TEST_F(Typing, SilenceIsRemarkedAfterAMinuteAtMostEveryTwo) {
    struct Case {
        double silence, lastNagAgo;
        ZibScene::Mode mode;
        bool nags;
    };
    using M = ZibScene::Mode;
    const Case cases[] = {{60, 1000, M::idle, false},   {60.5, 1000, M::idle, true},
                          {60.5, 120, M::idle, false},  {60.5, 120.5, M::idle, true},
                          {60.5, 1000, M::walk, true},  {60.5, 1000, M::hobby, false},
                          {60.5, 1000, M::sleep, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.silence << " s quiet, nagged " << c.lastNagAgo << " s ago");
        scene->mode = c.mode;
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        remarks.clear();
        scene->now += 0.25;
        scene->typing.lastTyped = scene->now - c.silence;
        scene->typing.lastNag = scene->now - c.lastNagAgo;
        scene->tickTyping(0.25);
        ASSERT_EQ(remarks.size(), c.nags ? 1u : 0u);
        if (!c.nags) continue;
        EXPECT_EQ(remarks[0].situation, "They have stopped typing for a while. You have noticed.");
        EXPECT_TRUE(Lines::idle.contains(remarks[0].fallback));
        EXPECT_EQ(scene->typing.lastNag, scene->now);
    }
    EXPECT_EQ(Lines::idle,
              (QStringList{"You've gone quiet.", "Still there?", "No typing, no points.", "I'm bored."}));
    EXPECT_EQ(Lines::woken, (QStringList{"What. I'm up.", "I was asleep."}));
}

TEST_F(Typing, ANewRecordIsCelebratedAndRemarkedAtMostEveryFiveMinutes) {
    // A 10-s burst of `keys` keys, then the silence that ends it.
    const auto burst = [this](int keys) {
        for (int i = 0; i < 40; ++i)
            type(keys / 40 + (i < keys % 40 ? 1 : 0));
        type(0, 2.5);
    };
    scene->memory->data.bestWPM = 70;
    scene->me->bubble.reset();
    burst(68); // 81.6 wpm
    EXPECT_DOUBLE_EQ(*scene->memory->data.bestWPM, 81.6);
    ASSERT_FALSE(remarks.empty());
    EXPECT_EQ(remarks.back().situation,
              "They just set a new personal typing record: 82 words per minute. Their old best was 70.");
    EXPECT_EQ(remarks.back().fallback, "82 words a minute. That's a new record.");
    EXPECT_TRUE(sounds.contains("record"));
    const double said = scene->typing.lastRecordRemark;
    EXPECT_EQ(said, scene->now);

    // Beaten again within five minutes: kept, without a word.
    remarks.clear();
    scene->now = said + 299 - 12.5; // the next burst ends 299 s after the remark
    burst(75);
    EXPECT_DOUBLE_EQ(*scene->memory->data.bestWPM, 90);
    EXPECT_TRUE(remarks.empty());
    scene->typing.lastRecordRemark = scene->now + 12.5 - 300.5; // the next ends 300.5 s after one
    burst(80);
    EXPECT_DOUBLE_EQ(*scene->memory->data.bestWPM, 96);
    ASSERT_EQ(remarks.size(), 1u);
    EXPECT_EQ(remarks[0].fallback, "96 words a minute. That's a new record.");

    // The very first best is kept quietly.
    scene->memory->data.bestWPM.reset();
    remarks.clear();
    sounds.clear();
    scene->now += 400;
    burst(60);
    EXPECT_DOUBLE_EQ(*scene->memory->data.bestWPM, 72);
    EXPECT_TRUE(remarks.empty());
    EXPECT_FALSE(sounds.contains("record"));
}

TEST_F(Typing, TenThousandKeysInADayEarnTheSticker) {
    scene->memory->data.keysToday = 9990;
    type(9);
    EXPECT_FALSE(Achievements::shared().earned().contains("keys10k")) << "9999 are not enough";
    type(1);
    EXPECT_TRUE(Achievements::shared().earned().contains("keys10k"));
}

TEST_F(Typing, APointIsTheDisplaysWidthOverItsPointsOrAFallback) {
    struct Case {
        double millimetres; // as the 1920-point display reports it
        double metresPerPoint;
    };
    for (const Case c :
         {Case{480, 0.48 / 1920}, Case{600, 0.6 / 1920}, Case{1, 0.001 / 1920}, Case{0, 0.00023}}) {
        SCOPED_TRACE(c.millimetres);
        desktop->setMainMillimetres(c.millimetres);
        scene->typing.metresPerPoint = 0;
        scene->trackMouse();
        EXPECT_DOUBLE_EQ(scene->typing.metresPerPoint, c.metresPerPoint);
    }
    // Without a display it waits for one.
    desktop->setScreens({});
    scene->typing.metresPerPoint = 0;
    scene->trackMouse();
    EXPECT_EQ(scene->typing.metresPerPoint, 0);
    desktop->setScreens({{"main", QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), 1050}});
    scene->trackMouse();
    EXPECT_DOUBLE_EQ(scene->typing.metresPerPoint, 0.00023);
}

TEST_F(Typing, PointerTravelBelow2500PointsAFrameCountsExceptDuringATheft) {
    scene->typing.metresPerPoint = 0.001;
    struct Case {
        double step; // points the pointer moved since the last frame
        ZibScene::Mode mode;
        double counted; // metres
    };
    using M = ZibScene::Mode;
    for (const Case c : {Case{2499, M::idle, 2.499}, Case{2500, M::idle, 0}, Case{10, M::steal, 0},
                         Case{10, M::walk, 0.01}, Case{0.5, M::idle, 0.0005}}) {
        SCOPED_TRACE(c.step);
        scene->mode = c.mode;
        scene->memory->data.mouseMetresToday = 0;
        scene->memory->data.mouseMetresEver.reset(); // none yet counts as none
        scene->typing.lastPointer = QPointF(0, 0);
        scene->cursor = QPointF(c.step, 0);
        scene->trackMouse();
        EXPECT_NEAR(scene->memory->data.mouseMetresToday.value_or(0), c.counted, 1e-9);
        EXPECT_NEAR(scene->memory->data.mouseMetresEver.value_or(0), c.counted, 1e-9);
        EXPECT_EQ(scene->typing.lastPointer, scene->cursor);
    }
    // A kilometre in all earns the red shoes' sticker.
    scene->mode = M::idle;
    scene->memory->data.mouseMetresEver = 999.5;
    scene->typing.lastPointer = QPointF(0, 0);
    scene->cursor = QPointF(400, 0); // 0.4 m
    scene->trackMouse();
    EXPECT_FALSE(Achievements::shared().earned().contains("mouse1k"));
    scene->cursor = QPointF(500, 0); // 0.1 m more
    scene->trackMouse();
    EXPECT_TRUE(Achievements::shared().earned().contains("mouse1k"));
}

TEST_F(Typing, PointerMilestonesEveryHundredMetresToday) {
    struct Case {
        double today;         // metres travelled today
        qint64 lastMilestone; // hundreds already announced
        QString said;         // the fallback, "" for none
    };
    for (const Case& c : {Case{99.9, 0, ""}, Case{100, 0, "100 metres on that mouse today."},
                          Case{150, 0, "100 metres on that mouse today."}, // a restart at 150 m
                          Case{350, 0, ""},                                // a restart at 350 m
                          Case{400, 3, "400 metres on that mouse today."}, Case{399, 3, ""},
                          Case{200, 1, "200 metres on that mouse today."}}) {
        SCOPED_TRACE(c.today);
        remarks.clear();
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
        scene->memory->data.mouseMetresToday = c.today;
        scene->typing.lastMouseMilestone = c.lastMilestone;
        scene->trackMouse();
        EXPECT_EQ(scene->typing.lastMouseMilestone, std::max<qint64>(c.lastMilestone, qint64(c.today / 100)));
        if (c.said.isEmpty()) {
            EXPECT_TRUE(remarks.empty());
            continue;
        }
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_EQ(remarks[0].fallback, c.said);
        EXPECT_EQ(remarks[0].situation, "Their mouse pointer has now travelled " + c.said.section(' ', 0, 0) +
                                            " metres across the screen today.");
    }
}

TEST_F(Typing, DistanceText) {
    EXPECT_EQ(ZibScene::distance(std::nullopt), "0 m");
    EXPECT_EQ(ZibScene::distance(12.34), "12.3 m");
    EXPECT_EQ(ZibScene::distance(1500), "1.50 km");
    // Kilometres from 1000 m on.
    EXPECT_EQ(ZibScene::distance(999.94), "999.9 m");
    EXPECT_EQ(ZibScene::distance(1000), "1.00 km");
    EXPECT_EQ(ZibScene::distance(250000), "250.00 km");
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

TEST_F(Typing, TheFrontApplicationIsLookedAtEveryThreeSeconds) {
    desktop->setFrontApplication(desk::FrontApp{5, "Frobnicator", 999, "untitled"});
    scene->typing.contextAccum = 0;
    const auto seconds = [this] { return scene->memory->data.appSeconds.value("Frobnicator"); };
    for (int i = 0; i < 11; ++i)
        type(0);
    EXPECT_EQ(seconds(), 0) << "2.75 s";
    type(0);
    EXPECT_EQ(seconds(), 3);
    for (int i = 0; i < 11; ++i)
        type(0);
    EXPECT_EQ(seconds(), 3);
    type(0);
    EXPECT_EQ(seconds(), 6);
}

TEST_F(Typing, AtQuitFewerThan500KeysSinceTheLastTickCount) {
    for (const auto& [keys, counted] : {std::pair{1, 1}, std::pair{499, 499}, std::pair{500, 0}}) {
        SCOPED_TRACE(keys);
        const qint64 before = scene->typing.points;
        type(0);
        input->setKeyCount(input->keyCount() + quint32(keys));
        scene->savePoints();
        EXPECT_EQ(scene->typing.points, before + counted);
        EXPECT_EQ(scene->typing.earned, before + counted);
        EXPECT_EQ(Defaults::shared().integer("points"), before + counted);
    }
}

TEST_F(Typing, TheShownSpeedStartsAtFourSecondsAndIsCappedAt220) {
    struct Case {
        int ticks, keysPerTick;      // quarter-second ticks from the burst's start
        std::optional<qint64> shown; // words a minute
    };
    // keys / 5 / (seconds / 60): 45 keys in 3.75 s would be 144; 48 in 4 s are 144; 320 in 4 s are 960.
    for (const Case c : {Case{15, 3, {}}, Case{16, 3, 144}, Case{16, 20, 220}, Case{16, 4, 192}}) {
        SCOPED_TRACE(testing::Message() << c.ticks << " ticks of " << c.keysPerTick);
        type(0, 3); // a silence: the next keys start a new burst
        ASSERT_FALSE(scene->typing.wpmNow);
        scene->memory->data.wordKeys.reset();
        scene->memory->data.typingSeconds.reset();
        for (int i = 0; i < c.ticks; ++i)
            type(c.keysPerTick);
        EXPECT_EQ(scene->typing.wpmNow, c.shown);
        EXPECT_EQ(scene->memory->data.wordKeys, c.ticks * c.keysPerTick);
        EXPECT_DOUBLE_EQ(scene->memory->data.typingSeconds.value_or(-1), c.ticks * 0.25);
        EXPECT_EQ(scene->typing.burstBest, 0) << "the short window sets no best";
    }
}

TEST_F(Typing, FromTenSecondsTheWindowNeedsFortyKeysAndAtMost220WordsAMinute) {
    struct Case {
        int early, last;      // keys in the first 39 ticks, then in the 40th (10 s into the burst)
        qint64 before, after; // words a minute shown after the 39th and after the 40th tick
    };
    // Before: early / 5 / (9.75 / 60). After: all keys / 5 x 6, when 40 ... 183 keys (219.6 wpm).
    const Case cases[] = {{35, 4, 43, 43}, {36, 4, 44, 48}, {160, 23, 197, 220}, {160, 24, 197, 197}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.early + c.last);
        type(0, 3);
        ASSERT_FALSE(scene->typing.burstStart);
        for (int i = 0; i < 39; ++i)
            type(c.early / 39 + (i < c.early % 39 ? 1 : 0));
        ASSERT_TRUE(scene->typing.wpmNow);
        EXPECT_EQ(*scene->typing.wpmNow, c.before);
        type(c.last);
        ASSERT_TRUE(scene->typing.wpmNow);
        EXPECT_EQ(*scene->typing.wpmNow, c.after);
        EXPECT_DOUBLE_EQ(scene->typing.burstBest, c.after == c.before ? 0 : (c.early + c.last) / 5.0 * 6);
    }
}

TEST_F(Typing, KeysOlderThanTenSecondsLeaveTheWindow) {
    // 16 ticks of 5 keys, then 1 key a tick: 14 s in, the last 10 s hold the 16th tick's 5 keys and 40
    // single ones (54 wpm); a quarter second later the 16th tick is older than 10 s (41 keys, 49 wpm).
    for (int i = 0; i < 56; ++i)
        type(i < 16 ? 5 : 1);
    ASSERT_TRUE(scene->typing.wpmNow);
    EXPECT_EQ(*scene->typing.wpmNow, 54);
    type(1);
    EXPECT_EQ(*scene->typing.wpmNow, 49);
}

TEST_F(Typing, TheScorePillBacksTheTextAndMovesWithHim) {
    type(25);
    const auto& label = scene->typing.scoreLabel;
    const auto pill = scene->typing.scorePill;
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->parent(), scene->me->rig.get());
    const double width = label->frame().width() + 14;
    EXPECT_GT(width, 14);
    EXPECT_EQ(pill->path, kit::ShapeNode::rect(QRectF(-width / 2, -8, width, 16), 8)->path);
    EXPECT_EQ(pill->fillColour, QColor::fromRgbF(0, 0, 0, 0.6));
    EXPECT_EQ(pill->strokeColour.alpha(), 0);
    EXPECT_EQ(pill->position, label->position);
    EXPECT_EQ(pill->zPosition, 5);
    // Remade on every change: one pill at a time.
    type(25);
    EXPECT_EQ(pill->parent(), nullptr);
    int pills = 0;
    for (const auto& child : scene->me->rig->children())
        pills += child == scene->typing.scorePill;
    EXPECT_EQ(pills, 1);
}

TEST_F(Typing, ResettingThePoints) {
    type(30);
    std::optional<qint64> told;
    scene->onPoints = [&](qint64 points) { told = points; };
    scene->me->rig->setScale(2);
    scene->me->bubble.reset();
    scene->speech.lastSay = scene->now; // said just now: the line comes all the same
    scene->resetPoints();
    EXPECT_EQ(scene->typing.points, 0);
    EXPECT_EQ(scene->typing.earned, 0);
    EXPECT_EQ(Defaults::shared().integer("points"), 0);
    EXPECT_EQ(Defaults::shared().integer("earned"), 0);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(scene->me->rig->xScale, 1);
    EXPECT_EQ(bubbleText(), "Zero? Really?");
    EXPECT_EQ(scene->typing.scoreLabel->text, "0 pts  |  Lv 1");
}

TEST_F(Typing, ConfettiFliesUpThenFallsAndFades) {
    // His squares: 6 x 6 at depth 30, coloured, without a texture.
    const auto squares = [this] {
        return find<kit::SpriteNode>([](const kit::SpriteNode& s) {
            return !s.texture && s.size == QSizeF(6, 6) && s.zPosition == 30;
        });
    };
    ASSERT_TRUE(squares().empty());
    const QPointF start(scene->me->pos.x(), scene->me->pos.y() + 40);
    scene->celebrate();
    const auto all = squares();
    ASSERT_EQ(all.size(), 30u);
    std::set<int> hues;
    double lowest = 1e9, highest = 0, widest = 0, turn = 0;
    for (const auto& s : all) {
        EXPECT_EQ(s->position, start);
        EXPECT_NEAR(s->colour.hsvSaturationF(), 0.8, 0.01);
        EXPECT_NEAR(s->colour.valueF(), 1, 0.01);
        hues.insert(s->colour.hsvHue() / 10);
        // Up 80 ... 200 and up to 80 to either side in 0.35 s, spinning meanwhile.
        s->advanceActions(0.35);
        const QPointF up = s->position - start;
        lowest = std::min(lowest, up.y()), highest = std::max(highest, up.y());
        widest = std::max(widest, std::abs(up.x()));
        EXPECT_EQ(s->alpha, 1);
        // Then 260 down in 0.7 s, the same distance sideways again, fading out.
        s->advanceActions(0.69);
        const QPointF down = s->position - start - up;
        EXPECT_GT(down.y(), -260);
        EXPECT_LT(down.y(), -240);
        if (std::abs(up.x()) > 5) {
            // Both fall by the same eased share of (dx, -260).
            EXPECT_NEAR(down.y(), -260 * down.x() / up.x(), 1e-6);
        }
        EXPECT_NEAR(s->alpha, 0.01 / 0.7, 1e-6);
        turn = std::max(turn, std::abs(s->zRotation));
        EXPECT_LE(std::abs(s->zRotation), 8 * 1.04 / 1.05);
        s->advanceActions(0.02);
        EXPECT_EQ(s->parent(), nullptr) << "gone after 1.05 s";
    }
    EXPECT_GT(hues.size(), 10u) << "random hues";
    EXPECT_GE(lowest, 80);
    EXPECT_LT(lowest, 100);
    EXPECT_LE(highest, 200);
    EXPECT_GT(highest, 180);
    EXPECT_LE(widest, 80);
    EXPECT_GT(widest, 65);
    EXPECT_GT(turn, 6.5);
}

TEST_F(Typing, TheTypingStatistics) {
    struct Case {
        const char* what;
        std::function<void(MemoryData&)> arrange;
        std::optional<qint64> wpmNow;
        QStringList lines;
    };
    const Case cases[] = {
        {"nothing yet",
         [](MemoryData&) {},
         {},
         {"Typing now: -", "Best today: not set yet", "Best ever: not set yet",
          "Today: 0 keys, about 0 words", "Mouse today: 0 m, 0 clicks", "Mouse all time: 0 m"}},
        {"30 s of typing: no average yet",
         [](MemoryData& d) {
             d.keysToday = 1234, d.wordKeys = 1000, d.typingSeconds = 30, d.bestWPMToday = 71.6;
             d.bestWPM = 88.4, d.mouseMetresToday = 12.34, d.clicksToday = 56, d.mouseMetresEver = 2346;
         },
         64,
         {"Typing now: 64 wpm", "Best today: 72 wpm", "Best ever: 88 wpm",
          "Today: 1234 keys, about 200 words", "Mouse today: 12.3 m, 56 clicks", "Mouse all time: 2.35 km"}},
        {"30.5 s of typing",
         [](MemoryData& d) { d.keysToday = 1234, d.wordKeys = 1000, d.typingSeconds = 30.5; },
         {},
         {"Typing now: -", "Best today: not set yet", "Best ever: not set yet",
          "Today: 1234 keys, about 200 words, average 393 wpm", "Mouse today: 0 m, 0 clicks",
          "Mouse all time: 0 m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->memory->data = MemoryData{};
        c.arrange(scene->memory->data);
        scene->typing.wpmNow = c.wpmNow;
        EXPECT_EQ(scene->typingStats(), c.lines);
    }
}
