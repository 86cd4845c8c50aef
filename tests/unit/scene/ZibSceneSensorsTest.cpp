#include "SceneFixture.h"

#include "services/Sensors.h"

namespace {

// Notes the scene time of every battery reading.
class TimedPower : public PowerSource {
public:
    TimedPower(const ZibScene*& scene, std::vector<double>& times)
        : scene_(scene)
        , times_(times) {}
    std::optional<BatteryReading> battery{{60, true}};
    void read(Done done) override {
        times_.push_back(scene_->now);
        done(battery);
    }

private:
    const ZibScene*& scene_;
    std::vector<double>& times_;
};

class SceneSensors : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        make();
        watched = scene.get();
        auto power = std::make_unique<TimedPower>(watched, reads);
        auto sound = std::make_unique<PretendSoundOutput>();
        this->power = power.get();
        this->sound = sound.get();
        Sensors::Facilities f;
        f.power = std::move(power);
        f.sound = std::move(sound);
        // Wall clock in step with scene time, on a quiet afternoon.
        f.clock = [this] {
            return QDateTime(QDate(2026, 3, 4), QTime(15, 0)).addMSecs(qint64(watched->now * 1000));
        };
        scene->sensors = std::make_unique<Sensors>(std::move(f));
        scene->start();
    }
    const ZibScene* watched = nullptr;
    std::vector<double> reads;
    TimedPower* power = nullptr;
    PretendSoundOutput* sound = nullptr;
};

TEST_F(SceneSensors, PolledFiveSecondsInThenEveryTen) {
    run(25.5);
    ASSERT_EQ(reads.size(), 3u);
    // Each poll comes with the first frame at or after its time, so within a frame or so.
    for (size_t i = 0; i < reads.size(); ++i)
        EXPECT_NEAR(reads[i], 5 + 10.0 * double(i), 0.1) << i;
}

TEST_F(SceneSensors, EventsAreSpokenAtOnceAndMusicSetsHimDancing) {
    ASSERT_TRUE(settle());
    run(6); // the first poll records the charger
    scene->me->bubble.reset();
    scene->speech.lastSay = scene->now; // a line just said: only a forced remark shows now
    power->battery = BatteryReading{60, false};
    run(10);
    EXPECT_EQ(bubbleText(), "Hey, I was using that.");

    scene->mode = ZibScene::Mode::idle;
    scene->timer = 100;
    sound->sink = SinkReading{"Speakers", true};
    run(10); // first heard playing
    EXPECT_NE(scene->mode, ZibScene::Mode::dance);
    scene->timer = 100;
    run(10); // playing for 10 s now
    EXPECT_TRUE(scene->sensors->audioPlaying);
    EXPECT_EQ(scene->mode, ZibScene::Mode::dance);
}

} // namespace
