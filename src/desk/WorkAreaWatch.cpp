#include "desk/WorkAreaWatch.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace desk {

struct WorkAreaWatch::X : QAbstractNativeEventFilter {
    WorkAreaWatch* owner = nullptr;
    xcb_connection_t* c = nullptr;
    std::vector<xcb_window_t> roots;
    xcb_atom_t workArea = XCB_ATOM_NONE;

    ~X() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom != workArea || std::find(roots.begin(), roots.end(), notify->window) == roots.end())
            return false;
        if (owner->onChange) owner->onChange();
        return false;
    }
};

WorkAreaWatch::WorkAreaWatch() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    auto x = std::make_unique<X>();
    x->owner = this;
    x->c = x11->connection();
    static const char name[] = "_NET_WORKAREA";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(x->c, xcb_intern_atom(x->c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) return;
    x->workArea = atom->atom;
    std::free(atom);

    // Property changes of the roots, added to whatever else this connection already listens to there.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(x->c)); it.rem; xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x->c, xcb_get_window_attributes(x->c, root), nullptr);
        if (!attributes) continue;
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(x->c, root, XCB_CW_EVENT_MASK, &mask);
        x->roots.push_back(root);
    }
    xcb_flush(x->c);
    if (x->roots.empty()) return;
    qApp->installNativeEventFilter(x.get());
    x_ = std::move(x);
}

WorkAreaWatch::~WorkAreaWatch() = default;

} // namespace desk
