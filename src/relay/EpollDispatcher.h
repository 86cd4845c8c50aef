#pragma once

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QList>
#include <atomic>
#include <map>

class QSocketNotifier;

// The server's event loop on epoll. Qt's own loops poll() every socket on every wake-up, which with
// thousands of idle installs costs more than the work itself; epoll reports only the sockets that are
// ready. Timers are kept in order of their next expiry. Main thread only (wakeUp() from anywhere).
class EpollDispatcher final : public QAbstractEventDispatcher {
public:
    EpollDispatcher();
    ~EpollDispatcher() override;

    // Makes it the main thread's loop, when epoll is there; call before the application object.
    static void install();

    bool isValid() const { return epoll_ >= 0 && wakeFd_ >= 0; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

private:
    struct Notifiers {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        QSocketNotifier* exception = nullptr;
    };
    struct Timer {
        qint64 interval; // ms
        Qt::TimerType type;
        QObject* object;
        qint64 due; // ms on the monotonic clock
    };

    void update(int fd);
    // Sends the timer events that are due; answers how many.
    int fireTimers();
    qint64 msUntilNextTimer() const;

    int epoll_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> interrupted_{false};
    QHash<int, Notifiers> notifiers_;
    QHash<int, Timer> timers_;
    std::multimap<qint64, int> queue_; // due -> timer id
};
