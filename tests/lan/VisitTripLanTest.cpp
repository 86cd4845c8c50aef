// The pet sent visiting over a private network with a real avahi-daemon (scripts/lan-session) to the
// practice friend in its own process: he knocks with his card, is let in, and comes home with the
// friend's note as a postcard.

#include "support/EventLoop.h"
#include "support/PracticeProcess.h"
#include "unit/scene/SceneFixture.h"

#include "services/Settings.h"
#include "visits/Postcard.h"
#include "visits/VisitTrip.h"
#include "visits/Visits.h"

#include <QElapsedTimer>

namespace {

using testloop::waitUntil;

class VisitTripLan : public SceneFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            << "run inside scripts/lan-session: it starts the private bus and avahi-daemon";
        SceneFixture::SetUp();
        make();
        visits = std::make_unique<Visits>(*scene); // the real transports and the stand-in dialog
        visits->install();
        trip = std::make_unique<VisitTrip>(*visits);
        state = visits->state.get();
        scene->start();
        ASSERT_TRUE(settle());
    }
    void TearDown() override {
        trip.reset();
        visits.reset();
        SceneFixture::TearDown();
    }
    // Frames at the pace of the wall clock, with the network's events between them, until `done` or
    // `ms` of wall time.
    bool liveUntil(const std::function<bool()>& done, int ms) {
        QElapsedTimer wall;
        wall.start();
        qint64 last = 0;
        return waitUntil(
            [&] {
                const qint64 t = wall.elapsed();
                if (t - last >= 16) {
                    clock += (t - last) / 1000.0;
                    last = t;
                    scene->frame(clock);
                }
                return done();
            },
            ms);
    }

    std::unique_ptr<Visits> visits;
    std::unique_ptr<VisitTrip> trip;
    VisitState* state = nullptr;
};

} // namespace

TEST_F(VisitTripLan, GoesToThePracticeFriendAndComesHomeWithItsNote) {
    PracticeProcess gerald({});
    ASSERT_TRUE(waitUntil([&] { return gerald.saw("practice friend running as Sam's Gerald"); }, 10000))
        << gerald.lines().join("\n").toStdString();
    Settings::userName.set("Al");
    Settings::petName.set("Pip");
    // Local visits are on unless switched off: the scene's first showing started the service.
    ASSERT_TRUE(state->net->running());
    ASSERT_TRUE(waitUntil([&] { return state->net->peers.size() == 1; }, 20000));
    const VisitNet::Peer peer = state->net->peers[0];
    ASSERT_TRUE(peer.endpoint);

    scene->typing.points = 100;
    ASSERT_TRUE(trip->sendVisiting(peer, QString("Hello\nfrom Pip"), QString("biscuit"), QString("nick"),
                                   std::nullopt));
    EXPECT_EQ(scene->typing.points, 50);
    ASSERT_TRUE(liveUntil([&] { return gerald.saw("let him in"); }, 15000))
        << gerald.lines().join("\n").toStdString();
    EXPECT_TRUE(gerald.saw("knock from Al's Pip: note=Hello from Pip preset=- gift=biscuit prank=nick"))
        << gerald.lines().join("\n").toStdString();
    ASSERT_TRUE(liveUntil([&] { return state->letIn; }, 3000));
    EXPECT_EQ(scene->mode, ZibScene::Mode::away);

    // The friend says goodbye 24 s after the knock; the postcard is kept 3.5 s after he is home.
    ASSERT_TRUE(liveUntil([&] { return scene->mode != ZibScene::Mode::away; }, 30000));
    EXPECT_TRUE(gerald.saw("sent him home"));
    ASSERT_TRUE(liveUntil([&] { return !Postcard::all().empty(); }, 6000));
    const auto cards = Postcard::all();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].from, "Sam");
    EXPECT_EQ(cards[0].pet, "Gerald");
    EXPECT_EQ(cards[0].note, "He was no trouble. Ate everything. Come again.");
    EXPECT_EQ(Achievements::shared().count(Achievements::tripsKey), 1);
}
