#include "desk/OverlayWindow.h"

#include "desk/FrameConnection.h"
#include "desk/OverlayPresenter.h"
#include "desk/OverlayShape.h"
#include "kit/Logging.h"
#include "kit/Node.h"
#include "kit/PixelRects.h"
#include "kit/Renderer.h"

#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace desk {

namespace {

// One clock for every overlay, so that frames of different screens agree on the time.
double monotonicSeconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

xcb_atom_t intern(xcb_connection_t* c, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<xcb_rectangle_t> toXcb(const QRegion& region) {
    std::vector<xcb_rectangle_t> out;
    out.reserve(size_t(region.rectCount()));
    for (const QRect& r : region)
        out.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
    return out;
}

} // namespace

// The X side: Qt's own connection, the atoms the window manager reads, and a watch on the owner of
// the compositor's selection.
struct OverlayWindow::X : QAbstractNativeEventFilter {
    OverlayWindow* owner = nullptr;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE, wmDesktop = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> states; // above, sticky, skip taskbar, skip pager
    quint8 xfixesEvent = 0;
    bool hasXfixes = false, hasShape = false;

    static std::unique_ptr<X> connect(OverlayWindow* owner) {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection()) return nullptr;
        auto x = std::make_unique<X>();
        x->owner = owner;
        x->c = x11->connection();

        // The X screen Qt runs on: the one DISPLAY names (RandR outputs all share it).
        const QByteArray display = qgetenv("DISPLAY");
        const qsizetype dot = display.lastIndexOf('.');
        const int wanted = dot > display.lastIndexOf(':') ? display.mid(dot + 1).toInt() : 0;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->c));
        int number = 0;
        for (; it.rem > 1 && number < wanted; xcb_screen_next(&it))
            ++number;
        x->root = it.data->root;

        x->compositorSelection = intern(x->c, "_NET_WM_CM_S" + QByteArray::number(number));
        x->wmState = intern(x->c, "_NET_WM_STATE");
        x->wmDesktop = intern(x->c, "_NET_WM_DESKTOP");
        for (const char* name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_SKIP_PAGER"})
            x->states.push_back(intern(x->c, name));

        const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(x->c, &xcb_xfixes_id);
        x->hasXfixes = fixes && fixes->present;
        if (x->hasXfixes) {
            x->xfixesEvent = fixes->first_event;
            // Qt has asked for the version already; asking again is harmless and makes sure.
            std::free(xcb_xfixes_query_version_reply(x->c, xcb_xfixes_query_version(x->c, 5, 0), nullptr));
            xcb_xfixes_select_selection_input(x->c, x->root, x->compositorSelection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
        const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x->c, &xcb_shape_id);
        x->hasShape = shape && shape->present;
        xcb_flush(x->c);
        qApp->installNativeEventFilter(x.get());
        return x;
    }

    ~X() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    bool compositorRunning() const {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, compositorSelection), nullptr);
        const bool running = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return running;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!hasXfixes || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == compositorSelection)
            QMetaObject::invokeMethod(
                owner,
                [o = QPointer<OverlayWindow>(owner)] {
                    if (o) o->checkCompositor();
                },
                Qt::QueuedConnection);
        return false;
    }
};

OverlayWindow::OverlayWindow(QScreen* screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , screen_(screen) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt keeps no backing store for it: the pixels go to the server through `presenter_`.
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Pemmet"));
    if (screen_) {
        setScreen(screen_);
        setGeometry(screen_->geometry());
        connect(screen_, &QScreen::geometryChanged, this, [this](const QRect& g) { setGeometry(g); });
    }

    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000 / framesPerSecond);
    connect(&timer_, &QTimer::timeout, this, &OverlayWindow::tick);

    x_ = X::connect(this);
    // Under XWayland (whose screens Qt names XWAYLAND0, ...) the X window manager is the Wayland
    // compositor's, which may frame a managed window and place it where it likes (Weston's puts it below
    // its panel, 32 px in). A window it does not manage is shown exactly on its screen, above the managed
    // ones.
    if (x_ && screen_ && screen_->name().startsWith(QLatin1String("XWAYLAND")))
        setWindowFlag(Qt::X11BypassWindowManagerHint);
    winId(); // the native window now, so that its hints and shapes are in place before it is shown
    checkCompositor();
    applyInputRegion();
}

OverlayWindow::~OverlayWindow() = default;

double OverlayWindow::scale() const {
    const double s = screen_ ? screen_->devicePixelRatio() : 1.0;
    return s > 0 ? s : 1.0;
}

void OverlayWindow::setContent(const kit::Node* root, QRectF sceneRect) {
    root_ = root;
    sceneRect_ = sceneRect;
    resetRenderer();
    update();
}

void OverlayWindow::resetRenderer() {
    if (!renderer_)
        renderer_ = std::make_unique<kit::Renderer>(sceneRect_, scale());
    else
        renderer_->setView(sceneRect_, scale());
}

void OverlayWindow::rebuild() {
    setResting(false);
    stillFrames_ = 0;
    renderer_.reset();
    resetRenderer();
    shapeApplied_ = false;
    checkCompositor();
    applyInputRegion();
    if (isVisible()) timer_.start();
    update();
}

void OverlayWindow::tick() {
    // What the frame queued on the frame connection (its pixels, its look at the pointer) leaves in one
    // write when the frame ends, whichever way it ends.
    struct EndOfFrame {
        ~EndOfFrame() { FrameConnection::flushAll(); }
    } endOfFrame;
    // The window manager takes the window into its frame some time after it is shown.
    if (!framed_ && isVisible() && ++frameLookups_ <= 90) applyInputRegion();
    const double now = monotonicSeconds();
    if (onFrame) {
        // The frames a resting window skipped, as if it had not rested (a few at most).
        if (resting_ && lastFrame_ >= 0 && restingStep > 0) {
            const CatchUp c = catchUp(lastFrame_, now, restingStep, foreseenAt_);
            const double from = lastFrame_;
            for (int i = 1; i <= c.steps; ++i)
                onFrame(i == c.steps ? c.end : from + (c.end - from) * i / c.steps);
            lastFrame_ = c.end;
        } else {
            lastFrame_ = now;
            onFrame(now);
        }
    }
    if (!root_ || !renderer_) return;
    const std::vector<QRect>& dirty = renderer_->refresh(*root_);
    // Scenery alone keeps a resting window resting: it is drawn at the resting rate.
    if (!dirty.empty() && !renderer_->ambientOnly()) {
        stillFrames_ = 0;
        setResting(false);
    } else if (resting_ && canRest && !canRest()) {
        setResting(false); // its owner has something going on again
    } else if (++stillFrames_ >= stillFramesBeforeResting && !resting_) {
        setResting(!canRest || canRest());
    }
    if (resting_) restFor(dirty.empty(), now);
    if (shaping_) {
        if (!dirty.empty()) {
            const QRegion region = kit::regionOf(dirty);
            const QRegion drawn = overlayShape::drawnIn(region, [this](QPainter& painter, const QRect& rect) {
                renderer_->paint(painter, QRegion(rect));
            });
            const QRegion next = overlayShape::merge(shape_, region, drawn);
            if (next != shape_) {
                shape_ = next;
                shapeApplied_ = false;
            }
        }
        if (!shapeApplied_) applyBoundingShape();
    }
    // What the window shows is the picture as it was: only what the frame changed needs to go. (A
    // shaped window may have lost what lay outside its old shape.)
    if (!dirty.empty()) draw(dirty, !shaping_);
}

// Each onFrame call is a good part of a resting tick's cost, and ticks come a little late (timer slack, a
// busy machine): an even split of a gap just over two resting steps would make three calls of it. The
// time whole steps leave behind is taken up on the next tick.
OverlayWindow::CatchUp OverlayWindow::catchUp(double last, double now, double step, double foreseen) {
    const int most = 2 * framesPerSecond;
    const double gap = now - last;
    const int whole = int(std::floor(gap / step + 1e-9));
    const double end = last + whole * step;
    // A change foreseen in the time left behind would be drawn a tick late; one at its very end may not
    // have come yet on the owner's clock (a microsecond, as the owner counts its steps).
    const bool reached = foreseen <= end - 1e-6, notDue = foreseen > now;
    if (foreseen > 0 && whole >= 1 && whole <= most && now - end <= behindAtMost && (reached || notDue))
        return {whole, end};
    return {std::clamp(int(std::ceil(gap / step - 1e-9)), 1, most), now};
}

void OverlayWindow::setResting(bool on) {
    stillTicks_ = 0;
    stillUntil_ = 0;
    foreseenAt_ = 0;
    if (on == resting_) return;
    resting_ = on;
    timer_.setInterval(1000 / (on ? restingFramesPerSecond : framesPerSecond));
}

// A resting window that has seen nothing change for a few ticks (or at once, when its owner foresees
// every change) waits until its owner's next foreseen change instead: each tick it skips is one wake-up
// less for the process (and the pointer look that goes with it). A change that came once the owner's
// last word on stillness ran out (a breath, a blink) was foreseen: it says nothing of the pointer, so the
// still ticks counted so far stand.
void OverlayWindow::restFor(bool still, double now) {
    const bool foreseen = !still && stillUntil_ > 0 && now >= stillUntil_ - foreseenSlack;
    if (!foreseen) stillTicks_ = still ? stillTicks_ + 1 : 0;
    const double seconds = stillFor ? stillFor() : 0;
    stillUntil_ = seconds > 0 ? now + seconds : 0;
    // Its owner answered for the time of its last frame, which a resting tick may leave a little behind.
    foreseenAt_ = seconds > 0 && lastFrame_ >= 0 ? lastFrame_ + seconds : 0;
    int ms = 1000 / restingFramesPerSecond;
    if (stillTicks_ >= stillTicksBeforeQuiet || (foreseesAll && foreseesAll())) {
        // A quiet look that would leave the change less than a resting tick away waits for the change
        // instead: it is drawn on time, and the look the resting rate would take after it is not needed.
        const double longest = 1.0 / quietFramesPerSecond, resting = 1.0 / restingFramesPerSecond;
        const double wait = seconds <= longest + resting ? seconds : longest;
        // A millisecond late rather than early: the change is then there to draw.
        if (wait * 1000 > ms) ms = int(std::ceil(wait * 1000)) + 1;
    }
    if (ms != timer_.interval()) timer_.setInterval(ms);
}

QRegion OverlayWindow::toDevice(const QRegion& logical) const {
    const double s = scale();
    if (s == 1.0) return logical;
    QRegion out;
    for (const QRect& r : logical)
        out += QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s).toAlignedRect();
    return out;
}

void OverlayWindow::paintEvent(QPaintEvent* event) {
    const QRegion pixels = toDevice(event->region());
    draw(std::vector<QRect>(pixels.begin(), pixels.end()), false);
}

// Clears `pixels` (disjoint rectangles) on the kept picture, paints them again and sends them to the
// server: all of them, or with `redraw` (the window shows the picture as it was) what changed.
void OverlayWindow::draw(const std::vector<QRect>& pixels, bool redraw) {
    if (!x_ || !isVisible() || !internalWinId()) return;
    if (!presenter_ || presenter_->window() != xcb_window_t(internalWinId()))
        presenter_ = std::make_unique<OverlayPresenter>(x_->c, xcb_window_t(internalWinId()));
    const double s = scale();
    QImage& canvas = presenter_->canvas(QSize(qRound(width() * s), qRound(height() * s)));
    if (canvas.isNull()) return;
    const std::vector<QRect>* rest = &pixels;
    if (redraw && root_ && renderer_) {
        // Snow and stars alone are drawn apart from the canvas, which they would bring into memory row
        // by row all over the screen.
        rest = &presenter_->presentAlone(
            pixels, [this](const QRect& r) { return renderer_->drawsAlone(r); },
            [this](QImage& target, const QRect& r) { return renderer_->drawAlone(target, r); });
    }
    if (redraw) presenter_->redrawing(*rest);
    // Only where something was or will be drawn: the rest of the picture stays transparent, untouched.
    // Drawn whole (an expose), snow and stars outside the rest go alone after it, as on any other frame:
    // the canvas then never holds them.
    painted_.clear();
    alonePieces_.clear();
    const bool apart = !redraw && !shaping_ && root_ && renderer_;
    if (root_ && renderer_ && presenter_->needsPainted(*rest))
        renderer_->paintedIn(*rest, painted_, apart ? &alonePieces_ : nullptr);
    const std::vector<QRect>& drawn = presenter_->toDraw(*rest, painted_);
    if (root_ && renderer_)
        renderer_->redraw(canvas, drawn);
    else
        kit::Renderer::clear(canvas, drawn);
    presenter_->present(*rest);
    if (alonePieces_.empty()) return;
    // What the canvas drew is on the window already, snow and stars in it included.
    for (const QRect& d : drawn) {
        aloneRest_.clear();
        for (const QRect& piece : alonePieces_)
            if (piece.intersects(d))
                kit::pixelRects::around(piece, piece & d, aloneRest_);
            else
                aloneRest_.push_back(piece);
        alonePieces_.swap(aloneRest_);
    }
    presenter_->presentAlone(
        alonePieces_, [this](const QRect& r) { return renderer_->drawsAlone(r); },
        [this](QImage& target, const QRect& r) { return renderer_->drawAlone(target, r); });
    presenter_->flush();
}

OverlayWindow::Presented OverlayWindow::presented() const {
    if (!presenter_) return {};
    const OverlayPresenter::Counts n = presenter_->counts();
    return {n.frames, n.requests, n.rectangles, n.pixels, n.syncs, n.alone, n.aloneSyncs};
}

void OverlayWindow::setClickThrough(bool on) {
    if (on == clickThrough_) return;
    clickThrough_ = on;
    applyInputRegion();
}

void OverlayWindow::applyInputRegion() {
    if (!x_ || !x_->hasXfixes || !internalWinId()) return;
    // A reparenting window manager wraps the window in a frame of the same size that does not always
    // follow the window's input shape; a frame that keeps taking clicks would swallow them all. So the
    // region goes on every ancestor below the root as well.
    std::vector<xcb_window_t> targets{xcb_window_t(internalWinId())};
    for (xcb_window_t w = targets.back(); targets.size() < 8;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x_->c, xcb_query_tree(x_->c, w), nullptr);
        if (!tree) break;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == XCB_NONE || parent == x_->root) break;
        targets.push_back(parent);
        w = parent;
    }
    framed_ = targets.size() > 1;
    xcb_xfixes_region_t region = XCB_NONE; // none: the input shape goes back to the whole window
    if (clickThrough_) {
        region = xcb_generate_id(x_->c);
        xcb_xfixes_create_region(x_->c, region, 0, nullptr);
    }
    for (xcb_window_t w : targets)
        xcb_xfixes_set_window_shape_region(x_->c, w, XCB_SHAPE_SK_INPUT, 0, 0, region);
    if (region != XCB_NONE) xcb_xfixes_destroy_region(x_->c, region);
    xcb_flush(x_->c);
}

void OverlayWindow::applyBoundingShape() {
    shapeApplied_ = true;
    if (!x_ || !x_->hasShape || !internalWinId()) return;
    const auto window = xcb_window_t(internalWinId());
    if (shaping_) {
        const auto rects = toXcb(shape_);
        xcb_shape_rectangles(x_->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             window, 0, 0, quint32(rects.size()), rects.data());
    } else {
        xcb_shape_mask(x_->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    }
    xcb_flush(x_->c);
}

void OverlayWindow::checkCompositor() {
    if (!x_) return;
    setShaping(!x_->compositorRunning());
}

void OverlayWindow::setShaping(bool on) {
    if (on == shaping_) return;
    shaping_ = on;
    shape_ = QRegion();
    if (on) {
        static bool told = false;
        if (!told) {
            told = true;
            qCWarning(logDesk) << "Pemmet: no compositor running; shaping the overlay to what is drawn";
        }
    }
    // A compositor coming or going leaves the window's pixels (and their alpha) as the server copied
    // them: everything is drawn again, and the next frame gives the whole shape. Until then a shaped
    // window shows nothing.
    resetRenderer();
    update();
    applyBoundingShape();
}

void OverlayWindow::applyWindowManagerHints() {
    if (!x_ || !internalWinId()) return;
    const auto window = xcb_window_t(internalWinId());
    // Read by the window manager when it takes the window on; Qt adds its own states to these.
    xcb_change_property(x_->c, XCB_PROP_MODE_REPLACE, window, x_->wmState, XCB_ATOM_ATOM, 32,
                        quint32(x_->states.size()), x_->states.data());
    const quint32 allDesktops = 0xFFFFFFFF;
    xcb_change_property(x_->c, XCB_PROP_MODE_REPLACE, window, x_->wmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(x_->c);
}

bool OverlayWindow::event(QEvent* event) {
    if (event->type() == QEvent::WinIdChange) {
        // A new native window has none of the old one's regions.
        applyInputRegion();
        shapeApplied_ = false;
        if (shaping_) applyBoundingShape();
    }
    return QWidget::event(event);
}

void OverlayWindow::showEvent(QShowEvent* event) {
    setResting(false);
    stillFrames_ = 0;
    framed_ = false;
    frameLookups_ = 0;
    // Sent before the window is mapped: the hints are read when the window manager takes it on.
    applyWindowManagerHints();
    applyInputRegion();
    if (shaping_) applyBoundingShape();
    timer_.start();
    QWidget::showEvent(event);
}

void OverlayWindow::hideEvent(QHideEvent* event) {
    timer_.stop();
    if (presenter_) presenter_->release(); // showing again exposes the whole window
    QWidget::hideEvent(event);
}

void OverlayWindow::mousePressEvent(QMouseEvent* event) {
    stillFrames_ = 0;
    setResting(false);
    const double seconds = double(event->timestamp()) / 1000.0;
    if (event->button() == Qt::LeftButton) {
        if (onMouseDown) onMouseDown(QCursor::pos(), seconds);
    } else if (event->button() == Qt::RightButton) {
        if (onRightMouseDown) onRightMouseDown(QCursor::pos(), seconds);
    }
    event->accept();
}

void OverlayWindow::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && onMouseDragged)
        onMouseDragged(QCursor::pos(), double(event->timestamp()) / 1000.0);
    event->accept();
}

void OverlayWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onMouseUp)
        onMouseUp(QCursor::pos(), double(event->timestamp()) / 1000.0);
    event->accept();
}

} // namespace desk
