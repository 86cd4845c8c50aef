#pragma once

// Waiting in tests for what arrives through the event loop (sockets, timers, daemons).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>

namespace testloop {

// Runs the event loop until `done` holds or `ms` pass; answers whether it held.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for `ms`, for checks that something does not happen.
inline void spin(int ms) {
    waitUntil([] { return false; }, ms);
}

} // namespace testloop
