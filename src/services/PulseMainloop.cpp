#include "services/PulseMainloop.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>
#include <pulse/mainloop-api.h>
#include <sys/time.h>

// The library may free an event from inside that event's own callback, so none is deleted while its
// callback runs: freeing then only marks it, and the dispatcher deletes it once the callback returned.
// Notifiers and timers go through deleteLater(): the loop may be about to deliver to them.

struct pa_io_event {
    int fd = -1;
    pa_io_event_flags_t wanted = PA_IO_EVENT_NULL;
    pa_io_event_cb_t callback = nullptr;
    pa_io_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    std::unique_ptr<QSocketNotifier> reader, writer;
    bool dispatching = false;
    bool freed = false;
};

struct pa_time_event {
    timeval when{};
    pa_time_event_cb_t callback = nullptr;
    pa_time_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    std::unique_ptr<QTimer> timer;
    bool dispatching = false;
    bool freed = false;
};

struct pa_defer_event {
    pa_defer_event_cb_t callback = nullptr;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    std::unique_ptr<QTimer> timer; // of no interval while enabled: it runs at every turn of the loop
    bool dispatching = false;
    bool freed = false;
};

namespace {

// The library marks a moment on the monotonic clock with this bit of its microseconds (only its own
// loop asks for that; moments given to other loops are wall-clock times).
constexpr long monotonicBit = 1L << 30;

template <typename Object> void dropLater(std::unique_ptr<Object>& o) {
    if (!o) return;
    if constexpr (std::is_same_v<Object, QTimer>)
        o->stop();
    else
        o->setEnabled(false);
    o.release()->deleteLater();
}

void release(pa_io_event* e) {
    dropLater(e->reader);
    dropLater(e->writer);
    delete e;
}

template <typename Event> void release(Event* e) {
    dropLater(e->timer);
    delete e;
}

// Runs `call` as the event's callback; an event freed meanwhile goes once it has returned.
template <typename Event, typename Call> void dispatch(Event* e, Call&& call) {
    if (e->freed) return;
    e->dispatching = true;
    call();
    e->dispatching = false;
    if (e->freed) release(e);
}

// Frees the event now, or marks it while its callback runs; its destroy callback is told either way.
template <typename Event> void freeEvent(Event* e) {
    if (e->freed) return;
    if (e->destroy) e->destroy(PulseMainloop::api(), e, e->userdata);
    e->freed = true;
    if (e->dispatching) {
        if constexpr (std::is_same_v<Event, pa_io_event>) {
            e->reader->setEnabled(false);
            e->writer->setEnabled(false);
        } else {
            e->timer->stop();
        }
        return;
    }
    release(e);
}

void applyEvents(pa_io_event* e) {
    e->reader->setEnabled(e->wanted & (PA_IO_EVENT_INPUT | PA_IO_EVENT_HANGUP | PA_IO_EVENT_ERROR));
    e->writer->setEnabled(e->wanted & PA_IO_EVENT_OUTPUT);
}

pa_io_event* ioNew(pa_mainloop_api*, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                   void* userdata) {
    auto* e = new pa_io_event;
    e->fd = fd;
    e->wanted = events;
    e->callback = callback;
    e->userdata = userdata;
    e->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    e->writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // A hang-up or an error shows as readable: the library's read then finds it.
    QObject::connect(e->reader.get(), &QSocketNotifier::activated, e->reader.get(), [e] {
        dispatch(e, [e] { e->callback(PulseMainloop::api(), e, e->fd, PA_IO_EVENT_INPUT, e->userdata); });
    });
    QObject::connect(e->writer.get(), &QSocketNotifier::activated, e->writer.get(), [e] {
        dispatch(e, [e] { e->callback(PulseMainloop::api(), e, e->fd, PA_IO_EVENT_OUTPUT, e->userdata); });
    });
    applyEvents(e);
    return e;
}

void ioEnable(pa_io_event* e, pa_io_event_flags_t events) {
    e->wanted = events;
    if (!e->freed) applyEvents(e);
}

void ioSetDestroy(pa_io_event* e, pa_io_event_destroy_cb_t destroy) {
    e->destroy = destroy;
}

// Arms the timer for the moment `tv` (wall clock, or monotonic with the library's bit); none disarms it.
void arm(pa_time_event* e, const timeval* tv) {
    if (!tv) {
        e->timer->stop();
        return;
    }
    e->when = *tv;
    timespec now{};
    const bool monotonic = tv->tv_usec & monotonicBit;
    clock_gettime(monotonic ? CLOCK_MONOTONIC : CLOCK_REALTIME, &now);
    const qint64 atUs = qint64(tv->tv_sec) * 1000000 + (tv->tv_usec & ~monotonicBit);
    const qint64 nowUs = qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    const qint64 waitMs = std::clamp<qint64>((atUs - nowUs + 999) / 1000, 0, 1 << 30);
    e->timer->start(int(waitMs));
}

pa_time_event* timeNew(pa_mainloop_api*, const timeval* tv, pa_time_event_cb_t callback, void* userdata) {
    auto* e = new pa_time_event;
    e->callback = callback;
    e->userdata = userdata;
    e->timer = std::make_unique<QTimer>();
    e->timer->setSingleShot(true);
    e->timer->setTimerType(Qt::PreciseTimer); // never before its moment
    QObject::connect(e->timer.get(), &QTimer::timeout, e->timer.get(), [e] {
        dispatch(e, [e] { e->callback(PulseMainloop::api(), e, &e->when, e->userdata); });
    });
    arm(e, tv);
    return e;
}

void timeRestart(pa_time_event* e, const timeval* tv) {
    if (!e->freed) arm(e, tv);
}

void timeSetDestroy(pa_time_event* e, pa_time_event_destroy_cb_t destroy) {
    e->destroy = destroy;
}

pa_defer_event* deferNew(pa_mainloop_api*, pa_defer_event_cb_t callback, void* userdata) {
    auto* e = new pa_defer_event;
    e->callback = callback;
    e->userdata = userdata;
    e->timer = std::make_unique<QTimer>();
    e->timer->setInterval(0);
    QObject::connect(e->timer.get(), &QTimer::timeout, e->timer.get(),
                     [e] { dispatch(e, [e] { e->callback(PulseMainloop::api(), e, e->userdata); }); });
    e->timer->start(); // a new one is enabled
    return e;
}

void deferEnable(pa_defer_event* e, int on) {
    if (e->freed) return;
    if (on && !e->timer->isActive())
        e->timer->start();
    else if (!on)
        e->timer->stop();
}

void deferSetDestroy(pa_defer_event* e, pa_defer_event_destroy_cb_t destroy) {
    e->destroy = destroy;
}

void quit(pa_mainloop_api*, int) {} // Qt's loop is the application's, not the library's to end

} // namespace

namespace PulseMainloop {

pa_mainloop_api* api() {
    static pa_mainloop_api loop = {nullptr,         ioNew,    ioEnable,    freeEvent<pa_io_event>,
                                   ioSetDestroy,    timeNew,  timeRestart, freeEvent<pa_time_event>,
                                   timeSetDestroy,  deferNew, deferEnable, freeEvent<pa_defer_event>,
                                   deferSetDestroy, quit};
    return &loop;
}

} // namespace PulseMainloop
