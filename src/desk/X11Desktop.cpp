#include "desk/X11Desktop.h"

#include "desk/FrameConnection.h"
#include "desk/SessionLock.h"
#include "desk/Strut.h"
#include "desk/WindowRules.h"
#include "desk/X11Properties.h"
#include "desk/X11WindowList.h"
#include "kit/Logging.h"
#include "kit/SafeText.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace desk {

namespace {
// The buttons that are held, not clicked: left, middle and right (wheel steps come and go at once).
constexpr uint16_t heldButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
} // namespace

using namespace x11;

struct X11Desktop::Connection {
    xcb_connection_t* c = nullptr;
    bool owned = false; // ours to close; else Qt's
    QByteArray displayName;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::array<xcb_atom_t, AtomCount> atoms{};

    ~Connection() {
        if (owned && c) xcb_disconnect(c);
    }
    xcb_atom_t operator[](AtomId id) const { return atoms[id]; }
    bool broken() const { return xcb_connection_has_error(c) != 0; }

    WindowKind kindOf(const std::vector<quint32>& types) const { return x11::kindOf(atoms, types); }
};

// A display with its device-pixel rectangle. Qt keeps a display's top-left corner in device pixels
// and scales only its size.
struct X11Desktop::Place {
    QString name;
    QRect native;
    QRectF frame;
    QRectF available; // empty when unknown
    double ratio = 1;
};

// The frame's look at the pointer, on the frame connection: the question is sent with the frame's
// pixels at the end of a frame (one write, one wake of the server), and its answer waits in the socket,
// waking no other thread, until the next frame takes it. Without a frame connection it asks on the
// desktop's own.
struct X11Desktop::FrameLook {
    std::shared_ptr<FrameConnection> link;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    unsigned int request = 0; // the query in flight
    std::chrono::steady_clock::time_point asked;
};

namespace {

// The root window of screen `screenNumber` of a connection; none when it has no such screen.
xcb_window_t rootOf(xcb_connection_t* c, int screenNumber) {
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; roots.rem && i < screenNumber; ++i)
        xcb_screen_next(&roots);
    return roots.rem ? roots.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

X11Desktop::X11Desktop(std::unique_ptr<Connection> connection)
    : x_(std::move(connection)) {}

X11Desktop::~X11Desktop() = default;

std::unique_ptr<X11Desktop> X11Desktop::connect() {
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    if (qGuiApp) {
        if (auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            x->c = native->connection();
    }
    if (!x->c) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
        return connectTo(qgetenv("DISPLAY"));
    }
    x->displayName = qgetenv("DISPLAY");
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) screenNumber = 0;
    std::free(host);
    return start(std::move(x), screenNumber);
}

std::unique_ptr<X11Desktop> X11Desktop::connectTo(const QByteArray& displayName) {
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->c = xcb_connect(displayName.constData(), &screenNumber);
    x->owned = true;
    x->displayName = displayName;
    return start(std::move(x), screenNumber);
}

bool X11Desktop::answers(const QByteArray& displayName) {
    if (displayName.isEmpty()) return false;
    xcb_connection_t* c = xcb_connect(displayName.constData(), nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
}

std::unique_ptr<X11Desktop> X11Desktop::start(std::unique_ptr<Connection> x, int screenNumber) {
    if (!x->c || x->broken()) return nullptr;
    x->root = rootOf(x->c, screenNumber);
    if (x->root == XCB_WINDOW_NONE) return nullptr;

    std::unique_ptr<X11Desktop> desktop(new X11Desktop(std::move(x)));
    Connection& cx = *desktop->x_;
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies;
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(cx.c, 0, uint16_t(strlen(atomNames[i])), atomNames[i]);
    for (int i = 0; i < AtomCount; ++i) {
        auto reply = take<xcb_intern_atom_reply_t>(cx.c, xcb_intern_atom_reply, cookies[i], desktop->stats_);
        cx.atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    ++desktop->stats_.roundTrips;
    if (cx.broken()) return nullptr;
    return desktop;
}

std::vector<X11Desktop::Place> X11Desktop::places() {
    std::vector<Place> list;
    if (!x_->owned && qGuiApp) {
        QList<QScreen*> screens = QGuiApplication::screens();
        if (QScreen* primary = QGuiApplication::primaryScreen()) {
            screens.removeAll(primary);
            screens.prepend(primary);
        }
        for (QScreen* s : screens) {
            const QRect g = s->geometry();
            const double ratio = s->devicePixelRatio() > 0 ? s->devicePixelRatio() : 1.0;
            const QSize nativeSize(qRound(g.width() * ratio), qRound(g.height() * ratio));
            list.push_back({s->name(), QRect(g.topLeft(), nativeSize), QRectF(g),
                            QRectF(s->availableGeometry()), ratio});
        }
        return list;
    }
    // Our own connection: ask the server for its monitors (device pixels throughout).
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x_->c, &xcb_randr_id);
    if (randr && randr->present) {
        auto reply = take<xcb_randr_get_monitors_reply_t>(x_->c, xcb_randr_get_monitors_reply,
                                                          xcb_randr_get_monitors(x_->c, x_->root, 1), stats_);
        ++stats_.roundTrips;
        if (reply) {
            int index = 0;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it), ++index) {
                const xcb_randr_monitor_info_t* m = it.data;
                const QRect r(m->x, m->y, m->width, m->height);
                Place place{QStringLiteral("monitor-%1").arg(index), r, QRectF(r), QRectF(), 1.0};
                if (m->primary)
                    list.insert(list.begin(), place);
                else
                    list.push_back(place);
            }
        }
    }
    if (list.empty()) {
        auto geometry = take<xcb_get_geometry_reply_t>(x_->c, xcb_get_geometry_reply,
                                                       xcb_get_geometry(x_->c, x_->root), stats_);
        ++stats_.roundTrips;
        if (geometry) {
            const QRect r(0, 0, geometry->width, geometry->height);
            list.push_back({QStringLiteral("root"), r, QRectF(r), QRectF(), 1.0});
        }
    }
    return list;
}

QRectF X11Desktop::toPoints(const std::vector<Place>& places, const QRectF& native) const {
    const Place* place = nullptr;
    for (const Place& p : places)
        if (p.native.contains(native.center().toPoint())) {
            place = &p;
            break;
        }
    if (!place && !places.empty()) place = &places.front();
    if (!place || place->ratio == 1.0) return native;
    const QPointF origin = place->native.topLeft();
    return QRectF(origin + (native.topLeft() - origin) / place->ratio, native.size() / place->ratio);
}

std::vector<Screen> X11Desktop::screens() {
    const std::vector<Place> list = places();

    // The panels' reserved space: from every managed window and every top-level window the server knows.
    std::optional<QSize> rootSize;
    std::vector<Strut> struts;
    if (!x_->broken()) {
        xcb_connection_t* c = x_->c;
        auto clientsCookie = askProperty(c, x_->root, (*x_)[NetClientList], XCB_ATOM_WINDOW, 4096);
        auto treeCookie = xcb_query_tree(c, x_->root);
        auto rootCookie = xcb_get_geometry(c, x_->root);
        auto clients = takeProperty(c, clientsCookie, stats_);
        auto tree = take<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, treeCookie, stats_);
        auto rootGeometry = take<xcb_get_geometry_reply_t>(c, xcb_get_geometry_reply, rootCookie, stats_);
        ++stats_.roundTrips;
        if (rootGeometry) rootSize = QSize(rootGeometry->width, rootGeometry->height);

        const std::vector<quint32> managed = values32(clients.get(), XCB_ATOM_WINDOW);
        const QSet<quint32> managedSet(managed.begin(), managed.end());
        std::vector<xcb_window_t> candidates(managed.begin(), managed.end());
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                if (!managedSet.contains(children[i])) candidates.push_back(children[i]);
        }
        struct Pending {
            xcb_window_t window;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t partial, full, type;
        };
        std::vector<Pending> pending;
        pending.reserve(candidates.size());
        for (xcb_window_t w : candidates)
            pending.push_back({w, xcb_get_window_attributes(c, w),
                               askProperty(c, w, (*x_)[NetWmStrutPartial], XCB_ATOM_CARDINAL, 12),
                               askProperty(c, w, (*x_)[NetWmStrut], XCB_ATOM_CARDINAL, 4),
                               askProperty(c, w, (*x_)[NetWmWindowType], XCB_ATOM_ATOM, 16)});
        for (const Pending& p : pending) {
            auto attributes = take<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes_reply,
                                                                      p.attributes, stats_);
            auto partial = takeProperty(c, p.partial, stats_);
            auto full = takeProperty(c, p.full, stats_);
            auto type = takeProperty(c, p.type, stats_);
            if (!attributes || !rootSize) continue;
            const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            const bool dock = managedSet.contains(p.window) &&
                              x_->kindOf(values32(type.get(), XCB_ATOM_ATOM)) == WindowKind::Dock;
            if (!viewable && !dock) continue;
            // The partial form wins when a window sets both.
            std::optional<Strut> strut = Strut::fromPartial(exactValues32(partial.get(), XCB_ATOM_CARDINAL));
            if (!strut) strut = Strut::fromFull(exactValues32(full.get(), XCB_ATOM_CARDINAL), *rootSize);
            if (strut) struts.push_back(*strut);
        }
        if (!pending.empty()) ++stats_.roundTrips;
    }

    std::vector<Screen> screens;
    screens.reserve(list.size());
    for (const Place& p : list) {
        Screen s{p.name, p.frame, p.frame, p.frame.y() + p.frame.height()};
        if (rootSize) {
            const QRect area = workAreaOf(p.native, *rootSize, struts);
            s.workArea = toPoints({p}, QRectF(area));
        } else if (!p.available.isEmpty() && p.frame.contains(p.available)) {
            s.workArea = p.available;
        }
        s.floorY = s.workArea.y() + s.workArea.height();
        screens.push_back(s);
    }
    return screens;
}

X11WindowList* X11Desktop::windowList() {
    if (x_->broken()) return nullptr;
    if (!windowList_ && !windowListFailed_) {
        windowList_ = X11WindowList::connect(x_->displayName, x_->atoms, stats_);
        if (!windowList_) {
            windowListFailed_ = true;
            qCWarning(logDesk) << "cannot open a connection to watch the window list";
        }
    }
    if (windowList_) {
        // The list hears the server on a connection of its own, so what this process asked on its other
        // connection (a window of ours made translucent, moved, shown) must reach the server before we
        // look. Qt flushes only when its event loop is about to sleep, which a busy caller may never do.
        xcb_flush(x_->c);
    }
    return windowList_.get();
}

bool X11Desktop::unscaled() const {
    // Only Qt's displays scale (places()); a connection of our own counts in the server's pixels.
    if (x_->owned || !qGuiApp) return true;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::all_of(screens.begin(), screens.end(), [](const QScreen* s) {
        return s->devicePixelRatio() <= 0 || s->devicePixelRatio() == 1.0;
    });
}

std::optional<std::vector<WindowInfo>> X11Desktop::windows() {
    X11WindowList* windowList = this->windowList();
    if (!windowList) return std::nullopt;
    auto list = windowList->windows();
    if (!list || unscaled()) return list;
    const std::vector<Place> placeList = places();
    for (WindowInfo& w : *list)
        w.frame = toPoints(placeList, w.frame);
    return list;
}

std::optional<quint64> X11Desktop::windowsVersion() {
    X11WindowList* windowList = this->windowList();
    // Scaled frames follow the displays too, which the list's version does not cover.
    if (!windowList || !windowList->update() || !unscaled()) return std::nullopt;
    return windowList->version();
}

void X11Desktop::warpPointer(QPointF globalPoint) {
    if (!x_->owned && qGuiApp) {
        QCursor::setPos(globalPoint.toPoint());
        return;
    }
    if (x_->broken()) return;
    xcb_warp_pointer(x_->c, XCB_NONE, x_->root, 0, 0, 0, 0, int16_t(std::lround(globalPoint.x())),
                     int16_t(std::lround(globalPoint.y())));
    xcb_flush(x_->c);
}

QPointF X11Desktop::pointer() {
    if (!x_->owned && qGuiApp) return QCursor::pos();
    if (x_->broken()) return {};
    auto reply = take<xcb_query_pointer_reply_t>(x_->c, xcb_query_pointer_reply,
                                                 xcb_query_pointer(x_->c, x_->root), stats_);
    ++stats_.roundTrips;
    if (!reply) return {};
    buttonDown_ = (reply->mask & heldButtons) != 0;
    return QPointF(reply->root_x, reply->root_y);
}

X11Desktop::FrameLook& X11Desktop::frameLook() {
    if (look_) return *look_;
    look_ = std::make_unique<FrameLook>();
    look_->c = x_->c;
    look_->root = x_->root;
    if (auto link = FrameConnection::to(x_->displayName)) { // the root is the same on every connection
        look_->c = link->get();
        look_->link = std::move(link);
    }
    if (!look_->link && !x_->owned)
        qCWarning(logDesk) << "Pemmet: no connection of its own for the pointer; asking on Qt's";
    return *look_;
}

QPointF X11Desktop::pointerForFrame() {
    FrameLook& look = frameLook();
    if (x_->broken() || xcb_connection_has_error(look.c)) return lastPointer_.value_or(QPointF());
    auto answered = [this](const xcb_query_pointer_reply_t* p) {
        lastPointer_ = QPointF(p->root_x, p->root_y);
        buttonDown_ = (p->mask & heldButtons) != 0;
    };
    // The question goes out with the frame; a look within the same frame (the steps a resting overlay
    // catches up on) finds its answer not yet come and need not read the socket for it.
    const auto now = std::chrono::steady_clock::now();
    const bool due = now - look.asked >= std::chrono::milliseconds(20);
    if (look.request && due) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        xcb_flush(look.c); // sent already unless no frame ended since (no system call then)
        if (!xcb_poll_for_reply(look.c, look.request, &reply, &error)) {
            // No answer a frame later (a busy or grabbed server, or a question that left only now): the
            // frame waits for it rather than keep an older pointer.
            reply = xcb_wait_for_reply(look.c, look.request, &error);
            ++stats_.replies;
            ++stats_.roundTrips;
        }
        look.request = 0;
        if (reply) answered(static_cast<const xcb_query_pointer_reply_t*>(reply));
        free(reply);
        free(error);
    }
    if (!lastPointer_) { // the first look waits once
        auto reply = take<xcb_query_pointer_reply_t>(look.c, xcb_query_pointer_reply,
                                                     xcb_query_pointer(look.c, look.root), stats_);
        ++stats_.roundTrips;
        if (reply) answered(reply.get());
    }
    // One question a frame: the frames a resting overlay catches up on at once share its answer. On the
    // frame connection it waits for the frame's end (FrameConnection::flushAll); else it goes now.
    if (!look.request && due) {
        look.request = xcb_query_pointer(look.c, look.root).sequence;
        look.asked = now;
        if (!look.link) xcb_flush(look.c);
    }
    return lastPointer_.value_or(QPointF());
}

bool X11Desktop::displayAsleep() {
    FrameLook& look = frameLook();
    if (x_->broken() || xcb_connection_has_error(look.c)) return false;
    const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(look.c, &xcb_dpms_id);
    if (!dpms || !dpms->present) return false;
    auto info = take<xcb_dpms_info_reply_t>(look.c, xcb_dpms_info_reply, xcb_dpms_info(look.c), stats_);
    ++stats_.roundTrips;
    return info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
}

// The front window and its application are asked on the frame connection too: on Qt's the answers would
// wake its event reader thread to hand them over.
quint32 X11Desktop::activeWindow() {
    xcb_connection_t* c = frameLook().c;
    if (x_->broken() || xcb_connection_has_error(c)) return 0;
    auto reply =
        takeProperty(c, askProperty(c, x_->root, (*x_)[NetActiveWindow], XCB_ATOM_WINDOW, 1), stats_);
    ++stats_.roundTrips;
    return value32(reply.get(), XCB_ATOM_WINDOW).value_or(0);
}

std::optional<FrontApp> X11Desktop::frontApplication() {
    const quint32 window = activeWindow();
    if (!window) return std::nullopt;
    xcb_connection_t* c = frameLook().c;
    const auto wmClass = askProperty(c, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 64);
    const auto pid = askProperty(c, window, (*x_)[NetWmPid], XCB_ATOM_CARDINAL, 1);
    const auto name = askProperty(c, window, (*x_)[NetWmName], (*x_)[Utf8String], 256);
    const auto legacyName = askProperty(c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 256);
    auto classReply = takeProperty(c, wmClass, stats_);
    auto pidReply = takeProperty(c, pid, stats_);
    auto nameReply = takeProperty(c, name, stats_);
    auto legacyReply = takeProperty(c, legacyName, stats_);
    ++stats_.roundTrips;

    FrontApp app;
    app.window = window;
    app.pid = value32(pidReply.get(), XCB_ATOM_CARDINAL).value_or(0);
    const auto [instance, klass] = classNames(classReply.get());
    app.name = !klass.isEmpty() ? klass : processName(app.pid);
    if (app.name.isEmpty()) app.name = instance;
    auto text = [](const xcb_get_property_reply_t* r) -> QString {
        if (!r || r->format != 8 || r->type == XCB_ATOM_NONE) return {};
        // A title is the window owner's to set: one line, no control characters.
        return SafeText::oneLine(QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                                                   xcb_get_property_value_length(r)));
    };
    app.title = text(nameReply.get());
    if (app.title.isEmpty()) app.title = text(legacyReply.get());
    return app;
}

bool X11Desktop::screenLocked() {
    return sessionLocked();
}

} // namespace desk
