#pragma once

#include "desk/Desktop.h"
#include "kit/Scene.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Sound.h"
#include "world/ThingWorld.h"
#include "world/World.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

// A bare scene over one 1920 x 1080 display with its floor at 50, a things store on it, a private
// settings file, and every event and sound the store gives recorded.
class ThingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = Defaults::shared().path();
        Defaults::redirect(dir.path() + QStringLiteral("/defaults.json"));
        Random::shared().seed(5);
        soundsWere = Sound::shared().enabled;
        Sound::shared().enabled = false;
        Sound::onPlay = [this](const QString& name) { sounds << name; };
        world.setScreens({{QRectF(0, 0, 1920, 1080), 50}});
        things.onEvent = [this](const ThingEvent& e) { events.push_back(e); };
    }
    void TearDown() override {
        Sound::onPlay = nullptr;
        Sound::shared().enabled = soundsWere;
        desk::Desktop::install(nullptr);
        Defaults::redirect(previous);
    }

    // Event kinds in the order reported.
    std::vector<ThingEvent::Kind> kinds() const {
        std::vector<ThingEvent::Kind> out;
        for (const auto& e : events)
            out.push_back(e.kind);
        return out;
    }
    int count(ThingEvent::Kind kind) const {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind;
        return n;
    }
    // A resting thing on the floor at x.
    Thing::Ptr rest(const QString& key, double x, double y = 50) {
        auto t = things.spawn(key, {x, y});
        t->resting = true;
        return t;
    }
    // Steps `seconds` of frames 1/60 s apart, advancing `now`.
    void run(double seconds) {
        const int frames = int(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i) {
            now += 1.0 / 60;
            things.step(1.0 / 60, now);
        }
    }

    QTemporaryDir dir;
    QString previous;
    bool soundsWere = true;
    kit::Scene::Ptr scene = kit::Scene::make({1920, 1080});
    World world;
    ThingWorld things{*scene, world};
    std::vector<ThingEvent> events;
    QStringList sounds;
    double now = 100;
};
