#pragma once

#include "services/SleepWatch.h"

#include <QDBusConnection>
#include <memory>

namespace desk {
class PowerEvents;
}

// Sleep and wake from the login manager's PrepareForSleep signal.
class LogindSleepWatch : public SleepWatch {
public:
    explicit LogindSleepWatch(const QDBusConnection& bus);
    ~LogindSleepWatch() override;

private:
    std::unique_ptr<desk::PowerEvents> events_;
};
