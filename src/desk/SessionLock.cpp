#include "desk/SessionLock.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace desk {

bool sessionLocked() {
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        QDBusInterface session("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                               "org.freedesktop.DBus.Properties", system);
        session.setTimeout(200);
        const QDBusReply<QDBusVariant> locked =
            session.call("Get", "org.freedesktop.login1.Session", "LockedHint");
        if (locked.isValid()) return locked.value().variant().toBool();
    }
    QDBusConnection user = QDBusConnection::sessionBus();
    if (user.isConnected()) {
        QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                             "org.freedesktop.ScreenSaver", user);
        saver.setTimeout(200);
        const QDBusReply<bool> active = saver.call("GetActive");
        if (active.isValid()) return active.value();
    }
    return false;
}

} // namespace desk
