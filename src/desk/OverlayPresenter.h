#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <vector>

struct xcb_connection_t;

namespace desk {

// The overlay's picture, kept in device pixels in memory shared with the X server (MIT-SHM), and sent
// to its window a few requests a frame: near dirty rectangles are grouped (dirtyGroups) and each
// group's box goes as one image request, unclipped (the server reports the whole box damaged either
// way, and a clip is one more request and a change of the GC). Without shared memory the boxes are
// sent inside the requests. One picture of the window's size, kept while shown. Everything goes on a
// connection of the presenter's own (Qt's when none can be had), so that the server's answers wake no
// other thread of the process.
class OverlayPresenter {
public:
    // `connection` is the one `window` was made on.
    OverlayPresenter(xcb_connection_t* connection, quint32 window);
    ~OverlayPresenter();
    OverlayPresenter(const OverlayPresenter&) = delete;
    OverlayPresenter& operator=(const OverlayPresenter&) = delete;

    quint32 window() const { return window_; }

    // The picture to draw on, `size` device pixels (cleared to transparent when it is new). Waits
    // until the server has taken the pixels of the last present().
    QImage& canvas(QSize size);
    // Sends the pixels of `rects` (disjoint, device pixels) to the window.
    void present(const std::vector<QRect>& rects);
    // Frees the picture (the window is hidden); the next canvas() makes a new one.
    void release();
    bool shared() const { return segment_ != 0; }

    // What was sent since the start, for benchmarks and tests.
    struct Counts {
        quint64 frames = 0;     // present() calls that sent something
        quint64 requests = 0;   // image requests
        quint64 rectangles = 0; // dirty rectangles asked for
        quint64 pixels = 0;     // pixels copied into the window (the boxes sent)
    };
    Counts counts() const { return counts_; }

private:
    void allocate(QSize size);
    void waitForServer();
    void putInRequests(const QRect& rect);

    xcb_connection_t* own_ = nullptr; // ours to close
    xcb_connection_t* c_ = nullptr;   // where requests go: own_, or the window's
    quint32 window_ = 0;
    quint32 gc_ = 0;
    quint8 depth_ = 32;
    quint32 segment_ = 0; // the server's id of our shared memory, 0 without
    void* memory_ = nullptr;
    bool shmUsable_ = true;
    bool errorTold_ = false;
    bool waiting_ = false;  // a sync is in flight behind the last requests
    unsigned int sync_ = 0; // its sequence number
    QImage image_;
    Counts counts_;
    QElapsedTimer life_;
};

} // namespace desk
