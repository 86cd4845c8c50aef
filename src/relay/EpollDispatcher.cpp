#include "relay/EpollDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

qint64 nowMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

constexpr int maxEvents = 256;

} // namespace

EpollDispatcher::EpollDispatcher() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ >= 0 && wakeFd_ >= 0) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = wakeFd_;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &e);
    }
}

void EpollDispatcher::install() {
    auto* dispatcher = new EpollDispatcher;
    if (dispatcher->isValid())
        QCoreApplication::setEventDispatcher(dispatcher);
    else
        delete dispatcher;
}

EpollDispatcher::~EpollDispatcher() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (epoll_ >= 0) ::close(epoll_);
}

void EpollDispatcher::update(int fd) {
    const auto it = notifiers_.constFind(fd);
    epoll_event e{};
    e.data.fd = fd;
    if (it != notifiers_.constEnd()) {
        if (it->read) e.events |= EPOLLIN | EPOLLRDHUP;
        if (it->write) e.events |= EPOLLOUT;
        if (it->exception) e.events |= EPOLLPRI;
    }
    if (e.events == 0) {
        notifiers_.remove(fd);
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        return;
    }
    if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e) != 0) ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    Notifiers& n = notifiers_[int(notifier->socket())];
    switch (notifier->type()) {
    case QSocketNotifier::Read:
        n.read = notifier;
        break;
    case QSocketNotifier::Write:
        n.write = notifier;
        break;
    case QSocketNotifier::Exception:
        n.exception = notifier;
        break;
    }
    update(int(notifier->socket()));
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    const auto it = notifiers_.find(fd);
    if (it == notifiers_.end()) return;
    if (it->read == notifier) it->read = nullptr;
    if (it->write == notifier) it->write = nullptr;
    if (it->exception == notifier) it->exception = nullptr;
    update(fd);
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType type, QObject* object) {
    unregisterTimer(timerId);
    const qint64 due = nowMs() + interval;
    timers_.insert(timerId, Timer{interval, type, object, due});
    queue_.emplace(due, timerId);
}

bool EpollDispatcher::unregisterTimer(int timerId) {
    const auto it = timers_.find(timerId);
    if (it == timers_.end()) return false;
    const auto range = queue_.equal_range(it->due);
    for (auto q = range.first; q != range.second; ++q) {
        if (q->second == timerId) {
            queue_.erase(q);
            break;
        }
    }
    timers_.erase(it);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject* object) {
    QList<int> ids;
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->object == object) ids << it.key();
    }
    for (int id : ids)
        unregisterTimer(id);
    return !ids.isEmpty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> out;
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->object == object) out << TimerInfo(it.key(), int(it->interval), it->type);
    }
    return out;
}

int EpollDispatcher::remainingTime(int timerId) {
    const auto it = timers_.constFind(timerId);
    if (it == timers_.constEnd()) return -1;
    return int(std::max<qint64>(0, it->due - nowMs()));
}

void EpollDispatcher::wakeUp() {
    const quint64 one = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

void EpollDispatcher::interrupt() {
    interrupted_ = true;
    wakeUp();
}

qint64 EpollDispatcher::msUntilNextTimer() const {
    if (queue_.empty()) return -1;
    return std::max<qint64>(0, queue_.begin()->first - nowMs());
}

int EpollDispatcher::fireTimers() {
    const qint64 now = nowMs();
    // Only the timers due now: a handler that starts a zero-interval timer runs it next time round.
    QList<int> due;
    for (auto it = queue_.begin(); it != queue_.end() && it->first <= now; ++it)
        due << it->second;
    int fired = 0;
    for (int id : due) {
        const auto it = timers_.find(id);
        if (it == timers_.end() || it->due > now) continue;
        // Re-arm before the event: the handler may stop or restart the timer.
        const auto range = queue_.equal_range(it->due);
        for (auto q = range.first; q != range.second; ++q) {
            if (q->second == id) {
                queue_.erase(q);
                break;
            }
        }
        it->due = std::max(now, it->due + it->interval);
        if (it->interval == 0) it->due = now;
        queue_.emplace(it->due, id);
        QObject* object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        ++fired;
    }
    return fired;
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    interrupted_ = false;
    emit awake();
    QCoreApplication::sendPostedEvents();
    if (interrupted_) return false;

    const bool canWait = flags.testFlag(QEventLoop::WaitForMoreEvents);
    int timeout = 0;
    if (canWait) {
        const qint64 next = msUntilNextTimer();
        timeout = next < 0 ? -1 : int(std::min<qint64>(next, 1 << 30));
        emit aboutToBlock();
    }
    epoll_event events[maxEvents];
    const int n = ::epoll_wait(epoll_, events, maxEvents, timeout);
    emit awake();

    int handled = 0;
    for (int i = 0; i < n && !interrupted_; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wakeFd_) {
            quint64 value = 0;
            [[maybe_unused]] const auto r = ::read(wakeFd_, &value, sizeof value);
            continue;
        }
        const quint32 ready = events[i].events;
        // Look the notifiers up afresh for each kind: a handler may have removed the next one.
        auto activate = [&](QSocketNotifier* Notifiers::*member) {
            const auto it = notifiers_.constFind(fd);
            if (it == notifiers_.constEnd() || !((*it).*member)) return;
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent((*it).*member, &event);
            ++handled;
        };
        if (ready & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) activate(&Notifiers::read);
        if (ready & (EPOLLOUT | EPOLLHUP | EPOLLERR)) activate(&Notifiers::write);
        if (ready & EPOLLPRI) activate(&Notifiers::exception);
    }
    if (!interrupted_) handled += fireTimers();
    return handled > 0 || n > 0;
}
