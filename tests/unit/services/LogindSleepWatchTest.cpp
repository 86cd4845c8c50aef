#include "services/LogindSleepWatch.h"

#include "services/Sensors.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

namespace {

// A private bus with a fake login manager; the sensors hear it through the real login-manager client.
class SleepOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.started());
        login = bus.connect("sensors-login");
        ASSERT_TRUE(login.registerService("org.freedesktop.login1"));
        Sensors::Facilities f;
        f.sleep = std::make_unique<LogindSleepWatch>(bus.connect("sensors-client"));
        f.clock = [this] { return clock; };
        sensors = std::make_unique<Sensors>(std::move(f));
        sensors->onEvent = [this](const QString& situation, const QString& fallback) {
            heard << situation + " / " + fallback;
        };
    }

    void prepareForSleep(bool sleeping) {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                    "org.freedesktop.login1.Manager", "PrepareForSleep");
        m << sleeping;
        login.send(m);
    }

    testbus::PrivateBus bus;
    QDBusConnection login{QString()};
    QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(14, 0));
    std::unique_ptr<Sensors> sensors;
    QStringList heard;
};

TEST_F(SleepOnBus, WakeSaysHowLongItSlept) {
    prepareForSleep(true);
    ASSERT_TRUE(testloop::waitUntil([&] { return sensors->sleptAt.has_value(); }, 10000));
    clock = clock.addSecs(37 * 60 + 50);
    prepareForSleep(false);
    ASSERT_TRUE(testloop::waitUntil([&] { return !heard.isEmpty(); }, 10000));
    EXPECT_EQ(heard,
              QStringList({"The computer just woke up after being asleep for 37 minutes. They are back. / "
                           "Oh. You're back."}));
    // A wake without a sleep before it (the sleep signal was missed) says 0 minutes.
    heard.clear();
    prepareForSleep(false);
    ASSERT_TRUE(testloop::waitUntil([&] { return !heard.isEmpty(); }, 10000));
    EXPECT_EQ(heard,
              QStringList({"The computer just woke up after being asleep for 0 minutes. They are back. / "
                           "Oh. You're back."}));
}

} // namespace
