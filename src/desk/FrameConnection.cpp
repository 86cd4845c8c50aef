#include "desk/FrameConnection.h"

#include <QHash>
#include <xcb/xcb.h>

namespace desk {

namespace {
// The connections in use, by display name.
QHash<QByteArray, std::weak_ptr<FrameConnection>>& open() {
    static QHash<QByteArray, std::weak_ptr<FrameConnection>> connections;
    return connections;
}
} // namespace

std::shared_ptr<FrameConnection> FrameConnection::to(const QByteArray& displayName) {
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    if (auto kept = open().value(name).lock(); kept && !xcb_connection_has_error(kept->c_)) return kept;
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::shared_ptr<FrameConnection> made(new FrameConnection(c));
    open().insert(name, made);
    return made;
}

void FrameConnection::flushAll() {
    for (auto it = open().begin(); it != open().end();) {
        if (const auto c = it->lock()) {
            xcb_flush(c->c_);
            ++it;
        } else {
            it = open().erase(it);
        }
    }
}

FrameConnection::~FrameConnection() {
    xcb_disconnect(c_);
}

} // namespace desk
