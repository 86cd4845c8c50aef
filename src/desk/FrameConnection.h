#pragma once

#include <QByteArray>
#include <memory>

struct xcb_connection_t;

namespace desk {

// One connection to the X server for what every frame sends: the overlays' pixels and the frame's look
// at the pointer. Their requests leave in one write at the end of the frame, so the server wakes once
// for a frame and answers in one write; nothing but the frame reads the answers, so they wake no other
// thread of the process. Shared while anything holds it.
class FrameConnection {
public:
    // The connection to `displayName` ($DISPLAY when empty), made on first use; null when the server
    // does not answer.
    static std::shared_ptr<FrameConnection> to(const QByteArray& displayName);
    // Sends what the frame left queued on every frame connection (no system call when nothing waits).
    static void flushAll();

    ~FrameConnection();
    FrameConnection(const FrameConnection&) = delete;
    FrameConnection& operator=(const FrameConnection&) = delete;

    xcb_connection_t* get() const { return c_; }

private:
    explicit FrameConnection(xcb_connection_t* c)
        : c_(c) {}
    xcb_connection_t* c_;
};

} // namespace desk
