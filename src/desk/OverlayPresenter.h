#pragma once

#include "desk/BlankPages.h"
#include "desk/ChangedPixels.h"
#include "desk/DirtyGroups.h"
#include "desk/HeldPixels.h"
#include "desk/ShownApart.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace desk {

class FrameConnection;

// The overlay's picture, kept in device pixels in memory shared with the X server (MIT-SHM), and sent
// to its window a few requests a frame: near dirty rectangles are grouped (dirtyGroups) and each
// group's box goes as one image request, unclipped (the server reports the whole box damaged either
// way, and a clip is one more request and a change of the GC). Small boxes go inside the requests
// (a frame of them needs no answer of the server's), larger ones through the shared memory; without
// it, all inside. Only the pixels a redraw changed are sent (redrawing()). One
// picture of the window's size, kept while shown. Everything goes on the frame connection (Qt's when
// none can be had), so that the server's answers wake no other thread of the process and a frame's
// requests leave in one write with the frame's look at the pointer.
class OverlayPresenter {
public:
    // `connection` is the one `window` was made on.
    OverlayPresenter(xcb_connection_t* connection, quint32 window);
    ~OverlayPresenter();
    OverlayPresenter(const OverlayPresenter&) = delete;
    OverlayPresenter& operator=(const OverlayPresenter&) = delete;

    quint32 window() const { return window_; }

    // The picture to draw on, `size` device pixels (transparent when it is new). Waits until the
    // server has taken the pixels of the last present().
    QImage& canvas(QSize size);
    // Before `rects` (disjoint, device pixels) of the canvas are drawn anew by things that paint only
    // inside `painted`: the parts of them to clear and paint (disjoint). The rest of them is left alone,
    // transparent, and present() of the same rectangles does not read it from the picture: it makes it
    // transparent on the window, unless the window shows the picture already (a redrawing()).
    const std::vector<QRect>& toDraw(const std::vector<QRect>& rects, const std::vector<QRect>& painted);
    // False when toDraw() of `rects` does not look at `painted` (it may be left empty).
    bool needsPainted(const std::vector<QRect>& rects) const {
        return !image_.isNull() && held_.needsPainted(rects);
    }
    // Before `rects` (disjoint, device pixels) of the canvas are drawn anew: keeps their pixels, so that
    // the present() of the same rectangles sends only the pixels that changed (none at all when none
    // did); rectangles that change wholly frame after frame are sent whole (changedPixels::Habits).
    // Only for redraws of what the window already shows (not for an exposed window).
    void redrawing(const std::vector<QRect>& rects);
    // Sends the pixels of `rects` (disjoint, device pixels) to the window.
    void present(const std::vector<QRect>& rects);
    // Of a redraw of `rects` (disjoint, device pixels, of what the window shows), sends those that
    // `alone` accepts, each drawn by `draw` onto a small picture of its own (its top-left pixel the
    // rectangle's), never onto the canvas: falling snow and the night's stars, scattered over the screen,
    // then leave the canvas's rows untouched (neither brought into memory nor cold to draw on). They
    // are grouped as present() groups its boxes; small boxes go inside requests, larger ones through a
    // small shared memory of their own. Returns the others (and the parts of them
    // where the canvas holds pixels), for redrawing(), toDraw() and present() as usual. Where the window then
    // shows what the canvas lacks, a later present() sends the canvas whole.
    using DrawAlone = std::function<bool(QImage& target, const QRect& rect)>;
    const std::vector<QRect>& presentAlone(const std::vector<QRect>& rects,
                                           const std::function<bool(const QRect&)>& alone,
                                           const DrawAlone& draw);
    // Sends what presentAlone() left to go with the frame's present(), when none follows.
    void flush();
    // Frees the picture (the window is hidden); the next canvas() makes a new one.
    void release();
    bool shared() const { return segment_ != 0; }

    // What was sent since the start, for benchmarks and tests.
    struct Counts {
        quint64 frames = 0;     // present() calls that sent something
        quint64 requests = 0;   // image requests
        quint64 rectangles = 0; // dirty rectangles asked for
        quint64 pixels = 0;     // pixels copied into the window (the boxes sent)
        quint64 unchanged = 0;  // present() calls of a redraw that changed no pixel (nothing sent)
        quint64 asked = 0;      // pixels of the dirty rectangles asked for
        quint64 syncs = 0;      // frames sent through the shared memory, each confirmed by a round trip
        quint64 blanked = 0;    // pixels made transparent on the window without being sent
        quint64 alone = 0;      // image requests of rectangles drawn apart from the canvas (presentAlone())
        quint64 aloneSyncs = 0; // of the syncs, those of boxes drawn apart through their own shared memory
    };
    Counts counts() const { return counts_; }

    // Errors are taken as they come in with answers; the socket is read for them alone at every this
    // many frames (a read that finds nothing is a system call for nothing).
    static constexpr unsigned errorReadFrames = 30;
    // Boxes of at most this many pixels (a step of a snowflake) carry them inside their requests, larger
    // ones (the pet's) go through the shared memory. The X server takes a shared box through a copy from
    // a pixmap made for it, some 1500 instructions a request more than one with the pixels: a walking
    // pet's frames in falling snow cost it 9% fewer instructions so (3% without snow). Sending his own
    // boxes inside the requests too gained it little more and costs the app its writes (frames of
    // ~70 KB sent inside the requests took its writes from 6% to 17% of its time).
    static constexpr quint64 inlinePixels = 1024;
    // Redraws of at most this many pixels send only the pixels that changed; larger ones go whole.
    static constexpr quint64 comparedPixels = 64 * 1024;

    // Rectangles drawn alone larger than this many pixels go through the canvas after all.
    static constexpr quint64 alonePixels = 16 * 1024;
    // The shared memory for the boxes drawn alone that are too large to go inside requests, in bytes: a
    // night sky's twinkling stars take some 140 KB a frame; boxes past it go inside requests.
    static constexpr size_t aloneSharedBytes = 256 * 1024;
    // The pages frames left blank are given back this often at most, in milliseconds.
    static constexpr qint64 freeVacatedEveryMs = 1000;

private:
    void allocate(QSize size);
    bool attach(size_t bytes, quint32& segment, void*& memory);
    void detach(quint32& segment, void*& memory);
    void waitForServer();
    void freeVacated();
    void putInRequests(const QRect& rect);
    // The pixels of `rect` (window pixels), found at `bits` (its top-left pixel, `stride` bytes a row).
    void putInRequests(const QRect& rect, const uchar* bits, size_t stride);
    void blank(const std::vector<QRect>& rects);
    std::vector<QRect> insideCanvas(const std::vector<QRect>& rects) const;

    std::shared_ptr<FrameConnection> link_; // the frame connection, when it could be had
    xcb_connection_t* c_ = nullptr;         // where requests go: link_'s, or the window's
    quint32 window_ = 0;
    quint32 gc_ = 0;
    quint8 depth_ = 32;
    quint32 segment_ = 0; // the server's id of our shared memory, 0 without
    void* memory_ = nullptr;
    BlankPages blankPages_; // of the shared memory
    bool shmUsable_ = true;
    bool errorTold_ = false;
    bool waiting_ = false; // a sync is in flight behind the last requests
    bool fresh_ = false;   // the picture is new: transparent, and the window has none of it yet
    bool kept_ = false;    // before_ holds the pixels of the rectangles being redrawn
    bool redrawn_ = false; // the rectangles being drawn are a redrawing() of what the window shows
    bool planned_ = false; // toDraw() split the rectangles being drawn into draw_ and blank_
    unsigned drains_ = 0;  // looks for errors, for reading the socket for them now and then
    std::vector<quint32> before_;
    changedPixels::Habits habits_;
    std::vector<QRect> compared_, whole_; // of the rectangles being redrawn: kept aside, or sent whole
    HeldPixels held_;
    std::vector<QRect> draw_, blank_; // of the rectangles being drawn: see toDraw()
    std::vector<QRect> parted_;       // present()'s boxes, some as their rectangles
    QRect vacated_;                   // holds what the frames since the last freeVacated() left blank
    QElapsedTimer vacatedSince_;      // since the first of them
    // presentAlone()'s: the rectangles drawn alone and the others, the group boxes, and the picture they
    // are drawn on.
    std::vector<QRect> alone_, rest_, heldPieces_, clearPieces_;
    dirtyGroups::Grouping aloneGrouping_;
    std::vector<quint32> alonePixels_;
    // Shared with the server for the larger of them (0 until one comes), and how many pixels of it the
    // frame's boxes took (the server may still be reading them).
    quint32 aloneSegment_ = 0;
    void* aloneMemory_ = nullptr;
    size_t aloneUsed_ = 0;
    // Where the window shows pixels drawn alone that the canvas lacks.
    ShownApart apart_;
    bool unflushed_ = false;         // requests made since the last flush
    std::vector<uchar> rows_;        // a frame's rows being sent inside requests (its front part)
    size_t requestBytes_ = 0;        // bytes of pixels the server takes in one request
    dirtyGroups::Grouping grouping_; // of the sent rectangles, its buffers kept
    unsigned int sync_ = 0;          // its sequence number
    QImage image_;
    Counts counts_;
    QElapsedTimer life_;
};

} // namespace desk
