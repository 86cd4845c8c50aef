#pragma once

#include "unit/scene/SceneFixture.h"
#include "unit/visits/RecordingWindow.h"
#include "visits/PretendDiscovery.h"
#include "visits/Visits.h"

#include <vector>

// The far end of a visit link: every record sent to it, and whether it was closed from our side.
struct FarEnd {
    VisitLink::Ptr link;
    std::vector<VisitMessage> sent;
    bool closed = false;

    FarEnd() {
        link = VisitLink::overClosures([this](const VisitMessage& m) { sent.push_back(m); },
                                       [this] { closed = true; });
    }
    const VisitMessage& last() const { return sent.back(); }
};

// A started scene with him on the floor, nothing around and the visits installed on a pretend local
// network, with a recording visit dialog.
class VisitsFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
    }
    void TearDown() override {
        visits.reset();
        SceneFixture::TearDown();
    }
    // The visits; made before start() when `beforeStart` is true, so setUpVisits runs in start().
    Visits& makeVisits() {
        auto state =
            std::make_unique<VisitState>(Defaults::shared(), std::make_unique<PretendDiscovery>(network));
        auto recording = std::make_unique<RecordingWindow>();
        window = recording.get();
        visits = std::make_unique<Visits>(*scene, std::move(state), std::move(recording));
        visits->install();
        return *visits;
    }
    // A knock record from Sam's Rex.
    static VisitMessage knock(std::optional<QString> note = std::nullopt,
                              std::optional<QString> gift = std::nullopt,
                              std::optional<QString> mischief = std::nullopt) {
        VisitMessage m;
        m.kind = "knock";
        m.owner = "Sam";
        m.pet = "Rex";
        m.note = note;
        m.gift = gift;
        m.mischief = mischief;
        return m;
    }
    // Knocks from `far`, lets him in and runs until he stands in the room.
    void hostGuest(FarEnd& far, const VisitMessage& record, std::optional<QString> code = std::nullopt,
                   bool stranger = false) {
        if (!visits) makeVisits();
        visits->knocked(far.link, record, code, stranger, false);
        ASSERT_TRUE(visits->state->caller);
        visits->answerDoor(true);
        ASSERT_TRUE(visits->state->guest);
    }
    // Runs until `seconds` of scene time have passed since the guest arrived.
    void runUntilStay(double seconds) {
        const double end = visits->state->arrivedAt + seconds;
        while (scene->now < end)
            run(1.0 / 30);
    }
    QString guestBubble() const {
        const auto& guest = visits->state->guest;
        if (!guest || !guest->actor.bubble) return {};
        auto label = std::dynamic_pointer_cast<kit::LabelNode>(guest->actor.bubble->children().back());
        return label ? label->text : QString();
    }

    std::shared_ptr<PretendDiscovery::Network> network = PretendDiscovery::makeNetwork();
    std::unique_ptr<Visits> visits;
    RecordingWindow* window = nullptr;
};
