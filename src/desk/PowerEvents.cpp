#include "desk/PowerEvents.h"

#include "desk/Desktop.h"

#include <QDBusConnection>

namespace desk {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString signal = QStringLiteral("PrepareForSleep");
} // namespace

PowerEvents::PowerEvents(QObject* parent)
    : PowerEvents(QDBusConnection::systemBus(), parent) {}

PowerEvents::PowerEvents(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus) {
    if (!bus_.isConnected()) return;
    listening_ = bus_.connect(service, path, interface, signal, this, SLOT(prepareForSleep(bool)));
}

PowerEvents::~PowerEvents() {
    if (listening_) bus_.disconnect(service, path, interface, signal, this, SLOT(prepareForSleep(bool)));
}

void PowerEvents::prepareForSleep(bool sleeping) {
    if (sleeping) {
        if (onWillSleep) onWillSleep();
    } else {
        if (onWake) onWake();
    }
}

bool PowerEvents::checkDisplay() {
    const bool asleep = displayProbe && displayProbe();
    const bool woke = displayWasAsleep_ && !asleep;
    displayWasAsleep_ = asleep;
    if (woke && onScreensWake) onScreensWake();
    return asleep;
}

bool PowerEvents::displayAsleep() {
    return Desktop::shared().displayAsleep();
}

} // namespace desk
