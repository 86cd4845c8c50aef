#pragma once

#include "desk/Screen.h"
#include "desk/WindowInfo.h"

#include <QPointF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace desk {

// The application in front: its focused window, the owner's name (as in the window list), its process
// and the window's title.
struct FrontApp {
    quint32 window = 0;
    QString name;
    qint64 pid = 0;
    QString title;
};

// The facts the creature's world needs from the desktop: the displays, the windows on them, the
// pointer. One implementation talks to the real window server, another one is a settable stand-in.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The process-wide desktop, made on first use: the real one when a window server answers, else a
    // pretend one with nothing on it.
    static Desktop& shared();
    // Replaces the shared desktop (lab mode, tests). A null pointer goes back to choosing on next use.
    static void install(std::unique_ptr<Desktop> desktop);

    // True when the facts come from a real window server.
    virtual bool isReal() const = 0;
    // Every display, primary first.
    virtual std::vector<Screen> screens() = 0;
    // The top-level windows, front-most first, our own included (they carry ownPid()). Nothing when the
    // window server gave no list at all; an empty list when there are no windows.
    virtual std::optional<std::vector<WindowInfo>> windows() = 0;
    // A number that changes whenever windows() may answer differently: the same number as at an earlier
    // look promises the same list, so a caller holding that list need not read it again. Unique across
    // desktops. Nothing when the desktop cannot tell, or gives no list.
    virtual std::optional<quint64> windowsVersion() { return std::nullopt; }
    // The pointer in global points (top-left origin, y down).
    virtual QPointF pointer() = 0;
    // The pointer for the once-a-frame look: may be up to a frame old (asked as the last frame ended),
    // in exchange for waiting on the window server only when that answer has not come by now.
    virtual QPointF pointerForFrame() { return pointer(); }
    // True when the last pointer look saw a mouse button held, in any application.
    virtual bool pointerButtonDown() { return false; }
    // Moves the pointer to a point in global points (top-left origin, y down).
    virtual void warpPointer(QPointF globalPoint) = 0;
    // The window with the keyboard focus; 0 for none.
    virtual quint32 activeWindow() = 0;
    // The application whose window has the focus; nothing without one.
    virtual std::optional<FrontApp> frontApplication() = 0;
    // True while the session is locked (the lock screen is in front).
    virtual bool screenLocked() = 0;
    // True while display power management has the display in standby, suspend or off; false when that
    // is unknown.
    virtual bool displayAsleep() { return false; }
    // The main display's width in points and in millimetres as the display reports it (0 when it reports
    // no physical size). Nothing without a display.
    struct Width {
        double points = 0;
        double millimetres = 0;
    };
    virtual std::optional<Width> mainWidth();
    // This process, so callers can leave out our own windows.
    virtual qint64 ownPid() const;
    // A lab run's pretend desktop: the scene on it keeps nothing it would store.
    virtual bool isLab() const { return false; }
    // A lab run with no one at the keyboard: there is no typing to count.
    virtual bool isHeadless() const { return false; }
};

// A new desktop: the real one when a window server answers, else a pretend one.
std::unique_ptr<Desktop> makeDesktop();

} // namespace desk
