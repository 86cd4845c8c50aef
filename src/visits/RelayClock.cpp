#include "visits/RelayClock.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

class EventLoopClock final : public RelayClock {
public:
    void after(double seconds, std::function<void()> fn) override {
        QTimer::singleShot(int(seconds * 1000), QCoreApplication::instance(), std::move(fn));
    }

    Repeating every(double seconds, std::function<void()> fn) override {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(int(seconds * 1000));
        // Qt timers fire while menus track and windows move, as the keep-alive must.
        QObject::connect(timer.get(), &QTimer::timeout, std::move(fn));
        timer->start();
        return timer;
    }
};

} // namespace

RelayClock& RelayClock::shared() {
    static EventLoopClock clock;
    return clock;
}
