#include "desk/OverlayPresenter.h"

#include "desk/ChangedPixels.h"
#include "desk/DirtyGroups.h"
#include "desk/FrameConnection.h"
#include "kit/Logging.h"
#include "kit/PixelRects.h"
#include "kit/Renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace desk {

OverlayPresenter::OverlayPresenter(xcb_connection_t* connection, quint32 window)
    : window_(window) {
    // The window was made on `connection`: its answer here means the server knows the window before
    // the presenter's own connection names it.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window_), nullptr);
    depth_ = geometry ? geometry->depth : 32;
    std::free(geometry);
    // A connection that nothing else reads: the answer that tells a frame's pixels were taken waits in
    // its socket until the next frame asks, instead of waking Qt's event reader thread.
    link_ = FrameConnection::to({});
    if (!link_)
        qCWarning(logDesk) << "Pemmet: no connection of its own for the overlay's pixels; sending on Qt's";
    c_ = link_ ? link_->get() : connection;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c_, &xcb_shm_id);
    shmUsable_ = shm && shm->present;
    // The connection's limit does not change; asking libxcb takes its lock, once a request otherwise.
    requestBytes_ = size_t(xcb_get_maximum_request_length(c_)) * 4 - 32;
    gc_ = xcb_generate_id(c_);
    const quint32 noExposures = 0;
    xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    life_.start();
}

OverlayPresenter::~OverlayPresenter() {
    const double seconds = std::max(life_.elapsed(), qint64(1)) / 1000.0;
    qCDebug(logDesk).nospace() << "overlay sent " << counts_.frames / seconds << " frames, "
                               << counts_.requests / seconds << " image requests, "
                               << counts_.rectangles / seconds << " rectangles, " << counts_.pixels / seconds
                               << " pixels a second over " << seconds << " s; " << counts_.unchanged / seconds
                               << " redraws a second changed nothing, " << counts_.asked / seconds
                               << " pixels a second asked for, " << counts_.syncs / seconds
                               << " syncs a second; " << counts_.alone / seconds
                               << " alone requests a second";
    release();
    xcb_free_gc(c_, gc_);
    xcb_flush(c_);
}

void OverlayPresenter::waitForServer() {
    if (waiting_) {
        waiting_ = false;
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus_cookie_t{sync_}, nullptr));
    }
    // The server has read every box drawn alone in the shared memory.
    aloneUsed_ = 0;
    freeVacated();
    if (!link_) return;
    // Nothing asks for events here, but errors come as events (a frame sent to a window that was just
    // destroyed): take what has come so that none piles up. The answers' reads bring them in; the
    // socket is read for them alone only now and then.
    xcb_generic_event_t* event =
        ++drains_ % errorReadFrames == 0 ? xcb_poll_for_event(c_) : xcb_poll_for_queued_event(c_);
    for (; event; event = xcb_poll_for_queued_event(c_)) {
        if (event->response_type == 0 && !errorTold_) {
            errorTold_ = true;
            qCDebug(logDesk) << "overlay presenter: X error"
                             << reinterpret_cast<xcb_generic_error_t*>(event)->error_code;
        }
        std::free(event);
    }
}

QImage& OverlayPresenter::canvas(QSize size) {
    waitForServer();
    if (image_.size() != size) {
        release();
        allocate(size);
    }
    if (blankPages_.due()) blankPages_.sweep();
    return image_;
}

void OverlayPresenter::allocate(QSize size) {
    if (size.isEmpty()) return;
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
    if (shmUsable_ && attach(bytes, segment_, memory_)) blankPages_.reset(memory_, bytes);
    if (segment_)
        image_ = QImage(static_cast<uchar*>(memory_), size.width(), size.height(), size.width() * 4,
                        QImage::Format_ARGB32_Premultiplied);
    else
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A new shared segment is zeroed by the kernel, page by page as it is first touched: filling it
    // would allocate all of it.
    if (!segment_) image_.fill(Qt::transparent);
    held_.reset(image_.rect());
    apart_.clear();
    vacated_ = QRect();
    fresh_ = true;
}

// A segment of `bytes` shared with the X server, zeroed (by the kernel, page by page as it is first touched).
// On failure shared memory is not tried again: the pixels go inside requests.
bool OverlayPresenter::attach(size_t bytes, quint32& segment, void*& memory) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* mapped = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (mapped != reinterpret_cast<void*>(-1)) {
        const quint32 named = xcb_generate_id(c_);
        xcb_generic_error_t* error = xcb_request_check(c_, xcb_shm_attach_checked(c_, named, quint32(id), 0));
        if (!error) {
            segment = named;
            memory = mapped;
        } else {
            std::free(error);
            shmdt(mapped);
        }
    }
    // Gone once both sides let go of it.
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    if (segment) return true;
    shmUsable_ = false;
    qCWarning(logDesk)
        << "Pemmet: no shared memory with the X server; the overlay's pixels go inside requests";
    return false;
}

void OverlayPresenter::detach(quint32& segment, void*& memory) {
    if (!segment) return;
    xcb_shm_detach(c_, segment);
    xcb_flush(c_);
    shmdt(memory);
    segment = 0;
    memory = nullptr;
}

void OverlayPresenter::release() {
    waitForServer();
    image_ = QImage();
    if (segment_) blankPages_.reset(nullptr, 0);
    detach(segment_, memory_);
    detach(aloneSegment_, aloneMemory_);
    apart_.clear();
}

const std::vector<QRect>& OverlayPresenter::toDraw(const std::vector<QRect>& rects,
                                                   const std::vector<QRect>& painted) {
    if (image_.isNull()) {
        planned_ = false;
        return rects;
    }
    held_.plan(rects, painted, draw_, blank_);
    planned_ = true;
    // Where the frame clears what was drawn and paints nothing, the picture is blank again.
    if (segment_)
        for (const QRect& d : draw_) {
            heldPieces_.clear();
            clearPieces_.clear();
            held_.split(d, heldPieces_, clearPieces_);
            for (const QRect& piece : clearPieces_) {
                if (vacated_.isEmpty()) vacatedSince_.start();
                vacated_ |= piece;
            }
        }
    return draw_;
}

// Gives back the pages of the shared picture that the frames of the last second left blank, once the
// server has read them: a pet falling from the top of the screen would otherwise keep a page of every row
// he passed until the next sweep, at 3840x2160 8 MB more at his landing. Once a second at most: the
// edge of a breathing pet, freed every frame, would take its pages again at the next.
void OverlayPresenter::freeVacated() {
    if (vacated_.isEmpty() || vacatedSince_.elapsed() < freeVacatedEveryMs) return;
    const QRect box = vacated_;
    vacated_ = QRect();
    if (!segment_ || image_.bytesPerLine() != image_.width() * 4) return;
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), pagePixels = page / 4, width = size_t(image_.width());
    // Whether nothing of a page lies where the picture may hold pixels: its pixels run from somewhere in
    // one row to somewhere in the next.
    const std::function<bool(size_t)> unheld = [&](size_t p) {
        const size_t from = p * pagePixels, to = from + pagePixels - 1;
        for (size_t y = from / width; y <= to / width; ++y) {
            const size_t left = y == from / width ? from % width : 0;
            const size_t right = y == to / width ? to % width : width - 1;
            if (held_.meets(QRect(int(left), int(y), int(right - left + 1), 1))) return false;
        }
        return true;
    };
    const size_t stride = width * 4;
    blankPages_.freeIn((size_t(box.top()) * stride + size_t(box.left()) * 4) / page,
                       (size_t(box.bottom()) * stride + size_t(box.right() + 1) * 4 - 1) / page, unheld);
}

void OverlayPresenter::redrawing(const std::vector<QRect>& rects) {
    kept_ = false;
    redrawn_ = !(fresh_ || image_.isNull());
    if (!redrawn_) return;
    std::vector<QRect> inside = insideCanvas(rects);
    quint64 pixels = 0;
    for (const QRect& r : inside)
        pixels += quint64(r.width()) * quint64(r.height());
    // A large redraw (the whole window) is sent whole: keeping it would cost as much memory again. The
    // window does not show the canvas where it shows pixels drawn alone: there it is drawn as if exposed.
    if (pixels > comparedPixels) {
        redrawn_ =
            std::none_of(inside.begin(), inside.end(), [this](const QRect& r) { return apart_.meets(r); });
        return;
    }
    habits_.split(inside, compared_, whole_);
    if (!apart_.empty())
        for (size_t i = 0; i < compared_.size();) {
            if (!apart_.meets(compared_[i])) {
                ++i;
                continue;
            }
            whole_.push_back(compared_[i]);
            compared_.erase(compared_.begin() + ptrdiff_t(i));
        }
    changedPixels::keep(image_, compared_, before_);
    kept_ = true;
}

const std::vector<QRect>& OverlayPresenter::presentAlone(const std::vector<QRect>& rects,
                                                         const std::function<bool(const QRect&)>& alone,
                                                         const DrawAlone& draw) {
    rest_.clear();
    alone_.clear();
    // Only over a window that shows the canvas, and while the canvas keeps track of where it holds pixels.
    if (image_.isNull() || fresh_ || held_.whole()) {
        rest_ = rects;
        return rest_;
    }
    // Where the canvas holds pixels (near the pet) it is drawn as usual: cutting what it holds around
    // every flake that passes would soon leave it too ragged to keep track of. A flake's rectangle
    // partly there is drawn alone outside: drawn whole on the canvas, it would spread what the canvas
    // holds by a flake's height a time, on and on up the screen.
    for (const QRect& r : rects) {
        const QRect in = r & image_.rect();
        if (in.isEmpty() || quint64(in.width()) * quint64(in.height()) > alonePixels) {
            rest_.push_back(r);
            continue;
        }
        if (!held_.meets(in)) {
            (alone(in) ? alone_ : rest_).push_back(in);
            continue;
        }
        heldPieces_.clear();
        clearPieces_.clear();
        held_.split(in, heldPieces_, clearPieces_);
        if (clearPieces_.empty() || !alone(in)) {
            rest_.push_back(in);
            continue;
        }
        rest_.insert(rest_.end(), heldPieces_.begin(), heldPieces_.end());
        alone_.insert(alone_.end(), clearPieces_.begin(), clearPieces_.end());
    }
    if (alone_.empty()) return rest_;
    counts_.rectangles += quint64(alone_.size());
    bool shared = false;
    const auto send = [&](const QRect& box) {
        const size_t n = size_t(box.width()) * size_t(box.height());
        // Larger boxes go through shared memory of their own, as present()'s do through the canvas's:
        // the twinkling stars of a night sky would otherwise be some 100 KB of requests a frame, each of
        // the writes they take waking the X server.
        quint32* pixels = nullptr;
        const size_t offset = aloneUsed_;
        if (n > inlinePixels && shmUsable_ && (offset + n) * 4 <= aloneSharedBytes &&
            (aloneSegment_ || attach(aloneSharedBytes, aloneSegment_, aloneMemory_)))
            pixels = static_cast<quint32*>(aloneMemory_) + offset;
        if (!pixels) {
            if (alonePixels_.size() < n) alonePixels_.resize(n);
            pixels = alonePixels_.data();
        }
        QImage picture(reinterpret_cast<uchar*>(pixels), box.width(), box.height(), box.width() * 4,
                       QImage::Format_ARGB32_Premultiplied);
        if (!draw(picture, box)) return false;
        if (pixels == alonePixels_.data()) {
            putInRequests(box, picture.constBits(), size_t(box.width()) * 4);
        } else {
            aloneUsed_ += n;
            shared = true;
            xcb_shm_put_image(c_, window_, gc_, quint16(box.width()), quint16(box.height()), 0, 0,
                              quint16(box.width()), quint16(box.height()), qint16(box.x()), qint16(box.y()),
                              depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, aloneSegment_, quint32(offset * 4));
            ++counts_.requests;
        }
        ++counts_.alone;
        counts_.pixels += quint64(n);
        // What of it the canvas lacks: the box of its pixels that are not transparent.
        int top = box.height(), bottom = -1, left = box.width(), right = -1;
        for (int y = 0; y < box.height(); ++y) {
            const quint32* row = pixels + size_t(y) * size_t(box.width());
            int first = 0;
            while (first < box.width() && row[first] == 0)
                ++first;
            if (first == box.width()) continue;
            int last = box.width() - 1;
            while (row[last] == 0)
                --last;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        apart_.forget(box);
        if (bottom >= 0) apart_.add(QRect(box.x() + left, box.y() + top, right - left + 1, bottom - top + 1));
        return true;
    };
    const std::vector<QRect>& boxes = aloneGrouping_.boxes(alone_);
    for (size_t k = 0; k < boxes.size(); ++k) {
        // A box drawn whole draws its gaps too: only when nothing but snow and stars meets it either.
        if (alone(boxes[k]) && !held_.meets(boxes[k]) && send(boxes[k])) continue;
        for (const QRect& member : aloneGrouping_.members(k))
            if (!send(member)) rest_.push_back(member);
    }
    if (shared) {
        // Nothing draws in that memory again before the server answers (canvas() waits for it).
        sync_ = xcb_get_input_focus(c_).sequence;
        waiting_ = true;
        ++counts_.syncs;
        ++counts_.aloneSyncs;
    }
    ++counts_.frames;
    unflushed_ = true;
    return rest_;
}

std::vector<QRect> OverlayPresenter::insideCanvas(const std::vector<QRect>& rects) const {
    std::vector<QRect> inside;
    inside.reserve(rects.size());
    const QRect canvas = image_.rect();
    for (const QRect& r : rects)
        if (const QRect in = r & canvas; !in.isEmpty()) inside.push_back(in);
    return inside;
}

void OverlayPresenter::present(const std::vector<QRect>& rects) {
    std::vector<QRect> sent = insideCanvas(rects);
    fresh_ = false;
    const bool planned = planned_, redrawn = redrawn_;
    planned_ = redrawn_ = false;
    // By the end the window shows the canvas there (drawn whole where it showed pixels drawn alone).
    for (const QRect& r : sent)
        apart_.forget(r);
    const bool frameSent = unflushed_;
    if (sent.empty()) {
        kept_ = false;
        if (unflushed_) xcb_flush(c_);
        unflushed_ = false;
        return;
    }
    counts_.rectangles += quint64(sent.size());
    for (const QRect& r : sent)
        counts_.asked += quint64(r.width()) * quint64(r.height());
    if (kept_) {
        kept_ = false;
        sent = changedPixels::of(image_, compared_, before_);
        habits_.learn(compared_, sent);
        sent.insert(sent.end(), whole_.begin(), whole_.end());
        if (sent.empty()) {
            ++counts_.unchanged;
            if (unflushed_) xcb_flush(c_);
            unflushed_ = false;
            return;
        }
    } else if (planned) {
        // What stayed transparent is not read from the picture; a window that may show something
        // else there has it made transparent by fills, which carry no pixels.
        sent = insideCanvas(draw_);
        if (!redrawn) blank(insideCanvas(blank_));
        if (sent.empty()) {
            xcb_flush(c_);
            unflushed_ = false;
            return;
        }
    }
    if (!frameSent) ++counts_.frames;
    unflushed_ = false;
    // One unclipped request a box, lowest box first (dirtyGroups): the server's damage of a clipped
    // image request is its whole box anyway, and a clip costs a request and a change of the GC of its own.
    const std::vector<QRect>* boxes = &grouping_.boxes(sent);
    // A box's gaps would send the canvas over pixels the window shows drawn alone (a flake beside a
    // piece of it the canvas drew): such a box goes as its rectangles.
    if (!apart_.empty() &&
        std::any_of(boxes->begin(), boxes->end(), [this](const QRect& b) { return apart_.meets(b); })) {
        parted_.clear();
        for (size_t k = 0; k < boxes->size(); ++k)
            if (apart_.meets((*boxes)[k])) {
                const std::vector<QRect> members = grouping_.members(k);
                parted_.insert(parted_.end(), members.begin(), members.end());
            } else {
                parted_.push_back((*boxes)[k]);
            }
        boxes = &parted_;
    }
    quint64 pixels = 0;
    for (const QRect& b : *boxes)
        pixels += quint64(b.width()) * quint64(b.height());
    counts_.pixels += pixels;
    // Small boxes go inside their requests: they hold copies of the pixels, so the picture may be
    // drawn on again at once and, when no box went otherwise, the server need not answer (an answer
    // is one more write of the server's, and one more read of ours, a frame). Larger ones go through
    // the shared memory, whose reading the server confirms.
    bool shared = false;
    for (const QRect& b : *boxes) {
        if (!segment_ || quint64(b.width()) * quint64(b.height()) <= inlinePixels) {
            putInRequests(b);
            continue;
        }
        shared = true;
        xcb_shm_put_image(c_, window_, gc_, quint16(image_.width()), quint16(image_.height()), quint16(b.x()),
                          quint16(b.y()), quint16(b.width()), quint16(b.height()), qint16(b.x()),
                          qint16(b.y()), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
        ++counts_.requests;
    }
    if (shared) {
        // The server reads the picture while it works through the requests: the next canvas() waits
        // for this answer before anything draws on it.
        sync_ = xcb_get_input_focus(c_).sequence;
        waiting_ = true;
        ++counts_.syncs;
    }
    xcb_flush(c_);
}

void OverlayPresenter::flush() {
    if (unflushed_) xcb_flush(c_);
    unflushed_ = false;
}

void OverlayPresenter::blank(const std::vector<QRect>& rects) {
    if (rects.empty()) return;
    // The GC's foreground is the default 0: transparent.
    std::vector<xcb_rectangle_t> boxes;
    boxes.reserve(rects.size());
    for (const QRect& r : rects) {
        boxes.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
        counts_.blanked += quint64(r.width()) * quint64(r.height());
    }
    xcb_poly_fill_rectangle(c_, window_, gc_, quint32(boxes.size()), boxes.data());
    ++counts_.requests;
}

void OverlayPresenter::putInRequests(const QRect& rect) {
    const size_t stride = size_t(image_.bytesPerLine());
    putInRequests(rect, image_.constBits() + stride * size_t(rect.y()) + size_t(rect.x()) * 4, stride);
}

void OverlayPresenter::putInRequests(const QRect& rect, const uchar* bits, size_t stride) {
    // As many whole rows a request as the server takes.
    const size_t rowBytes = size_t(rect.width()) * 4;
    const int rowsAtOnce = std::max(1, int(requestBytes_ / rowBytes));
    for (int y = rect.top(); y <= rect.bottom(); y += rowsAtOnce) {
        const int n = std::min(rowsAtOnce, rect.bottom() + 1 - y);
        const size_t bytes = rowBytes * size_t(n);
        const uchar* from = bits + stride * size_t(y - rect.top());
        // Rows that follow one another in memory go as they are; others are gathered first (rows are
        // read by address: a walking frame in the snow copies some 450 short rows).
        if (stride != rowBytes) {
            // Grown only: resizing down and up again would clear the bytes that are written over anyway.
            if (rows_.size() < bytes) rows_.resize(bytes);
            for (int i = 0; i < n; ++i)
                std::memcpy(rows_.data() + rowBytes * size_t(i), from + stride * size_t(i), rowBytes);
            from = rows_.data();
        }
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, quint16(rect.width()), quint16(n),
                      qint16(rect.x()), qint16(y), 0, depth_, quint32(bytes), from);
        ++counts_.requests;
    }
}

} // namespace desk
