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

    // Looks at the display's power state (call it every few seconds) and reports onScreensWake when
    // it has come back on since the last look. Answers whether the display is asleep now.
    bool checkDisplay();

    std::function<void()> onWillSleep;
    std::function<void()> onWake;
    std::function<void()> onScreensWake;
    // Where checkDisplay() learns the display's state; tests replace it.
    std::function<bool()> displayProbe = &PowerEvents::displayAsleep;

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
    bool listening_ = false;
    bool displayWasAsleep_ = false;
};

} // namespace desk
