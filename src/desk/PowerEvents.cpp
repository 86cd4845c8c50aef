#include "desk/PowerEvents.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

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
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(c, &xcb_dpms_id);
    if (!dpms || !dpms->present) return false;
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr);
    const bool asleep = info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    return asleep;
}

} // namespace desk
