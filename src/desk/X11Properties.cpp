#include "desk/X11Properties.h"

#include "kit/SafeText.h"

#include <QFile>
#include <QList>

namespace desk::x11 {

const std::array<const char*, AtomCount> atomNames = {
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CURRENT_DESKTOP",
    "_NET_ACTIVE_WINDOW",
    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_WM_STRUT",
    "_NET_WM_STRUT_PARTIAL",
    "UTF8_STRING",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_FULLSCREEN",
};

Reply<xcb_get_property_reply_t> takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                             X11Desktop::Stats& stats) {
    return take<xcb_get_property_reply_t>(c, xcb_get_property_reply, cookie, stats);
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                      xcb_atom_t type, quint32 longs) {
    return xcb_get_property(c, 0, w, property, type, 0, longs);
}

// 32-bit values of a property of the given type; empty when it is missing or of another type or format.
std::vector<quint32> values32(const xcb_get_property_reply_t* r, xcb_atom_t type) {
    if (!r || r->type != type || r->format != 32) return {};
    const auto* p = static_cast<const quint32*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r) / 4;
    return std::vector<quint32>(p, p + std::max(n, 0));
}

// The whole property, or nothing when it holds more than was asked for.
std::vector<quint32> exactValues32(const xcb_get_property_reply_t* r, xcb_atom_t type) {
    if (!r || r->bytes_after != 0) return {};
    return values32(r, type);
}

std::optional<quint32> value32(const xcb_get_property_reply_t* r, xcb_atom_t type) {
    const auto v = exactValues32(r, type);
    if (v.size() != 1) return std::nullopt;
    return v.front();
}

std::optional<FrameExtents> extents(const xcb_get_property_reply_t* r) {
    const auto v = exactValues32(r, XCB_ATOM_CARDINAL);
    if (v.size() != 4) return std::nullopt;
    // Beyond any real decoration: garbage.
    for (quint32 e : v)
        if (e > 4096) return std::nullopt;
    return FrameExtents{double(v[0]), double(v[1]), double(v[2]), double(v[3])};
}

// WM_CLASS holds two NUL-terminated strings: instance, then class.
std::pair<QString, QString> classNames(const xcb_get_property_reply_t* r) {
    if (!r || r->format != 8 || r->type == XCB_ATOM_NONE) return {};
    const auto* p = static_cast<const char*>(xcb_get_property_value(r));
    const QList<QByteArray> parts = QByteArray(p, xcb_get_property_value_length(r)).split('\0');
    // Any client can set these: they reach speech, the model's prompt, stored statistics and the log.
    QString instance = parts.size() > 0 ? SafeText::oneLine(QString::fromLocal8Bit(parts[0])) : QString();
    QString klass = parts.size() > 1 ? SafeText::oneLine(QString::fromLocal8Bit(parts[1])) : QString();
    return {instance, klass};
}

QString processName(qint64 pid) {
    if (pid <= 0) return {};
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return SafeText::oneLine(QString::fromLocal8Bit(file.read(256)));
}

WindowKind kindOf(const Atoms& atoms, const std::vector<quint32>& types) {
    for (quint32 t : types) {
        if (t == atoms[TypeNormal]) return WindowKind::Normal;
        if (t == atoms[TypeDialog]) return WindowKind::Dialog;
        if (t == atoms[TypeDesktop]) return WindowKind::Desktop;
        if (t == atoms[TypeDock]) return WindowKind::Dock;
        if (t == atoms[TypeToolbar]) return WindowKind::Toolbar;
        if (t == atoms[TypeUtility]) return WindowKind::Utility;
        if (t == atoms[TypeMenu] || t == atoms[TypeDropdownMenu] || t == atoms[TypePopupMenu] ||
            t == atoms[TypeCombo] || t == atoms[TypeDnd])
            return WindowKind::Menu;
        if (t == atoms[TypeSplash]) return WindowKind::Splash;
        if (t == atoms[TypeNotification]) return WindowKind::Notification;
        if (t == atoms[TypeTooltip]) return WindowKind::Tooltip;
    }
    return WindowKind::Normal;
}

} // namespace desk::x11
