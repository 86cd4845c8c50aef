#pragma once

#include <QLoggingCategory>
#include <functional>

// Both watches log to "pemmet.sensors.network".
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

// Whether the internet can be reached; called on the main thread at the first known state and at every
// change. The plain class reports nothing by itself (a test or harness calls onChange); the real one
// subclasses it.
class NetworkWatch {
public:
    virtual ~NetworkWatch() = default;
    std::function<void(bool usable)> onChange;
};
