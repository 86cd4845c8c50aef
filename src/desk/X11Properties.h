#pragma once

#include "desk/WindowRules.h"
#include "desk/X11Desktop.h"

#include <QString>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

// The X11 atoms and property readers the desktop shares between its parts.
namespace desk::x11 {

enum AtomId {
    NetClientList,
    NetClientListStacking,
    NetCurrentDesktop,
    NetActiveWindow,
    NetFrameExtents,
    GtkFrameExtents,
    NetWmPid,
    NetWmName,
    NetWmWindowType,
    NetWmDesktop,
    NetWmState,
    NetWmWindowOpacity,
    NetWmStrut,
    NetWmStrutPartial,
    Utf8String,
    TypeNormal,
    TypeDialog,
    TypeDesktop,
    TypeDock,
    TypeToolbar,
    TypeUtility,
    TypeMenu,
    TypeDropdownMenu,
    TypePopupMenu,
    TypeCombo,
    TypeDnd,
    TypeSplash,
    TypeNotification,
    TypeTooltip,
    StateHidden,
    StateAbove,
    StateFullscreen,
    AtomCount
};

extern const std::array<const char*, AtomCount> atomNames;
using Atoms = std::array<xcb_atom_t, AtomCount>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for one reply. Errors (a window that went away) are taken here so they never reach the
// event queue, and come back as no reply.
template <typename T, typename Cookie, typename Fn>
Reply<T> take(xcb_connection_t* c, Fn fn, Cookie cookie, X11Desktop::Stats& stats) {
    xcb_generic_error_t* error = nullptr;
    T* reply = fn(c, cookie, &error);
    std::free(error);
    ++stats.replies;
    return Reply<T>(reply);
}

Reply<xcb_get_property_reply_t> takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                             X11Desktop::Stats& stats);
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                      xcb_atom_t type, quint32 longs);
// 32-bit values of a property of the given type; empty when it is missing or of another type or format.
std::vector<quint32> values32(const xcb_get_property_reply_t* r, xcb_atom_t type);
// The whole property, or nothing when it holds more than was asked for.
std::vector<quint32> exactValues32(const xcb_get_property_reply_t* r, xcb_atom_t type);
std::optional<quint32> value32(const xcb_get_property_reply_t* r, xcb_atom_t type);
std::optional<FrameExtents> extents(const xcb_get_property_reply_t* r);
// WM_CLASS holds two NUL-terminated strings: instance, then class.
std::pair<QString, QString> classNames(const xcb_get_property_reply_t* r);
QString processName(qint64 pid);
WindowKind kindOf(const Atoms& atoms, const std::vector<quint32>& types);

} // namespace desk::x11
