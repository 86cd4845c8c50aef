#pragma once

#include "desk/WindowInfo.h"
#include "desk/X11Desktop.h"
#include "desk/X11Properties.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace desk {

// The top-level windows of one X screen, kept up to date from the server's events instead of asked
// for whole on every look. It has a connection of its own that listens to the root (the window
// manager's stacking list, the current workspace, top-level windows coming, going and moving) and to
// each listed window (its size, place, mapping and properties). A look after nothing changed sends no
// request; a window that moved costs one round trip for that window alone.
class X11WindowList {
public:
    // Nothing when the display does not answer. `atoms` were interned on the same server; `stats`
    // (outliving the list) counts its traffic.
    static std::unique_ptr<X11WindowList> connect(const QByteArray& displayName, const x11::Atoms& atoms,
                                                  X11Desktop::Stats& stats);
    ~X11WindowList();

    // The windows, front-most first, with frames in the server's pixels (top-left origin). Nothing
    // when the server gave no list at all.
    std::optional<std::vector<WindowInfo>> windows();
    // Brings the list up to date; false when the server gave no list.
    bool update();
    // Changes whenever the list was made again; unique across lists. Valid after update().
    quint64 version() const { return version_; }

private:
    // What a listed window said last, and which of it is out of date.
    struct Window {
        enum Stale : unsigned {
            Attributes = 1 << 0,
            Geometry = 1 << 1,
            TopLevel = 1 << 2,
            Frame = 1 << 3,
            Shadow = 1 << 4,
            Class = 1 << 5,
            Pid = 1 << 6,
            Type = 1 << 7,
            Desktop = 1 << 8,
            State = 1 << 9,
            Opacity = 1 << 10,
            All = (1 << 11) - 1,
        };
        unsigned stale = All;
        bool watched = false; // its events come to us
        bool exists = false;  // the last answers came
        bool viewable = false, overrideRedirect = false;
        QRectF client;                           // with its border, root pixels
        xcb_window_t topLevel = XCB_WINDOW_NONE; // the root's child that holds it (its frame)
        // Where the client sits against its top-level's corner, so that the top-level's moves heard on
        // the root move it without a question. Valid when `placed`; `askedAt` and `placedAt` are the
        // sequence numbers of the questions it was read with (the client's place, then the frame's).
        bool placed = false;
        QPointF offset;
        quint32 askedAt = 0, placedAt = 0;
        FrameExtents frame, shadow;
        QString instance, klass, process;
        qint64 pid = 0;
        WindowTraits traits;
        std::optional<quint32> opacity;
    };

    X11WindowList(xcb_connection_t* c, xcb_window_t root, const x11::Atoms& atoms, X11Desktop::Stats& stats);
    void drain();
    // False when the event cannot alter the list (a property it does not read).
    bool take(const xcb_generic_event_t* event);
    void markUnder(xcb_window_t topLevel, unsigned stale);
    void topLevelConfigured(const xcb_configure_notify_event_t& e, quint32 sequence);
    bool anyWindowStale() const;
    std::vector<WindowInfo> build() const;
    void readStack();
    void readWindows();
    void findTopLevels();
    void watch(xcb_window_t window, quint32 mask);

    xcb_connection_t* c_;
    xcb_window_t root_;
    x11::Atoms atoms_;
    X11Desktop::Stats& stats_;
    std::unique_ptr<QSocketNotifier> notifier_;

    bool stackStale_ = true;
    bool currentStale_ = true;
    bool managed_ = false; // a window manager keeps the stacking list
    bool listed_ = false;  // the server gave a list
    // Nothing was heard or read since `list_` was built, so a look hands it out again: the list is
    // only ever changed by events and the answers they call for.
    bool changed_ = true;
    // Some listed window may have something to ask; when false no window has (the frequent look
    // with many windows open and none changing walks none of them).
    bool anyStale_ = true;
    std::vector<WindowInfo> list_;
    quint64 version_ = 0;
    std::optional<quint32> currentDesktop_;
    std::vector<xcb_window_t> stack_; // bottom first
    std::unordered_map<xcb_window_t, Window> windows_;
    std::unordered_map<xcb_window_t, int> frames_; // top-levels we listen below, by how many windows
};

} // namespace desk
