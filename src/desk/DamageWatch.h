#pragma once

#include <QtGlobal>

struct xcb_connection_t;

namespace desk {

// Counts the damage the X server reports for drawing on one window (every rectangle as drawn, the
// DAMAGE extension's raw level), on a connection of its own: what a compositor is told to redraw when
// it watches that window, or, on the root window, what a compositor redraws. For benches and tests.
class DamageWatch {
public:
    // `window` 0 watches the root window of the display's first screen.
    explicit DamageWatch(quint32 window = 0);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // False when the display or the extension is missing, or the window is gone.
    bool watching() const { return damage_ != 0; }

    struct Counts {
        quint64 reports = 0;    // drawing requests that damaged the window
        quint64 rectangles = 0; // rectangles reported (one or more a request)
        quint64 pixels = 0;     // their area
    };
    // What was reported since the start, reading everything the server has sent so far (a round trip
    // first, so that drawing done before the call is counted).
    Counts counts();

private:
    xcb_connection_t* c_ = nullptr;
    quint32 damage_ = 0;
    quint8 firstEvent_ = 0;
    Counts counts_;
};

} // namespace desk
