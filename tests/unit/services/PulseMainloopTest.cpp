#include "services/PulseMainloop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <pulse/mainloop-api.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

void spinFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// What the callbacks of one event saw.
struct Seen {
    int calls = 0;
    int destroyed = 0;
    pa_io_event_flags_t flags = PA_IO_EVENT_NULL;
    bool freeInCallback = false;
    bool disableInCallback = false;
};

timeval wallClockIn(int ms) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const long us = tv.tv_usec + long(ms) * 1000;
    tv.tv_sec += us / 1000000;
    tv.tv_usec = us % 1000000;
    return tv;
}

// A readable pipe wakes its io event with INPUT; a disabled one stays quiet; one freed inside its own
// callback is told destroyed once and never called again.
TEST(PulseMainloop, IoEventsFollowTheirFileAndMayBeFreedInTheirOwnCallback) {
    pa_mainloop_api* api = PulseMainloop::api();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Seen seen;
    pa_io_event* e = api->io_new(
        api, fds[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api* a, pa_io_event* self, int, pa_io_event_flags_t flags, void* data) {
            auto* s = static_cast<Seen*>(data);
            ++s->calls;
            s->flags = flags;
            if (s->freeInCallback) a->io_free(self);
        },
        &seen);
    api->io_set_destroy(
        e, [](pa_mainloop_api*, pa_io_event*, void* data) { ++static_cast<Seen*>(data)->destroyed; });
    spinFor(50);
    EXPECT_EQ(seen.calls, 0) << "nothing to read yet";

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_TRUE(spinUntil([&] { return seen.calls > 0; }));
    EXPECT_EQ(seen.flags, PA_IO_EVENT_INPUT);

    api->io_enable(e, PA_IO_EVENT_NULL); // still readable, but not wanted
    spinFor(30);
    const int whileDisabled = seen.calls;
    spinFor(50);
    EXPECT_EQ(seen.calls, whileDisabled);

    seen.freeInCallback = true;
    api->io_enable(e, PA_IO_EVENT_INPUT);
    ASSERT_TRUE(spinUntil([&] { return seen.destroyed > 0; }));
    const int calls = seen.calls;
    spinFor(50);
    EXPECT_EQ(seen.calls, calls) << "a freed event is not called again, though its pipe stays readable";
    EXPECT_EQ(seen.destroyed, 1);
    close(fds[0]);
    close(fds[1]);
}

// A time event fires once, not before its moment, with that moment; restarting moves it, no moment
// disarms it, and a moment on the monotonic clock (the library's own mark) is read as such.
TEST(PulseMainloop, TimeEventsFireOnceAtTheirMoment) {
    pa_mainloop_api* api = PulseMainloop::api();
    struct Fired {
        int calls = 0;
        timeval at{};
        qint64 afterMs = -1;
        QElapsedTimer since;
    } fired;
    const auto callback = [](pa_mainloop_api*, pa_time_event*, const timeval* tv, void* data) {
        auto* f = static_cast<Fired*>(data);
        ++f->calls;
        f->at = *tv;
        f->afterMs = f->since.elapsed();
    };
    fired.since.start();
    const timeval moment = wallClockIn(80);
    pa_time_event* e = api->time_new(api, &moment, callback, &fired);
    ASSERT_TRUE(spinUntil([&] { return fired.calls > 0; }));
    EXPECT_GE(fired.afterMs, 79);
    EXPECT_EQ(fired.at.tv_sec, moment.tv_sec);
    EXPECT_EQ(fired.at.tv_usec, moment.tv_usec);
    spinFor(60);
    EXPECT_EQ(fired.calls, 1);

    const timeval later = wallClockIn(60);
    api->time_restart(e, &later);
    api->time_restart(e, nullptr);
    spinFor(120);
    EXPECT_EQ(fired.calls, 1) << "no moment: disarmed";

    // 100 ms ahead on the monotonic clock, far in the past as a wall-clock time.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long us = now.tv_nsec / 1000 + 100 * 1000;
    const timeval monotonic{now.tv_sec + us / 1000000, (us % 1000000) | (1L << 30)};
    fired.since.start();
    api->time_restart(e, &monotonic);
    ASSERT_TRUE(spinUntil([&] { return fired.calls == 2; }));
    EXPECT_GE(fired.afterMs, 99);
    api->time_free(e);
}

// A deferred event runs at every turn of the loop while enabled and not at all while disabled.
TEST(PulseMainloop, DeferredEventsRunWhileEnabled) {
    pa_mainloop_api* api = PulseMainloop::api();
    Seen seen;
    pa_defer_event* e = api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* self, void* data) {
            auto* s = static_cast<Seen*>(data);
            ++s->calls;
            if (s->disableInCallback) a->defer_enable(self, 0);
        },
        &seen);
    ASSERT_TRUE(spinUntil([&] { return seen.calls >= 3; })) << "enabled when made, and again at each turn";
    seen.disableInCallback = true;
    spinFor(30);
    const int calls = seen.calls;
    spinFor(50);
    EXPECT_EQ(seen.calls, calls);
    seen.disableInCallback = false;
    api->defer_set_destroy(
        e, [](pa_mainloop_api*, pa_defer_event*, void* data) { ++static_cast<Seen*>(data)->destroyed; });
    api->defer_enable(e, 1);
    ASSERT_TRUE(spinUntil([&] { return seen.calls > calls; }));
    api->defer_free(e);
    EXPECT_EQ(seen.destroyed, 1);
    const int last = seen.calls;
    spinFor(30);
    EXPECT_EQ(seen.calls, last);
}

} // namespace
