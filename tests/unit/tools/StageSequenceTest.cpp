#include "tools/StageSequence.h"

#include "services/Settings.h"
#include "unit/scene/SceneFixture.h"

#include <QRegularExpression>

namespace {

class StageSequenceTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        Stage::hole.reset();
        Stage::write = [this](const QString& line) {
            lines << line;
            at.push_back(scene->now);
        };
    }
    void TearDown() override {
        Stage::write = nullptr;
        Stage::hole.reset();
        qunsetenv("PEMMET_STAGE");
        SceneFixture::TearDown();
    }
    QStringList lines;
    std::vector<double> at; // scene time of each line
};

} // namespace

TEST_F(StageSequenceTest, FiveNumbersPlaceHimDropThePianoKnockAndSpeakInOrder) {
    qputenv("PEMMET_STAGE", "300,900,220,6,14");
    std::vector<VisitMessage> knocks;
    bool mutedDuringKnock = false;
    const double start = scene->now;
    Stage::begin(*scene, [&](const VisitMessage& record, const VisitLink::Ptr& link) {
        knocks.push_back(record);
        mutedDuringKnock = scene->speech.muted;
        EXPECT_TRUE(link && !link->closed());
    });
    EXPECT_FALSE(scene->brain->enabled);
    EXPECT_FALSE(Settings::brain.value(Defaults::shared()));

    run(6.1);
    ASSERT_EQ(lines.size(), 2);
    bool piano = false;
    for (const auto& t : scene->things->all)
        piano = piano || t->kind.key == "piano";
    EXPECT_TRUE(piano);
    EXPECT_EQ(scene->typing.points, 5000 - 200); // topped up, then the drop paid
    run(10);
    ASSERT_EQ(lines.size(), 4);
    const QStringList names = {"placed", "piano", "hole", "line"};
    const std::vector<double> when = {2.5, 6, 14, 15.1};
    const QRegularExpression form(R"(^STAGE (\w+) (\d+\.\d{3})\n$)");
    for (int i = 0; i < 4; ++i) {
        const auto match = form.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(match.captured(1), names[i]);
        EXPECT_NEAR(match.captured(2).toDouble(), QDateTime::currentMSecsSinceEpoch() / 1000.0, 60);
        EXPECT_NEAR(at[i] - start, when[i], 1.0 / 30 + 1e-6) << names[i].toStdString();
    }

    EXPECT_NEAR(scene->me->pos.x(), 300, 1);
    ASSERT_TRUE(scene->extras.staySpot);
    EXPECT_NEAR(scene->extras.staySpot->x(), 300, 1e-9);

    ASSERT_EQ(knocks.size(), 1u);
    const VisitMessage& k = knocks[0];
    EXPECT_EQ(k.kind, "knock");
    EXPECT_EQ(k.id, "");
    EXPECT_EQ(k.owner, "The Developer");
    EXPECT_EQ(k.pet, "Nebula");
    EXPECT_EQ(k.colour, 0xA78BFA);
    EXPECT_EQ(k.hat, "crown");
    EXPECT_EQ(k.entrance, "blackhole");
    EXPECT_EQ(k.dev, true);
    EXPECT_FALSE(k.note || k.gift || k.mischief || k.preset);
    EXPECT_TRUE(mutedDuringKnock);
    EXPECT_FALSE(scene->speech.muted);
    EXPECT_EQ(Stage::hole, QPointF(900, 220));
    EXPECT_EQ(bubbleText(), "Oh? What's this?");
}

TEST_F(StageSequenceTest, PointsAboveFiveThousandAreNotRaised) {
    scene->typing.points = 7000;
    qputenv("PEMMET_STAGE", "300,900,220,3,30");
    Stage::begin(*scene, {});
    run(3.2);
    EXPECT_EQ(scene->typing.points, 6800); // the drop's 200 paid as usual
}

TEST_F(StageSequenceTest, MalformedValuesWarnOnceAndChangeNothing) {
    struct Case {
        const char* value;
        bool accepted;
    };
    for (const Case& c :
         {Case{"300,,900,220,6,14", true}, Case{"300,900,220,6", false}, Case{"300,900,220,6,14,1", false},
          Case{"300, 900,220,6,14", false}, Case{"a,b,c,d,e", false}, Case{"", false}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Stage::parse(c.value).has_value(), c.accepted);
    }
    const auto five = Stage::parse("300,,900,220,6,14");
    ASSERT_TRUE(five);
    EXPECT_EQ(five->doorX, 900);
    EXPECT_EQ(five->knockAt, 14);

    qputenv("PEMMET_STAGE", "300,900,220,6");
    Stage::begin(*scene, {});
    EXPECT_EQ(lines, QStringList({"PEMMET_STAGE needs five numbers\n"}));
    EXPECT_FALSE(Settings::brain.stored(Defaults::shared()));

    lines.clear();
    qunsetenv("PEMMET_STAGE");
    Stage::begin(*scene, {});
    EXPECT_TRUE(lines.isEmpty());
    run(3);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(scene->extras.staySpot);
    EXPECT_NE(scene->me->pos.x(), 300);
}
