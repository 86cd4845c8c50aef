#include "desk/X11WindowList.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>

namespace desk {

using namespace x11;

namespace {

constexpr quint32 clientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr quint32 rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
// Below a window manager's frame: its wrapper moving or unmapping moves or hides the window.
constexpr quint32 frameEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

} // namespace

X11WindowList::X11WindowList(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms,
                             X11Desktop::Stats& stats)
    : c_(c)
    , root_(root)
    , atoms_(atoms)
    , stats_(stats) {}

X11WindowList::~X11WindowList() {
    notifier_.reset();
    xcb_disconnect(c_);
}

std::unique_ptr<X11WindowList> X11WindowList::connect(const QByteArray& displayName, const Atoms& atoms,
                                                      X11Desktop::Stats& stats) {
    int screenNumber = 0;
    xcb_connection_t* c =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; roots.rem && i < screenNumber; ++i)
        xcb_screen_next(&roots);
    if (!roots.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<X11WindowList> list(new X11WindowList(c, roots.data->root, atoms, stats));
    list->watch(list->root_, rootEvents);
    xcb_flush(c);
    // Events are taken as they come while an event loop runs, so they never pile up unread.
    if (QCoreApplication::instance()) {
        list->notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(list->notifier_.get(), &QSocketNotifier::activated,
                         [l = list.get()] { l->drain(); });
    }
    return list;
}

void X11WindowList::watch(xcb_window_t window, quint32 mask) {
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
    ++stats_.requests;
}

void X11WindowList::drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        if (take(event)) changed_ = anyStale_ = true;
        std::free(event);
    }
}

void X11WindowList::markUnder(xcb_window_t topLevel, unsigned stale) {
    for (auto& [id, w] : windows_)
        if (w.topLevel == topLevel || w.topLevel == XCB_WINDOW_NONE) w.stale |= stale;
}

// A root's child moved or changed size (`sequence`: the last of our questions the server had answered
// by then). Windows it holds move with it, worked out from what was read; what the change may have
// altered in ways that cannot be worked out is asked again.
void X11WindowList::topLevelConfigured(const xcb_configure_notify_event_t& e, quint32 sequence) {
    const QPointF corner(e.x, e.y);
    const double border = e.border_width;
    for (auto& [id, w] : windows_) {
        if (w.topLevel == XCB_WINDOW_NONE) {
            w.stale |= Window::Geometry; // where it lives is not known yet
            continue;
        }
        if (w.topLevel != e.window || (w.stale & Window::Geometry)) continue;
        if (!w.placed || (sequence >= w.askedAt && sequence < w.placedAt)) {
            // Moved between the two questions it was read with: the answers do not fit together.
            w.stale |= Window::Geometry;
            continue;
        }
        if (sequence < w.askedAt) continue; // the answers already hold this change
        if (id == e.window)
            w.client = QRectF(corner, QSizeF(e.width + 2 * border, e.height + 2 * border));
        else
            w.client.moveTopLeft(corner + w.offset);
    }
}

bool X11WindowList::take(const xcb_generic_event_t* event) {
    auto mark = [this](xcb_window_t window, unsigned stale) {
        auto it = windows_.find(window);
        if (it != windows_.end()) it->second.stale |= stale;
    };
    switch (event->response_type & 0x7f) {
    case 0: // an error: a window that went away before a request about it
        return false;
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (e->window == root_) {
            if (e->atom == atoms_[NetClientListStacking]) stackStale_ = true;
            if (e->atom == atoms_[NetCurrentDesktop]) currentStale_ = true;
            return stackStale_ || currentStale_;
        }
        const xcb_atom_t a = e->atom;
        const unsigned stale = a == atoms_[NetFrameExtents]      ? Window::Frame
                               : a == atoms_[GtkFrameExtents]    ? Window::Shadow
                               : a == XCB_ATOM_WM_CLASS          ? Window::Class
                               : a == atoms_[NetWmPid]           ? Window::Pid
                               : a == atoms_[NetWmWindowType]    ? Window::Type
                               : a == atoms_[NetWmDesktop]       ? Window::Desktop
                               : a == atoms_[NetWmState]         ? Window::State
                               : a == atoms_[NetWmWindowOpacity] ? Window::Opacity
                                                                 : 0u;
        if (!stale) return false;
        mark(e->window, stale);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        // `event` is the window whose listeners hear it, `window` the one that changed. A window
        // manager tells a client of its frame's moves with a made-up event in root pixels; the real
        // events of the frame on the root say the same, so made-up ones are not needed.
        if (event->response_type & 0x80) return false;
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        const auto it = windows_.find(e->window);
        const bool topLevel = it != windows_.end() && it->second.topLevel == e->window;
        if (e->event == root_) {
            if (!managed_) stackStale_ = true; // the server's stacking is the list
            topLevelConfigured(*e, event->full_sequence);
        } else if (e->event == e->window && topLevel) {
            // The same change as the root's event (a top-level's parent is the root): heard there.
        } else {
            if (e->event != e->window) markUnder(e->event, Window::Geometry);
            mark(e->window, Window::Geometry);
        }
        break;
    }
    case XCB_GRAVITY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_gravity_notify_event_t*>(event);
        if (e->event != e->window && e->event != root_) markUnder(e->event, Window::Geometry);
        mark(e->window, Window::Geometry);
        break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // Same layout for both: response, pad, sequence, event, window.
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (e->event == root_)
            markUnder(e->window, Window::Attributes);
        else if (e->event != e->window)
            markUnder(e->event, Window::Attributes);
        mark(e->window, Window::Attributes);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (e->event == root_ && !managed_) stackStale_ = true;
        mark(e->window, Window::TopLevel | Window::Geometry | Window::Attributes);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (e->event == root_ && !managed_) stackStale_ = true;
        if (auto frame = frames_.find(e->window); frame != frames_.end()) {
            frames_.erase(frame);
            markUnder(e->window, Window::TopLevel | Window::Geometry | Window::Attributes);
        }
        if (auto it = windows_.find(e->window); it != windows_.end()) {
            if (it->second.topLevel != e->window && it->second.topLevel != XCB_WINDOW_NONE) {
                auto frame = frames_.find(it->second.topLevel);
                if (frame != frames_.end() && --frame->second <= 0) frames_.erase(frame);
            }
            windows_.erase(it);
        }
        break;
    }
    case XCB_CREATE_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        if (!managed_) stackStale_ = true;
        break;
    default:
        return false;
    }
    return true;
}

void X11WindowList::readStack() {
    if (!stackStale_ && !currentStale_) return;
    const bool readStack = stackStale_, readCurrent = currentStale_;
    xcb_get_property_cookie_t stackingCookie{}, currentCookie{};
    if (readStack)
        stackingCookie = askProperty(c_, root_, atoms_[NetClientListStacking], XCB_ATOM_WINDOW, 8192);
    if (readCurrent) currentCookie = askProperty(c_, root_, atoms_[NetCurrentDesktop], XCB_ATOM_CARDINAL, 1);
    stats_.requests += quint64(readStack) + quint64(readCurrent);
    Reply<xcb_get_property_reply_t> stacking, current;
    if (readStack) stacking = takeProperty(c_, stackingCookie, stats_);
    if (readCurrent) current = takeProperty(c_, currentCookie, stats_);
    ++stats_.roundTrips;
    if (readCurrent && current) {
        currentDesktop_ = value32(current.get(), XCB_ATOM_CARDINAL);
        currentStale_ = false;
    }
    if (!readStack) return;
    if (!stacking) {
        listed_ = false;
        return;
    }

    // Bottom first, as the server stacks them.
    std::vector<xcb_window_t> stack;
    managed_ = stacking->type == XCB_ATOM_WINDOW && stacking->format == 32;
    if (managed_) {
        const auto ids = values32(stacking.get(), XCB_ATOM_WINDOW);
        stack.assign(ids.begin(), ids.end());
    } else {
        // No window manager keeps a list: the root's children are the top-level windows.
        auto tree =
            x11::take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, xcb_query_tree(c_, root_), stats_);
        ++stats_.requests;
        ++stats_.roundTrips;
        if (!tree) {
            listed_ = false;
            return;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        stack.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    stackStale_ = false;
    listed_ = true;
    stack_ = std::move(stack);

    // Windows that left the list are no longer heard; new ones are read whole.
    std::vector<xcb_window_t> sorted = stack_;
    std::sort(sorted.begin(), sorted.end());
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (std::binary_search(sorted.begin(), sorted.end(), it->first)) {
            ++it;
            continue;
        }
        if (it->second.watched) watch(it->first, 0);
        const xcb_window_t top = it->second.topLevel;
        if (top != it->first && top != XCB_WINDOW_NONE) {
            auto frame = frames_.find(top);
            if (frame != frames_.end() && --frame->second <= 0) {
                frames_.erase(frame);
                watch(top, 0);
            }
        }
        it = windows_.erase(it);
    }
    for (xcb_window_t w : stack_)
        windows_.try_emplace(w);
}

void X11WindowList::readWindows() {
    struct Pending {
        Window* window;
        xcb_window_t id;
        unsigned asked;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_geometry_cookie_t topLevel; // the frame's place, when it has one
        xcb_get_property_cookie_t frame, shadow, wmClass, pid, type, desktop, state, opacity;
    };
    std::vector<Pending> pending;
    for (xcb_window_t id : stack_) {
        Window& w = windows_[id];
        const unsigned asked = w.stale & ~Window::TopLevel;
        if (!asked) continue;
        // Listening first: whatever changes after these answers is heard.
        if (!w.watched) {
            watch(id, clientEvents);
            w.watched = true;
        }
        Pending p{&w, id, asked, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        auto ask = [&](unsigned bit, xcb_get_property_cookie_t& cookie, xcb_atom_t property, xcb_atom_t type,
                       quint32 longs) {
            if (!(asked & bit)) return;
            cookie = askProperty(c_, id, property, type, longs);
            ++stats_.requests;
        };
        if (asked & Window::Attributes) {
            p.attributes = xcb_get_window_attributes(c_, id);
            ++stats_.requests;
        }
        if (asked & Window::Geometry) {
            p.geometry = xcb_get_geometry(c_, id);
            p.position = xcb_translate_coordinates(c_, id, root_, 0, 0);
            stats_.requests += 2;
            if (w.topLevel != XCB_WINDOW_NONE && w.topLevel != id) {
                p.topLevel = xcb_get_geometry(c_, w.topLevel);
                ++stats_.requests;
            }
        }
        ask(Window::Frame, p.frame, atoms_[NetFrameExtents], XCB_ATOM_CARDINAL, 4);
        ask(Window::Shadow, p.shadow, atoms_[GtkFrameExtents], XCB_ATOM_CARDINAL, 4);
        ask(Window::Class, p.wmClass, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 64);
        ask(Window::Pid, p.pid, atoms_[NetWmPid], XCB_ATOM_CARDINAL, 1);
        ask(Window::Type, p.type, atoms_[NetWmWindowType], XCB_ATOM_ATOM, 16);
        ask(Window::Desktop, p.desktop, atoms_[NetWmDesktop], XCB_ATOM_CARDINAL, 1);
        ask(Window::State, p.state, atoms_[NetWmState], XCB_ATOM_ATOM, 32);
        ask(Window::Opacity, p.opacity, atoms_[NetWmWindowOpacity], XCB_ATOM_CARDINAL, 1);
        pending.push_back(p);
    }
    if (pending.empty()) return;

    for (Pending& p : pending) {
        Window& w = *p.window;
        // Every reply is taken, even for windows that turn out to be gone, so none is left queued. What
        // did not come stays stale and is asked again next time.
        unsigned came = 0;
        if (p.asked & Window::Attributes) {
            auto a = x11::take<xcb_get_window_attributes_reply_t>(c_, xcb_get_window_attributes_reply,
                                                                  p.attributes, stats_);
            if (a) {
                w.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
                w.overrideRedirect = a->override_redirect;
                came |= Window::Attributes;
            }
        }
        if (p.asked & Window::Geometry) {
            auto g = x11::take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply, p.geometry, stats_);
            auto at = x11::take<xcb_translate_coordinates_reply_t>(c_, xcb_translate_coordinates_reply,
                                                                   p.position, stats_);
            auto top = p.topLevel.sequence ? x11::take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply,
                                                                                 p.topLevel, stats_)
                                           : nullptr;
            w.placed = false;
            if (g && at && at->same_screen) {
                const double border = g->border_width;
                w.client = QRectF(at->dst_x - border, at->dst_y - border, g->width + 2 * border,
                                  g->height + 2 * border);
                came |= Window::Geometry;
                w.askedAt = p.position.sequence;
                if (w.topLevel == p.id) {
                    w.placed = true;
                    w.offset = {};
                    w.placedAt = w.askedAt;
                } else if (top) {
                    w.placed = true;
                    w.offset = w.client.topLeft() - QPointF(top->x, top->y);
                    w.placedAt = p.topLevel.sequence;
                }
            }
        }
        auto property = [&](unsigned bit,
                            xcb_get_property_cookie_t cookie) -> Reply<xcb_get_property_reply_t> {
            if (!(p.asked & bit)) return nullptr;
            auto reply = takeProperty(c_, cookie, stats_);
            if (reply) came |= bit;
            return reply;
        };
        if (auto r = property(Window::Frame, p.frame)) w.frame = extents(r.get()).value_or(FrameExtents{});
        if (auto r = property(Window::Shadow, p.shadow)) w.shadow = extents(r.get()).value_or(FrameExtents{});
        if (auto r = property(Window::Class, p.wmClass)) std::tie(w.instance, w.klass) = classNames(r.get());
        if (auto r = property(Window::Pid, p.pid)) {
            w.pid = value32(r.get(), XCB_ATOM_CARDINAL).value_or(0);
            w.process = processName(w.pid);
        }
        if (auto r = property(Window::Type, p.type))
            w.traits.kind = kindOf(atoms_, values32(r.get(), XCB_ATOM_ATOM));
        if (auto r = property(Window::Desktop, p.desktop))
            w.traits.desktop = value32(r.get(), XCB_ATOM_CARDINAL);
        if (auto r = property(Window::State, p.state)) {
            w.traits.hidden = w.traits.above = w.traits.fullscreen = false;
            for (quint32 s : values32(r.get(), XCB_ATOM_ATOM)) {
                w.traits.hidden = w.traits.hidden || s == atoms_[StateHidden];
                w.traits.above = w.traits.above || s == atoms_[StateAbove];
                w.traits.fullscreen = w.traits.fullscreen || s == atoms_[StateFullscreen];
            }
        }
        if (auto r = property(Window::Opacity, p.opacity)) w.opacity = value32(r.get(), XCB_ATOM_CARDINAL);
        w.stale &= ~came;
        // Gone, or never there: left out until it answers again.
        const unsigned basics = Window::Attributes | Window::Geometry;
        if ((p.asked & basics) && (came & basics) != (p.asked & basics)) w.exists = false;
        if ((w.stale & basics) == 0) w.exists = true;
    }
    ++stats_.roundTrips;
}

// The root's child above each window that needs it: its frame under a reparenting window manager,
// else the window itself. Moves of that frame are heard on the root; changes inside it on the frame.
void X11WindowList::findTopLevels() {
    std::vector<std::pair<xcb_window_t, xcb_window_t>> walk; // window, the ancestor to ask about next
    for (xcb_window_t id : stack_) {
        const Window& w = windows_[id];
        if ((w.stale & Window::TopLevel) && w.exists) walk.emplace_back(id, id);
    }
    for (int depth = 0; depth < 8 && !walk.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(walk.size());
        for (const auto& step : walk)
            cookies.push_back(xcb_query_tree(c_, step.second));
        stats_.requests += walk.size();
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (size_t i = 0; i < walk.size(); ++i) {
            auto tree = x11::take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, cookies[i], stats_);
            if (!tree) continue; // gone: a destroy or reparent event follows
            const auto [id, at] = walk[i];
            if (tree->parent != root_ && tree->parent != XCB_WINDOW_NONE) {
                next.emplace_back(id, tree->parent);
                continue;
            }
            Window& w = windows_[id];
            const xcb_window_t old = w.topLevel;
            w.topLevel = at;
            w.stale &= ~Window::TopLevel;
            if (old == at) continue;
            // Read again with its new top-level's place, so that the top-level's moves move it.
            w.placed = false;
            w.stale |= Window::Geometry;
            if (old != id && old != XCB_WINDOW_NONE) {
                auto frame = frames_.find(old);
                if (frame != frames_.end() && --frame->second <= 0) {
                    frames_.erase(frame);
                    watch(old, 0);
                }
            }
            if (at != id && frames_[at]++ == 0) watch(at, frameEvents);
        }
        ++stats_.roundTrips;
        walk = std::move(next);
    }
}

bool X11WindowList::anyWindowStale() const {
    return std::any_of(stack_.begin(), stack_.end(), [this](xcb_window_t id) {
        const auto it = windows_.find(id);
        return it == windows_.end() || it->second.stale != 0;
    });
}

std::optional<std::vector<WindowInfo>> X11WindowList::windows() {
    if (!update()) return std::nullopt;
    return list_;
}

bool X11WindowList::update() {
    // Shared by every list, so that a version never means two different lists.
    static std::atomic<quint64> versions{0};
    if (xcb_connection_has_error(c_)) return false;
    drain();
    if (stackStale_ || currentStale_) {
        readStack();
        changed_ = anyStale_ = true;
    }
    if (!listed_) return false;
    if (anyStale_) {
        readWindows();
        findTopLevels();
        anyStale_ = anyWindowStale();
        changed_ = true;
    }
    xcb_flush(c_);
    if (changed_) {
        list_ = build();
        changed_ = false;
        version_ = ++versions;
    }
    return true;
}

std::vector<WindowInfo> X11WindowList::build() const {
    std::vector<WindowInfo> list;
    list.reserve(stack_.size());
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        const auto found = windows_.find(*it);
        if (found == windows_.end()) continue; // gone: not read yet, so it does not exist
        const Window& w = found->second;
        if (!w.exists) continue;
        WindowTraits traits = w.traits;
        traits.viewable = w.viewable;
        if (!managed_ && (!traits.viewable || w.overrideRedirect)) continue;
        WindowInfo info;
        info.number = *it;
        info.frame = windowRules::outerFrame(w.client, w.frame, w.shadow);
        info.pid = w.pid;
        info.owner = !w.klass.isEmpty() ? w.klass : w.process;
        if (info.owner.isEmpty()) info.owner = w.instance;
        info.alpha = windowRules::alphaOf(w.opacity);
        if (managed_) {
            info.onScreen = windowRules::isOnScreen(traits, currentDesktop_);
            info.layer = windowRules::layerOf(traits, currentDesktop_);
        } else {
            info.onScreen = true;
            info.layer = layer::normal;
        }
        list.push_back(std::move(info));
    }
    return list;
}

} // namespace desk
