#include "desk/DamageWatch.h"

#include "kit/Logging.h"

#include <cstdlib>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace desk {

DamageWatch::DamageWatch(quint32 window) {
    int screenNumber = 0;
    c_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c_)) {
        qCWarning(logDesk) << "damage watch: no X display";
        return;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!extension || !extension->present) {
        qCWarning(logDesk) << "damage watch: the X server has no DAMAGE extension";
        return;
    }
    firstEvent_ = extension->first_event;
    std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    if (!window) window = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const quint32 damage = xcb_generate_id(c_);
    xcb_generic_error_t* error = xcb_request_check(
        c_, xcb_damage_create_checked(c_, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES));
    if (error) {
        qCWarning(logDesk) << "damage watch: cannot watch window" << Qt::hex << window;
        std::free(error);
        return;
    }
    damage_ = damage;
}

DamageWatch::~DamageWatch() {
    if (damage_) xcb_damage_destroy(c_, damage_);
    xcb_disconnect(c_);
}

DamageWatch::Counts DamageWatch::counts() {
    if (!damage_) return counts_;
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        if ((event->response_type & 0x7f) == firstEvent_ + XCB_DAMAGE_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            // Several rectangles of one request come as several events, all but the last marked.
            if (!(notify->level & 0x80)) ++counts_.reports;
            ++counts_.rectangles;
            counts_.pixels += quint64(notify->area.width) * notify->area.height;
        }
        std::free(event);
    }
    return counts_;
}

} // namespace desk
