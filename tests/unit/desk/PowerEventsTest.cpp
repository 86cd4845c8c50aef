#include "desk/PowerEvents.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` holds or the time is up.
void spin(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired() && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A private message bus standing in for the system bus, with a login manager on it.
class OverlayPower : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.started()); }
    QDBusConnection connect(const QString& name) { return bus.connect(name); }

    static void prepareForSleep(QDBusConnection& from, bool sleeping,
                                const QString& path = "/org/freedesktop/login1") {
        QDBusMessage m =
            QDBusMessage::createSignal(path, "org.freedesktop.login1.Manager", "PrepareForSleep");
        m << sleeping;
        from.send(m);
    }

    testbus::PrivateBus bus;
};

TEST_F(OverlayPower, SleepAndWakeComeOnlyFromTheLoginManager) {
    QDBusConnection listener = connect("overlay-power-listener");
    QDBusConnection login = connect("overlay-power-login");
    QDBusConnection impostor = connect("overlay-power-impostor");
    ASSERT_TRUE(listener.isConnected() && login.isConnected() && impostor.isConnected());
    ASSERT_TRUE(login.registerService("org.freedesktop.login1"));

    QStringList heard;
    desk::PowerEvents power(listener);
    ASSERT_TRUE(power.isListening());
    power.onWillSleep = [&] { heard << "sleep"; };
    power.onWake = [&] { heard << "wake"; };

    prepareForSleep(impostor, true); // not the login manager
    prepareForSleep(login, true, "/org/freedesktop/login1/other");
    prepareForSleep(login, true);
    prepareForSleep(login, false);
    spin(10000, [&] { return heard.size() >= 2; });
    spin(200); // anything wrongly let through would follow
    EXPECT_EQ(heard, QStringList({"sleep", "wake"}));
}

TEST_F(OverlayPower, NoBusMeansNoEvents) {
    desk::PowerEvents power(
        QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "overlay-power-none"));
    EXPECT_FALSE(power.isListening());
    EXPECT_FALSE(desk::PowerEvents::displayAsleep()); // offscreen: unknown
}

TEST_F(OverlayPower, ScreensWakingFromPowerSavingAreReportedOnce) {
    desk::PowerEvents power(
        QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "overlay-power-display"));
    int wakes = 0;
    power.onScreensWake = [&] { ++wakes; };
    const bool looks[] = {false, true, true, false, false, true, false};
    size_t next = 0;
    power.displayProbe = [&] { return looks[next++]; };
    for (size_t i = 0; i < std::size(looks); ++i)
        EXPECT_EQ(power.checkDisplay(), looks[i]) << i;
    EXPECT_EQ(wakes, 2) << "on, off, off, ON, on, off, ON";
}

} // namespace
