#include "services/LogindSleepWatch.h"

#include "desk/PowerEvents.h"

LogindSleepWatch::LogindSleepWatch(const QDBusConnection& bus)
    : events_(std::make_unique<desk::PowerEvents>(bus)) {
    events_->onWillSleep = [this] {
        if (onWillSleep) onWillSleep();
    };
    events_->onWake = [this] {
        if (onWake) onWake();
    };
}

LogindSleepWatch::~LogindSleepWatch() = default;
