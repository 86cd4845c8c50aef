#pragma once

#include "desk/Desktop.h"

#include <QByteArray>
#include <QRect>
#include <memory>
#include <optional>

namespace desk {

class X11WindowList;

// The desktop of an X11 session with a window manager that follows the extended window manager hints.
// Uses Qt's own connection when the application runs on xcb, else a connection of its own.
class X11Desktop : public Desktop {
public:
    // Counts of waits on the X server, for measuring.
    struct Stats {
        quint64 roundTrips = 0; // batches of requests answered together
        quint64 replies = 0;    // replies waited for
        quint64 requests = 0;   // requests sent by the window list
    };

    // The real desktop; nothing when no X server answers.
    static std::unique_ptr<X11Desktop> connect();
    // A connection of its own to the named display (e.g. ":1"), whatever Qt runs on.
    static std::unique_ptr<X11Desktop> connectTo(const QByteArray& displayName);
    // True when an X server answers on the named display; it is let go at once.
    static bool answers(const QByteArray& displayName);
    ~X11Desktop() override;

    bool isReal() const override { return true; }
    std::vector<Screen> screens() override;
    std::optional<std::vector<WindowInfo>> windows() override;
    std::optional<quint64> windowsVersion() override;
    QPointF pointer() override;
    void warpPointer(QPointF globalPoint) override;
    QPointF pointerForFrame() override;
    bool pointerButtonDown() override { return buttonDown_; }
    std::optional<FrontApp> frontApplication() override;
    bool screenLocked() override;
    // Asked where the pointer is asked: no other thread wakes for the answer.
    bool displayAsleep() override;
    quint32 activeWindow() override;

    const Stats& stats() const { return stats_; }

private:
    struct Connection;
    struct Place;
    friend class X11WindowList;
    explicit X11Desktop(std::unique_ptr<Connection> connection);
    static std::unique_ptr<X11Desktop> start(std::unique_ptr<Connection> connection, int screenNumber);

    std::vector<Place> places();
    // True when the server's pixels are points on every display, as on displays that do not scale.
    bool unscaled() const;
    // The window list, made on first use; null when it cannot be had.
    X11WindowList* windowList();
    QRectF toPoints(const std::vector<Place>& places, const QRectF& native) const;

    std::unique_ptr<Connection> x_;
    Stats stats_;
    // The window list, kept from the server's events over a connection of its own; made on first use.
    std::unique_ptr<X11WindowList> windowList_;
    bool windowListFailed_ = false;
    // Where pointerForFrame() asks, made on first use, and its last answer.
    struct FrameLook;
    std::unique_ptr<FrameLook> look_;
    FrameLook& frameLook();
    std::optional<QPointF> lastPointer_;
    bool buttonDown_ = false; // a button was held at the last pointer answer
};

} // namespace desk
