#pragma once

#include "desk/InputCounters.h"
#include "desk/PretendDesktop.h"
#include "gfx/SpriteBook.h"
#include "kit/LabelNode.h"
#include "kit/SpriteNode.h"
#include "scene/ZibScene.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Sound.h"

#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

// Random draws spread over lo ... hi: none outside, and some within `near` of either end.
inline void expectSpread(const std::vector<double>& draws, double lo, double hi, double near) {
    ASSERT_FALSE(draws.empty());
    const auto [least, most] = std::minmax_element(draws.begin(), draws.end());
    EXPECT_GE(*least, lo);
    EXPECT_LT(*least, lo + near);
    EXPECT_LE(*most, hi);
    EXPECT_GT(*most, hi - near);
}

// A scene on a pretend desktop: one 1920x1080 display whose bottom 30 points are a panel, unless a
// test arranges others before start().
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Random::shared().seed(11);
        previousDefaults = Defaults::shared().path();
        Defaults::redirect(settingsDir.path() + "/defaults.json"); // each test starts with no settings
        Achievements::reloadShared();                              // and no stickers
        previousData = qgetenv("PEMMET_DATA_DIR");
        qputenv("PEMMET_DATA_DIR", dataDir.path().toLocal8Bit()); // and with a memory of its own
        auto pretend = std::make_unique<desk::PretendDesktop>();
        desktop = pretend.get();
        desktop->setOwnPid(4242);
        desktop->setScreens({{"main", QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), 1050}});
        desktop->setPointer({-4000, -4000});
        desk::Desktop::install(std::move(pretend));
        auto pretendInput = std::make_unique<desk::PretendInputCounters>();
        input = pretendInput.get();
        desk::InputCounters::install(std::move(pretendInput));
        Sound::onPlay = [this](const QString& name) { sounds << name; };
    }
    void TearDown() override {
        Sound::onPlay = nullptr;
        scene.reset();
        desk::Desktop::install(nullptr);
        desk::InputCounters::install(nullptr);
        Defaults::redirect(previousDefaults);
        if (previousData.isEmpty())
            qunsetenv("PEMMET_DATA_DIR");
        else
            qputenv("PEMMET_DATA_DIR", previousData);
    }
    ZibScene& make(QSizeF size = {1920, 1080}) {
        scene = std::make_shared<ZibScene>(size);
        scene->brain->enabled = false; // lines are the fallbacks, at once
        scene->localClock = [this] { return calendar; };
        scene->speech.onRemark = [this](const QString& situation, const QString& fallback) {
            remarks.push_back({situation, fallback});
        };
        return *scene;
    }
    // Runs frames 1/30 s apart for `seconds` of wall time.
    void run(double seconds) {
        const int frames = int(std::lround(seconds * 30));
        for (int i = 0; i < frames; ++i) {
            clock += 1.0 / 30;
            scene->frame(clock);
        }
    }
    // Frames until he stands still on something, at most `limit` seconds.
    bool settle(double limit = 5) {
        for (int i = 0; i < limit * 30; ++i) {
            run(1.0 / 30);
            if (scene->mode == ZibScene::Mode::idle) return true;
        }
        return false;
    }
    // A started scene with him landed on the floor and nothing on screen.
    void startWithNothingAround() {
        make();
        scene->start();
        ASSERT_TRUE(settle());
        for (const auto& t : std::vector<Thing::Ptr>(scene->things->all))
            scene->things->remove(t, false);
    }
    // startWithNothingAround(), then quiet: the user has just typed and moved the mouse (no nap, no
    // night), he has no bubble and has said nothing lately, and no animal visitor is on its way.
    void startQuiet() {
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->typing.lastTyped = scene->now;
        scene->extras.lastMouseMove = scene->now;
        scene->extras.nextMagpie = scene->extras.nextCat = scene->extras.pigeonAt = 1e9;
        scene->me->bubble.reset();
        scene->speech.lastSay = -1000;
    }
    // The line in his speech bubble, or "" without one.
    QString bubbleText() const {
        if (!scene->me->bubble) return {};
        auto label = std::dynamic_pointer_cast<kit::LabelNode>(scene->me->bubble->children().back());
        return label ? label->text : QString();
    }
    // The nodes of type T anywhere in the scene now that `match` picks, in tree order.
    template <class T>
    std::vector<std::shared_ptr<T>> find(const std::function<bool(const T&)>& match) const {
        std::vector<std::shared_ptr<T>> out;
        std::function<void(const kit::Node&)> walk = [&](const kit::Node& node) {
            for (const auto& child : node.children()) {
                if (auto n = std::dynamic_pointer_cast<T>(child); n && match(*n)) out.push_back(n);
                walk(*child);
            }
        };
        walk(*scene);
        return out;
    }
    // The words with this text floating anywhere in the scene now.
    std::vector<kit::LabelNode::Ptr> floating(const QString& text) const {
        return find<kit::LabelNode>([&](const kit::LabelNode& l) { return l.text == text; });
    }
    // The sprites showing the picture of this name (uncoloured) anywhere in the scene now.
    std::vector<kit::SpriteNode::Ptr> sprites(const QString& name) const {
        const kit::TexturePtr texture = SpriteBook::shared().texture(name);
        return find<kit::SpriteNode>([&](const kit::SpriteNode& s) { return s.texture == texture; });
    }
    // Puts the pointer at a scene point (the pretend desktop counts y down from the top).
    void pointAt(QPointF p) { desktop->setPointer({p.x(), 1080 - p.y()}); }
    desk::WindowInfo window(quint32 number, QRectF frame, QString owner = "Editor") {
        return {number, frame, owner, 77};
    }

    QTemporaryDir settingsDir;
    QTemporaryDir dataDir;
    QString previousDefaults;
    QByteArray previousData;
    // Every remark he made: its situation and fallback, oldest first.
    std::vector<Remark> remarks;
    // Every sound played, by name, oldest first.
    QStringList sounds;
    // The situation of his latest remark, or "" without one.
    QString lastSituation() const { return remarks.empty() ? QString() : remarks.back().situation; }
    desk::PretendDesktop* desktop = nullptr;
    desk::PretendInputCounters* input = nullptr;
    std::shared_ptr<ZibScene> scene;
    double clock = 100;
    // The local date and time the scene sees: a spring afternoon, out of the festive season.
    QDateTime calendar{QDate(2024, 5, 1), QTime(14, 0)};
};
