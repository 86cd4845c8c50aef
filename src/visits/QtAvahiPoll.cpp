#include "visits/QtAvahiPoll.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>
#include <memory>

// Avahi may free a watch or a timeout from inside its own callback, so neither is deleted while its
// callback runs: freeing only marks it, and the dispatcher deletes it once the callback has returned.

struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent wanted = AvahiWatchEvent(0);
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
    bool dispatching = false;
    bool freed = false;
};

struct AvahiTimeout {
    std::unique_ptr<QTimer> timer;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    bool dispatching = false;
    bool freed = false;
};

namespace {

void releaseNotifier(std::unique_ptr<QSocketNotifier>& n) {
    if (!n) return;
    n->setEnabled(false);
    n.release()->deleteLater();
}

void applyEvents(AvahiWatch* w) {
    if (w->reader) w->reader->setEnabled(w->wanted & AVAHI_WATCH_IN);
    if (w->writer) w->writer->setEnabled(w->wanted & AVAHI_WATCH_OUT);
}

void dispatchWatch(AvahiWatch* w, AvahiWatchEvent event) {
    if (w->freed || !(w->wanted & event)) return;
    w->happened = event;
    w->dispatching = true;
    w->callback(w, w->fd, event, w->userdata);
    w->dispatching = false;
    w->happened = AvahiWatchEvent(0);
    if (w->freed) {
        releaseNotifier(w->reader);
        releaseNotifier(w->writer);
        delete w;
    }
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback,
                     void* userdata) {
    auto* w = new AvahiWatch;
    w->fd = fd;
    w->wanted = event;
    w->callback = callback;
    w->userdata = userdata;
    w->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    w->writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(w->reader.get(), &QSocketNotifier::activated, w->reader.get(),
                     [w] { dispatchWatch(w, AVAHI_WATCH_IN); });
    QObject::connect(w->writer.get(), &QSocketNotifier::activated, w->writer.get(),
                     [w] { dispatchWatch(w, AVAHI_WATCH_OUT); });
    applyEvents(w);
    return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent event) {
    w->wanted = event;
    applyEvents(w);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w) {
    return w->happened;
}

void watchFree(AvahiWatch* w) {
    if (w->dispatching) {
        w->freed = true;
        if (w->reader) w->reader->setEnabled(false);
        if (w->writer) w->writer->setEnabled(false);
        return;
    }
    releaseNotifier(w->reader);
    releaseNotifier(w->writer);
    delete w;
}

// Arms the timer for an absolute wall-clock moment; no moment disarms it.
void arm(AvahiTimeout* t, const struct timeval* tv) {
    if (!tv) {
        t->timer->stop();
        return;
    }
    const AvahiUsec wait = -avahi_age(tv); // microseconds until the moment, negative when past
    t->timer->start(wait <= 0 ? 0 : int(std::min<AvahiUsec>((wait + 999) / 1000, 1 << 30)));
}

void dispatchTimeout(AvahiTimeout* t) {
    if (t->freed) return;
    t->dispatching = true;
    t->callback(t, t->userdata);
    t->dispatching = false;
    if (t->freed) {
        t->timer.release()->deleteLater();
        delete t;
    }
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = std::make_unique<QTimer>();
    t->timer->setSingleShot(true);
    t->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(t->timer.get(), &QTimer::timeout, t->timer.get(), [t] { dispatchTimeout(t); });
    arm(t, tv);
    return t;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
    arm(t, tv);
}

void timeoutFree(AvahiTimeout* t) {
    t->timer->stop();
    if (t->dispatching) {
        t->freed = true;
        return;
    }
    t->timer.release()->deleteLater();
    delete t;
}

} // namespace

namespace QtAvahiPoll {

const AvahiPoll* api() {
    static const AvahiPoll poll = {nullptr,   watchNew,   watchUpdate,   watchGetEvents,
                                   watchFree, timeoutNew, timeoutUpdate, timeoutFree};
    return &poll;
}

} // namespace QtAvahiPoll
