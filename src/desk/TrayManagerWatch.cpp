#include "desk/TrayManagerWatch.h"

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

namespace {

xcb_atom_t intern(xcb_connection_t* c, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

struct TrayManagerWatch::X : QAbstractNativeEventFilter {
    TrayManagerWatch* owner = nullptr;
    xcb_atom_t manager = XCB_ATOM_NONE;
    std::vector<xcb_window_t> roots;
    std::vector<xcb_atom_t> trays; // _NET_SYSTEM_TRAY_S<n> of each screen n

    ~X() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m->type != manager || m->format != 32) return false;
        if (std::find(roots.begin(), roots.end(), m->window) == roots.end()) return false;
        if (std::find(trays.begin(), trays.end(), m->data.data32[1]) == trays.end()) return false;
        if (owner->onManager) owner->onManager();
        return false; // Qt's own tray code hears it too
    }
};

TrayManagerWatch::TrayManagerWatch() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    auto x = std::make_unique<X>();
    x->owner = this;
    x->manager = intern(c, "MANAGER");
    int n = 0;
    // The announcement goes to the root with the structure-notify mask: listen there too.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++n) {
        const xcb_window_t root = it.data->root;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        if (!attributes) continue;
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        std::free(attributes);
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        x->roots.push_back(root);
        x->trays.push_back(intern(c, "_NET_SYSTEM_TRAY_S" + QByteArray::number(n)));
    }
    xcb_flush(c);
    if (x->manager == XCB_ATOM_NONE || x->roots.empty()) return;
    qApp->installNativeEventFilter(x.get());
    x_ = std::move(x);
}

TrayManagerWatch::~TrayManagerWatch() = default;

} // namespace desk
