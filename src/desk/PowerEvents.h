#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace desk {

// The machine going to sleep and waking, from the login manager on the system bus, and whether the
// display is powered down. Without a system bus nothing is ever reported.
class PowerEvents : public QObject {
    Q_OBJECT
public:
    // Listens on the system bus.
    explicit PowerEvents(QObject* parent = nullptr);
    // Listens on the given bus (a private one in tests).
    explicit PowerEvents(const QDBusConnection& bus, QObject* parent = nullptr);
    ~PowerEvents() override;

    // True while the login manager's signal is connected.
    bool isListening() const { return listening_; }

    // True while display power management has the display in standby, suspend or off. False when
    // that is unknown (no X server, no power management, or it is switched off).
    static bool displayAsleep();

    std::function<void()> onWillSleep;
    std::function<void()> onWake;

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
    bool listening_ = false;
};

} // namespace desk
