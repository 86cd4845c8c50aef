#include "app/DisplayChoice.h"

#include "desk/X11Desktop.h"

namespace DisplayChoice {

namespace {

// A platform other than the two windowing systems, chosen on purpose (a benchmark on offscreen, a
// remote session on vnc): kept as it is.
bool chosenOnPurpose(const QByteArray& platform) {
    return !platform.isEmpty() && !platform.contains("xcb") && !platform.contains("wayland");
}

} // namespace

Session Session::current() {
    Session s;
    s.platform = qgetenv("QT_QPA_PLATFORM");
    s.display = qgetenv("DISPLAY");
    s.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    s.xAnswers = !s.display.isEmpty() && desk::X11Desktop::answers(s.display);
    return s;
}

QByteArray forPictures(const Session& session) {
    if (chosenOnPurpose(session.platform)) return {};
    return session.xAnswers ? QByteArrayLiteral("xcb") : QByteArrayLiteral("offscreen");
}

Screen forScreen(const Session& session, const QString& who) {
    if (chosenOnPurpose(session.platform)) return {};
    if (session.xAnswers) return {QByteArrayLiteral("xcb"), QString()};
    if (!session.display.isEmpty())
        return {{},
                QStringLiteral("%1 needs an X11 session: no X server answers on display \"%2\".")
                    .arg(who, QString::fromLocal8Bit(session.display))};
    if (!session.waylandDisplay.isEmpty())
        return {{},
                QStringLiteral("%1 needs X11: this Wayland session has no XWayland (DISPLAY is not set). "
                               "Install XWayland (Debian: xwayland) or turn it on in the compositor's "
                               "settings, then log in again.")
                    .arg(who)};
    return {{}, QStringLiteral("%1 needs an X11 session, and DISPLAY is not set.").arg(who)};
}

PlatformOverride::PlatformOverride(const QByteArray& platform) {
    if (platform.isEmpty()) return;
    active_ = true;
    wasSet_ = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    was_ = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform);
}

PlatformOverride::~PlatformOverride() {
    restore();
}

void PlatformOverride::restore() {
    if (!active_) return;
    active_ = false;
    if (wasSet_)
        qputenv("QT_QPA_PLATFORM", was_);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

} // namespace DisplayChoice
