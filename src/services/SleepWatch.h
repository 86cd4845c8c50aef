#pragma once

#include <functional>

// The machine going to sleep and waking, on the main thread. The plain class reports nothing by itself;
// the real one subclasses it.
class SleepWatch {
public:
    virtual ~SleepWatch() = default;
    std::function<void()> onWillSleep;
    std::function<void()> onWake;
};
